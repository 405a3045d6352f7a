// book_reader.cpp - the windowed line reader over one book file.
//
// The window always holds the file's bytes from WindowStart on, as if it
// were read afresh there. A refill that starts the window at a field cut by
// the window's end keeps the bytes it already has and reads only the rest,
// from where the file's offset already stands, so a book is read once, in
// order, with one read per window.

#include "indexsupport/book_reader.h"

#include <algorithm>
#include <cstring>
#include <span>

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
  reader.Scan = {};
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

// The distinct terminator codes, in slot order.
TerminatorScan DistinctCodes(const BookReader& reader) {
  TerminatorScan scan;
  for (const TerminatorSlot& slot : reader.Terminators) {
    const auto end = scan.Codes.begin() + scan.Count;
    if (std::find(scan.Codes.begin(), end, slot.Code) == end) scan.Codes[scan.Count++] = slot.Code;
  }
  return scan;
}

// The window index of the first terminator at or after `from`, WindowCount
// when there is none. Each code's next place is remembered, so that a
// window is searched once per code, however many fields it holds.
std::size_t NextTerminator(BookReader& reader, std::size_t from) {
  TerminatorScan& scan = reader.Scan;
  const TerminatorScan codes = DistinctCodes(reader);
  // What is remembered holds from the place of the last search on.
  if (codes.Count != scan.Count || codes.Codes != scan.Codes || from < scan.From) scan = codes;
  scan.From = from;
  const std::uint8_t* const window = reader.Window.data();
  const std::size_t count = reader.WindowCount;
  std::size_t first = count;
  for (std::size_t c = 0; c < scan.Count; ++c) {
    std::size_t& next = scan.Next[c];
    if (next == TerminatorScan::kUnknown || next < from) {
      const void* hit = std::memchr(window + from, scan.Codes[c], count - from);
      next = hit == nullptr ? count
                            : static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - window);
    }
    first = std::min(first, next);
  }
  return first;
}

// Skips the line end that begins at window index `i`: each distinct code may
// occur once in it. Gives the index of the first byte after it.
std::size_t SkipLineEnd(BookReader& reader, std::size_t i) {
  for (TerminatorSlot& slot : reader.Terminators) slot.Spent = false;
  while (i < reader.WindowCount) {
    const std::uint8_t b = reader.Window.data()[i];
    bool fresh = false;
    for (const TerminatorSlot& slot : reader.Terminators) {
      if (slot.Code == b && !slot.Spent) fresh = true;
    }
    if (!fresh) break;
    for (TerminatorSlot& slot : reader.Terminators) {
      if (slot.Code == b) slot.Spent = true;
    }
    ++i;
  }
  return i;
}

}  // namespace

std::int32_t BookSize(const BookReader& reader) { return reader.FileSize; }

bool ReaderInit(BookReader& reader) {
  reader.Window = platform::AllocateZeroed(static_cast<std::uint16_t>(kWindowSize));
  reader.Terminators = {{{13, false}, {10, false}, {13, false}, {10, false}}};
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
  reader.Scan = {};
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
  if (position < reader.WindowStart || position >= reader.WindowEnd) {
    FillWindow(reader, position, status);
  }
  const std::uint8_t* const window = reader.Window.data();
  for (;;) {
    if (status != platform::kOk) return;
    const auto start = static_cast<std::size_t>(position - reader.WindowStart);
    const std::size_t i = NextTerminator(reader, start);
    const std::size_t length = i - start;
    const char* first = reinterpret_cast<const char*>(window) + start;
    // A window that begins at the field and came back short holds all the
    // file has left, even when the file has shrunk since it was opened.
    const bool shrunk = i == reader.WindowCount && reader.WindowStart == position &&
                        reader.WindowCount < kWindowSize;
    if (length > kMaxFieldLength) {
      field.assign(first, kMaxFieldLength);
      status = kLineTooLong;
    } else if (i < reader.WindowCount ||
               position + static_cast<std::int32_t>(length) >= reader.FileSize || shrunk) {
      field.assign(first, length);
    } else {
      // The field runs past the window: start the window at the field.
      FillWindow(reader, position, status);
      continue;
    }
    const std::size_t after = SkipLineEnd(reader, i);
    position += static_cast<std::int32_t>(after - start);
    if (position >= reader.FileSize || shrunk) position = 0;
    return;
  }
}

}  // namespace indexsupport
