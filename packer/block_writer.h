// block_writer.h - the pack loop and the writer of a packed book's records.
//
// PackBook is the one pack loop: corvane's driver, the tests, vbk and the
// fuzzers call it. It works on files its caller opened, prints nothing, and
// never ends the process: every failure comes back as a PackStatus, after
// the records of the blocks before the failing one have been written. Its
// state lives in a PackJob of the caller's, so several packs may run at once,
// each with its own job and files. packer/packed_layout.h holds the layout.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "packer/packed_layout.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace packer {

// Sizes of the LZ-Huffman trial's token area and coded area.
inline constexpr std::uint16_t kTokenAreaSize = 2 * BufferSize;
static_assert(kTokenAreaSize == 4 * BlockSize);

// One pack's working state.
struct PackJob {
  platform::MemoryBlock BlockBuffer;  // BufferSize bytes while the blocks are packed
  std::uint16_t BlockLength = 0;      // book bytes of the block being packed
  std::uint16_t TransferCount = 0;    // book bytes the last read gave
  // Entry k: the file offset of block k's record; 0 until it is written.
  std::array<std::int32_t, kIndexEntries> BlockIndex{};
  // Book bytes handed to WriteBlockRecord so far: the book offset of the
  // next block.
  std::int32_t PackedSoFar = 0;
  // The file offset up to which the records have been sent on to the disk
  // (StartWriteBack).
  std::int32_t WrittenBack = 0;
  // Threads that code the LZ-Huffman trials of the blocks ahead; 1 codes
  // every block in turn on the caller's thread. The bytes are the same.
  unsigned Threads = 1;
};

// How a pack ended, and so which report its caller gives.
enum class PackEnd : std::uint8_t {
  kDone,       // every block written, the header area final
  kCancelled,  // a failed or short read or write, or no memory for a trial
  kRefused,    // no memory for the block buffer, before the first block
  kAbnormal,   // a failed position query or seek
};

struct PackStatus {
  PackEnd end = PackEnd::kDone;
  platform::Code code = platform::kOk;

  [[nodiscard]] bool done() const { return end == PackEnd::kDone; }
  friend bool operator==(const PackStatus&, const PackStatus&) = default;
};

// The three moments of every block, in this order: its bytes are about to be
// read, they were read and are about to be coded, its record is written.
enum class PackStep : std::uint8_t { kReading, kCoding, kWritten };

// Called at every step of every block; a hook without a function shows
// nothing.
struct PackProgress {
  void (*show)(void* context, PackStep step) = nullptr;
  void* context = nullptr;
};

// Writes the packed book of the first `book_size` bytes of `book` (read from
// its position) into `packed` (at its position, normally the start of an
// empty file). Exactly `book_size` bytes are packed: a book that grows
// keeps its first `book_size` bytes, and one that comes up short cancels
// with kDiskReadError rather than leave a packed book that disagrees with
// its own header. `book_size` must lie in 0 to kLargestBookSize. The block
// buffer is given back before it returns.
[[nodiscard]] PackStatus PackBook(PackJob& job, platform::File& book, platform::File& packed,
                                  std::int32_t book_size, PackProgress progress = {});

// The steps of PackBook, for tests.

// Zeroes the index and the count, before a packed book is begun.
void ResetBlockWriter(PackJob& job);

// Reads up to `count` bytes at the file's position into `moved`; fewer only
// at its end.
[[nodiscard]] platform::Code ReadBlock(platform::File& file, std::span<std::uint8_t> buffer,
                                       std::uint16_t count, std::uint16_t& moved);
// Writes all of `bytes`; a short write gives kWriteFault.
[[nodiscard]] platform::Code WriteChecked(platform::File& file,
                                          std::span<const std::uint8_t> bytes);
[[nodiscard]] platform::Code WriteHeader(platform::File& file);

void SetIndexEntry(PackJob& job, std::int32_t book_offset, std::int32_t file_offset);

// Book size, block size and the first IndexCount(book_size) index entries,
// at the file's position.
[[nodiscard]] platform::Code WriteHeaderArea(platform::File& file, const PackJob& job,
                                             std::int32_t book_size);

// Encodes the `length` bytes of block in `buffer` (BufferSize bytes) in
// place and writes its record at the file's position. On return `buffer`
// holds the payload and `length` its length.
[[nodiscard]] PackStatus WriteBlockRecord(PackJob& job, platform::File& file,
                                          std::span<std::uint8_t> buffer, std::uint16_t& length);

// The two trials. Each leaves `method` at kMethodStored and the buffer as it
// was when it does not win; when it wins, the buffer holds the payload and
// `length` its length. Each gives kNotEnoughMemory, and changes nothing,
// when its memory is not free.
platform::Code TryLzHuffman(std::span<std::uint8_t> buffer, std::uint16_t& length,
                            std::uint8_t& method);
platform::Code TryRunLength(std::span<std::uint8_t> buffer, std::uint16_t& length,
                            std::uint8_t& method);

}  // namespace packer
