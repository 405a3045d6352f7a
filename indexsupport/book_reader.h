// book_reader.h - reads a book one field (line) at a time through a window.
//
// A reader keeps a 16384-byte window of the file and refills it whenever
// the position asked for or the field being cut leaves the window; a refill
// starts the window at that position. A field is the run of bytes up to the
// next terminator code; the line end after it may hold each distinct
// terminator code once, in any order. The caller keeps the position: 0
// starts a file, and ReadField hands back 0 once the file is exhausted.
//
// The file stays open from ReaderOpen to ReaderClose or the next ReaderOpen.
// When someone else has closed it (the index writer reopens it by name to
// add to it), a refill opens it again by the path it resolved to, and walks
// the folders afresh only when that fails.
//
// A refill whose seek fails, and a failed size query, end the program
// abnormally (or, for a reader that reports them, come back as the status);
// every other failure comes back as a status.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace indexsupport {

inline constexpr std::size_t kWindowSize = 16384;
inline constexpr std::size_t kMaxFieldLength = 255;
inline constexpr std::size_t kTerminatorSlots = 4;

// Statuses of the reader's own (the rest are the file services' codes).
inline constexpr platform::Code kLineTooLong = 11;
inline constexpr platform::Code kPositionPastEnd = 25;

struct TerminatorSlot {
  std::uint8_t Code = 0;
};

// What a failed size query, seek or close does.
enum class ReaderFailures {
  kEndProgram,   // the abnormal end, as the programs have it
  kGiveStatus,   // the code comes back as the status
};

// What the reader derives from the terminator codes, made again whenever
// they change: which distinct code each byte is.
struct TerminatorScan {
  std::uint32_t Key = 0;  // the four codes it was made for
  std::size_t Count = 0;  // distinct codes; 0 until made
  // 0 for a byte that is no terminator, else 1 + the code's place among
  // the distinct codes.
  std::array<std::uint8_t, 256> Distinct{};
};

// Whether ReaderOpen opens an existing file or creates it.
enum class OpenKind { kExisting, kCreate };

struct BookReader {
  // The four terminator codes, slots 1 to 4 at indexes 0 to 3. The caller
  // may change the codes between calls; ReadField reads them at every call.
  std::array<TerminatorSlot, kTerminatorSlots> Terminators{};
  // The file the reader works on, bound to the name of the last open. The
  // index writer reopens it by that name to add to it.
  platform::File ReaderFile{};
  std::string Name;          // as given to ReaderOpen
  std::string ResolvedPath;  // what Name resolved to at the last open
  platform::MemoryBlock Window;
  TerminatorScan Scan;
  // Where the file's own offset stands (-1: not known).
  std::int32_t FileOffset = 0;
  std::int32_t FileSize = 0;  // at ReaderOpen; 0 when the open failed
  std::int32_t WindowStart = 0;
  std::int32_t WindowEnd = 0;
  std::uint16_t WindowCount = 0;
  ReaderFailures Failures = ReaderFailures::kEndProgram;
};

// Size of the file at ReaderOpen; 0 when the open failed.
[[nodiscard]] std::int32_t BookSize(const BookReader& reader);

// Takes the window and sets the codes to 13, 10, 13, 10. Runs once, first.
// Without memory for the window: the abnormal end, or false for a reader
// that reports failures.
bool ReaderInit(BookReader& reader);

// Opens an existing file for reading and writing, or creates it empty, and
// empties the window. Status 0, or the file services' code; an existing file
// that is not a regular file gives 5, one too large for 32-bit positions 25
// (the file is then closed again).
void ReaderOpen(BookReader& reader, std::string_view name, OpenKind kind, platform::Code& status);

// Closes the file (the window stays as it is).
void ReaderClose(BookReader& reader);

// Cuts the field that begins at `position` into `field` and moves `position`
// past it and its line end, to 0 at the end of the file. `status` must be 0
// on entry. On a failed refill `field` and `position` stay as they were; a
// field of 256 bytes or more gives its first 255 bytes and status 11.
void ReadField(BookReader& reader, std::string& field, std::int32_t& position,
               platform::Code& status);
// The same, with the field left in the window: `field` holds until the next
// call on the reader.
void ReadFieldView(BookReader& reader, std::string_view& field, std::int32_t& position,
                   platform::Code& status);

}  // namespace indexsupport
