// pack_in_process.h - packs a book through the block writer in this
// process, as corvane's block loop does, and reads the result back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "packer/block_writer.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "tests/support/program_run.h"

namespace packer_test {

inline std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

inline std::uint32_t LittleEndianAt(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                                    std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i > 0; --i) value = (value << 8) | bytes.at(offset + i - 1);
  return value;
}

// Writes `book` into the scratch folder, packs it into "PACKED" and gives
// the packed bytes.
inline std::vector<std::uint8_t> PackInProcess(const testing_support::ScratchDir& dir,
                                               const std::vector<std::uint8_t>& book) {
  dir.Write("BOOK", std::string(book.begin(), book.end()));
  platform::File book_file;
  platform::File packed_file;
  if (platform::Open(book_file, dir.File("BOOK"), platform::OpenMode::kReadOnly) != 0 ||
      platform::Open(packed_file, dir.File("PACKED"), platform::OpenMode::kCreate) != 0) {
    return {};
  }
  const auto size = static_cast<std::int32_t>(book.size());
  packer::WriteHeader(packed_file);
  packer::ResetBlockWriter();
  packer::WriteHeaderArea(packed_file, size);
  platform::MemoryBlock buffer = platform::AllocateZeroed(packer::BufferSize);
  std::int32_t done = 0;
  do {
    std::uint16_t length = packer::ReadBlock(book_file, buffer.span(), packer::BlockSize);
    done += length;
    packer::WriteBlockRecord(packed_file, buffer.span(), length);
  } while (done < size);
  (void)platform::Seek(packed_file, packer::kHeaderAreaOffset);
  packer::WriteHeaderArea(packed_file, size);
  (void)platform::Close(book_file);
  (void)platform::Close(packed_file);
  const std::string packed = dir.Read("PACKED");
  return {packed.begin(), packed.end()};
}

}  // namespace packer_test
