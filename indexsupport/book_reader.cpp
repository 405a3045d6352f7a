// book_reader.cpp - the windowed line reader over one book file.

#include "indexsupport/book_reader.h"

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

// Reads the window afresh from `position`, reopening the file by its name
// and closing it again.
void FillWindow(BookReader& reader, std::int32_t position, platform::Code& status) {
  platform::File& file = reader.ReaderFile;
  status = platform::Open(file, file.name, platform::OpenMode::kReadWrite);
  if (status != platform::kOk) return;
  if (position > reader.FileSize) {
    status = kPositionPastEnd;
    return;
  }
  if (!Fatal(reader, platform::Seek(file, position), status)) return;
  reader.WindowStart = position;
  reader.WindowCount = 0;
  reader.WindowEnd = position;
  std::size_t moved = 0;
  status = platform::Read(file, reader.Window.span(), moved);
  reader.WindowCount = static_cast<std::uint16_t>(moved);
  if (status != platform::kOk) return;
  if (!Fatal(reader, platform::Close(file), status)) return;
  reader.WindowEnd = reader.WindowStart + reader.WindowCount;
}

bool IsTerminator(const BookReader& reader, std::uint8_t b) {
  for (const TerminatorSlot& slot : reader.Terminators) {
    if (slot.Code == b) return true;
  }
  return false;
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
      return;
    }
  }
  platform::Close(reader.ReaderFile);
}

void ReadField(BookReader& reader, std::string& field, std::int32_t& position,
               platform::Code& status) {
  if (position < reader.WindowStart || position >= reader.WindowEnd) {
    FillWindow(reader, position, status);
  }
  const std::uint8_t* const window = reader.Window.data();
  for (;;) {
    if (status != platform::kOk) return;
    const auto start = static_cast<std::size_t>(position - reader.WindowStart);
    std::size_t i = start;
    while (i < reader.WindowCount && !IsTerminator(reader, window[i])) ++i;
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
