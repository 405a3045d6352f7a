// book_reader.cpp - the windowed line reader over one book file.

#include "indexsupport/book_reader.h"

#include <span>

#include "platform/exit_steps.h"
#include "platform/memory.h"

namespace indexsupport {
namespace {

static_assert(kWindowSize <= UINT16_MAX, "window indexes and counts are 16-bit");
static_assert(kMaxFieldLength < kWindowSize, "a refilled window holds a whole field");

constinit platform::MemoryBlock* Window = nullptr;
constinit std::int32_t FileSize = 0;
constinit std::int32_t WindowStart = 0;
constinit std::int32_t WindowEnd = 0;
constinit std::uint16_t WindowCount = 0;

std::uint8_t* WindowBuffer() { return Window->data(); }

// Reads the window afresh from `position`, reopening the file by its name
// and closing it again.
void FillWindow(std::int32_t position, platform::Code& status) {
  status = platform::Open(ReaderFile, ReaderFile.name, platform::OpenMode::kReadWrite);
  if (status != platform::kOk) return;
  if (position > FileSize) {
    status = kPositionPastEnd;
    return;
  }
  const platform::Code seek = platform::Seek(ReaderFile, position);
  if (seek != platform::kOk) platform::AbnormalEnd(seek);
  WindowStart = position;
  WindowCount = 0;
  WindowEnd = position;
  std::size_t moved = 0;
  status = platform::Read(ReaderFile, std::span<std::uint8_t>(WindowBuffer(), kWindowSize), moved);
  WindowCount = static_cast<std::uint16_t>(moved);
  if (status != platform::kOk) return;
  const platform::Code close = platform::Close(ReaderFile);
  if (close != platform::kOk) platform::AbnormalEnd(close);
  WindowEnd = WindowStart + WindowCount;
}

bool IsTerminator(std::uint8_t b) {
  for (const TerminatorSlot& slot : Terminators) {
    if (slot.Code == b) return true;
  }
  return false;
}

// Skips the line end that begins at window index `i`: each distinct code may
// occur once in it. Gives the index of the first byte after it.
std::size_t SkipLineEnd(std::size_t i) {
  for (TerminatorSlot& slot : Terminators) slot.Spent = false;
  while (i < WindowCount) {
    const std::uint8_t b = WindowBuffer()[i];
    bool fresh = false;
    for (const TerminatorSlot& slot : Terminators) {
      if (slot.Code == b && !slot.Spent) fresh = true;
    }
    if (!fresh) break;
    for (TerminatorSlot& slot : Terminators) {
      if (slot.Code == b) slot.Spent = true;
    }
    ++i;
  }
  return i;
}

}  // namespace

constinit std::array<TerminatorSlot, 4> Terminators{};
platform::File ReaderFile{};

std::int32_t BookSize() { return FileSize; }

void ReaderInit() {
  static platform::MemoryBlock window;
  window = platform::AllocateZeroed(static_cast<std::uint16_t>(kWindowSize));
  if (window.empty()) platform::AbnormalEnd(platform::kNotEnoughMemory);
  Window = &window;
  Terminators = {{{13, false}, {10, false}, {13, false}, {10, false}}};
}

void ReaderOpen(std::string_view name, bool create, platform::Code& status) {
  WindowStart = 0;
  WindowEnd = 0;
  WindowCount = 0;
  platform::Close(ReaderFile);
  status = platform::Open(ReaderFile, name,
                          create ? platform::OpenMode::kCreate : platform::OpenMode::kReadWrite);
  FileSize = 0;
  if (status != platform::kOk) return;
  const platform::Code size = platform::Size(ReaderFile, FileSize);
  if (size != platform::kOk) platform::AbnormalEnd(size);
}

void ReadField(std::string& field, std::int32_t& position, platform::Code& status) {
  if (position < WindowStart || position >= WindowEnd) FillWindow(position, status);
  for (;;) {
    if (status != platform::kOk) return;
    const auto start = static_cast<std::size_t>(position - WindowStart);
    std::size_t i = start;
    while (i < WindowCount && !IsTerminator(WindowBuffer()[i])) ++i;
    const std::size_t length = i - start;
    const char* first = reinterpret_cast<const char*>(WindowBuffer()) + start;
    // A window that begins at the field and came back short holds all the
    // file has left, even when the file has shrunk since it was opened.
    const bool shrunk = i == WindowCount && WindowStart == position && WindowCount < kWindowSize;
    if (length > kMaxFieldLength) {
      field.assign(first, kMaxFieldLength);
      status = kLineTooLong;
    } else if (i < WindowCount || position + static_cast<std::int32_t>(length) >= FileSize ||
               shrunk) {
      field.assign(first, length);
    } else {
      // The field runs past the window: start the window at the field.
      FillWindow(position, status);
      continue;
    }
    const std::size_t after = SkipLineEnd(i);
    position += static_cast<std::int32_t>(after - start);
    if (position >= FileSize || shrunk) position = 0;
    return;
  }
}

}  // namespace indexsupport
