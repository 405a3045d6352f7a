// book_reader.cpp - the windowed line reader over one book file.
//
// The window always holds the file's bytes from WindowStart on, as if it
// were read afresh there. A refill that starts the window at a field cut by
// the window's end keeps the bytes it already has and reads only the rest,
// from where the file's offset already stands, so a book is read once, in
// order, with one read per window.

#include "indexsupport/book_reader.h"

#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/exit_steps.h"

namespace indexsupport {
namespace {

static_assert(kWindowSize <= UINT16_MAX, "window indexes and counts are 16-bit");
static_assert(kMaxFieldLength < kWindowSize, "a refilled window holds a whole field");

// A failed query that the programs treat as fatal: the abnormal end, or the
// status for a reader that reports it. Gives whether the reader goes on.
bool Fatal(BookReader& reader, platform::Code code, platform::Code& status) {
  if (code == platform::kOk) return true;
  if (reader.Failures == ReaderFailures::kEndProgram) platform::AbnormalEnd(code);
  status = code;
  return false;
}

// Opens the file again when it is not open: by the path it resolved to,
// and only when that fails by its name, resolved afresh.
platform::Code Reopen(BookReader& reader) {
  platform::File& file = reader.ReaderFile;
  if (platform::IsOpen(file)) return platform::kOk;
  reader.FileOffset = 0;
  if (!reader.ResolvedPath.empty() &&
      platform::Open(file, reader.ResolvedPath, platform::OpenMode::kReadWrite) == platform::kOk) {
    return platform::kOk;
  }
  const platform::Code status = platform::Open(file, reader.Name, platform::OpenMode::kReadWrite);
  reader.ResolvedPath = status == platform::kOk ? platform::ResolveName(reader.Name) : "";
  return status;
}

// Fills the window from `position` on.
void FillWindow(BookReader& reader, std::int32_t position, platform::Code& status) {
  platform::File& file = reader.ReaderFile;
  status = Reopen(reader);
  if (status != platform::kOk) return;
  if (position > reader.FileSize) {
    status = kPositionPastEnd;
    return;
  }
  std::uint8_t* const window = reader.Window.data();
  // Bytes of the window from `position` on that are still good: the file's
  // offset stands right after them.
  std::size_t kept = 0;
  if (position >= reader.WindowStart && position <= reader.WindowEnd &&
      reader.FileOffset == reader.WindowEnd) {
    kept = static_cast<std::size_t>(reader.WindowEnd - position);
    std::memmove(window, window + (position - reader.WindowStart), kept);
  } else if (reader.FileOffset != position) {
    if (!Fatal(reader, platform::Seek(file, position), status)) return;
    reader.FileOffset = position;
  }
  reader.WindowStart = position;
  reader.WindowCount = 0;
  reader.WindowEnd = position;
  std::size_t moved = 0;
  status = platform::Read(file, std::span<std::uint8_t>(window + kept, kWindowSize - kept), moved);
  reader.FileOffset += static_cast<std::int32_t>(moved);
  reader.WindowCount = static_cast<std::uint16_t>(kept + moved);
  if (status != platform::kOk) {
    // The offset is no longer known: the next refill reads afresh.
    reader.FileOffset = -1;
    return;
  }
  reader.WindowEnd = reader.WindowStart + reader.WindowCount;
}

std::uint32_t CodesKey(const BookReader& reader) {
  std::uint32_t key = 0;
  for (const TerminatorSlot& slot : reader.Terminators) key = key << 8 | slot.Code;
  return key;
}

// Makes the scan for the codes in place now, unless it is made already.
const TerminatorScan& ScanFor(BookReader& reader) {
  TerminatorScan& scan = reader.Scan;
  const std::uint32_t key = CodesKey(reader);
  if (scan.Count != 0 && scan.Key == key) return scan;
  scan.Key = key;
  scan.Count = 0;
  scan.Distinct.fill(0);
  for (const TerminatorSlot& slot : reader.Terminators) {
    if (scan.Distinct[slot.Code] != 0) continue;
    scan.Distinct[slot.Code] = static_cast<std::uint8_t>(++scan.Count);
  }
  return scan;
}

// The window index of the first terminator at or after `from`, WindowCount
// when there is none: 16 bytes at a time against all four codes where the
// machine has the instructions, then byte by byte.
std::size_t NextTerminator(BookReader& reader, const TerminatorScan& scan, std::size_t from) {
  const std::uint8_t* const window = reader.Window.data();
  const std::size_t count = reader.WindowCount;
  std::size_t i = from;
#if defined(__SSE2__)
  const auto code = [&](std::size_t slot) {
    return _mm_set1_epi8(static_cast<char>(reader.Terminators[slot].Code));
  };
  const __m128i c0 = code(0);
  const __m128i c1 = code(1);
  const __m128i c2 = code(2);
  const __m128i c3 = code(3);
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + i));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, c0), _mm_cmpeq_epi8(bytes, c1)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, c2), _mm_cmpeq_epi8(bytes, c3)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < count; ++i) {
    if (scan.Distinct[window[i]] != 0) return i;
  }
  return count;
}

// Skips the line end that begins at window index `i`: each distinct code may
// occur once in it. Gives the index of the first byte after it.
std::size_t SkipLineEnd(BookReader& reader, const TerminatorScan& scan, std::size_t i) {
  const std::uint8_t* const window = reader.Window.data();
  unsigned spent = 0;
  for (; i < reader.WindowCount; ++i) {
    const unsigned distinct = scan.Distinct[window[i]];
    const unsigned bit = 1u << distinct;
    if (distinct == 0 || (spent & bit) != 0) break;
    spent |= bit;
  }
  return i;
}

}  // namespace

std::int32_t BookSize(const BookReader& reader) { return reader.FileSize; }

bool ReaderInit(BookReader& reader) {
  reader.Window = platform::AllocateZeroed(static_cast<std::uint16_t>(kWindowSize));
  reader.Terminators = {{{13}, {10}, {13}, {10}}};
  if (!reader.Window.empty()) return true;
  if (reader.Failures == ReaderFailures::kEndProgram) {
    platform::AbnormalEnd(platform::kNotEnoughMemory);
  }
  return false;
}

void ReaderOpen(BookReader& reader, std::string_view name, OpenKind kind, platform::Code& status) {
  reader.WindowStart = 0;
  reader.WindowEnd = 0;
  reader.WindowCount = 0;
  reader.FileOffset = 0;
  reader.Name.assign(name);
  reader.ResolvedPath.clear();
  platform::Close(reader.ReaderFile);
  status = platform::Open(reader.ReaderFile, name,
                          kind == OpenKind::kCreate ? platform::OpenMode::kCreate
                                                    : platform::OpenMode::kReadWrite);
  reader.FileSize = 0;
  if (status != platform::kOk) return;
  // Only a regular file is read as a book: a pipe or device would give an
  // empty book, or one without end.
  if (kind == OpenKind::kExisting && !platform::IsRegularFile(reader.ReaderFile)) {
    status = platform::kAccessDenied;
  } else {
    std::int64_t size = 0;
    if (!Fatal(reader, platform::Size64(reader.ReaderFile, size), status)) return;
    if (size > INT32_MAX) {
      status = kPositionPastEnd;  // beyond what 32-bit positions reach
    } else {
      reader.FileSize = static_cast<std::int32_t>(size);
      reader.ResolvedPath = platform::ResolveName(name);
      return;
    }
  }
  platform::Close(reader.ReaderFile);
}

void ReaderClose(BookReader& reader) { platform::Close(reader.ReaderFile); }

void ReadField(BookReader& reader, std::string& field, std::int32_t& position,
               platform::Code& status) {
  std::string_view view;
  ReadFieldView(reader, view, position, status);
  if (status == platform::kOk || status == kLineTooLong) field.assign(view);
}

void ReadFieldView(BookReader& reader, std::string_view& field, std::int32_t& position,
                   platform::Code& status) {
  if (position < reader.WindowStart || position >= reader.WindowEnd) {
    FillWindow(reader, position, status);
  }
  const std::uint8_t* const window = reader.Window.data();
  for (;;) {
    if (status != platform::kOk) return;
    const TerminatorScan& scan = ScanFor(reader);
    const auto start = static_cast<std::size_t>(position - reader.WindowStart);
    const std::size_t i = NextTerminator(reader, scan, start);
    const std::size_t length = i - start;
    const char* first = reinterpret_cast<const char*>(window) + start;
    // A window that begins at the field and came back short holds all the
    // file has left, even when the file has shrunk since it was opened.
    const bool shrunk = i == reader.WindowCount && reader.WindowStart == position &&
                        reader.WindowCount < kWindowSize;
    if (length > kMaxFieldLength) {
      field = {first, kMaxFieldLength};
      status = kLineTooLong;
    } else if (i < reader.WindowCount ||
               position + static_cast<std::int32_t>(length) >= reader.FileSize || shrunk) {
      field = {first, length};
    } else {
      // The field runs past the window: start the window at the field.
      FillWindow(reader, position, status);
      continue;
    }
    const std::size_t after = SkipLineEnd(reader, scan, i);
    position += static_cast<std::int32_t>(after - start);
    if (position >= reader.FileSize || shrunk) position = 0;
    return;
  }
}

}  // namespace indexsupport
