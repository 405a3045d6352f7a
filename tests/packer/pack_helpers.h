// pack_helpers.h - packs a book in this process through packer::PackBook,
// the loop corvane runs, and reads the result back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "packer/block_writer.h"
#include "platform/files.h"
#include "platform/little_endian.h"
#include "tests/support/program_run.h"

namespace packer_test {

using Bytes = std::vector<std::uint8_t>;

// The `width`-byte (2 or 4) little-endian number at `offset`.
inline std::uint32_t LittleEndianAt(const Bytes& bytes, std::size_t offset, std::size_t width) {
  const auto field = std::span(bytes).subspan(offset, width);
  return width == 2 ? platform::LoadLe16(field) : platform::LoadLe32(field);
}

struct Packed {
  packer::PackStatus status;
  Bytes bytes;  // the packed file as the pack left it
};

// Writes `book` into the scratch folder as "BOOK", packs `announced` bytes
// of it (its size when negative) into "PACKED" and gives what came out.
inline Packed PackFile(const testing_support::ScratchDir& dir, const Bytes& book,
                       std::int32_t announced = -1) {
  dir.Write("BOOK", std::string(book.begin(), book.end()));
  platform::File book_file;
  platform::File packed_file;
  Packed result;
  if (platform::Open(book_file, dir.File("BOOK"), platform::OpenMode::kReadOnly) != 0 ||
      platform::Open(packed_file, dir.File("PACKED"), platform::OpenMode::kCreate) != 0) {
    result.status = {packer::PackEnd::kRefused, platform::kFileNotFound};
    return result;
  }
  packer::PackJob job;
  const std::int32_t size = announced < 0 ? static_cast<std::int32_t>(book.size()) : announced;
  result.status = packer::PackBook(job, book_file, packed_file, size);
  (void)platform::Close(book_file);
  (void)platform::Close(packed_file);
  const std::string packed = dir.Read("PACKED");
  result.bytes.assign(packed.begin(), packed.end());
  return result;
}

// The packed bytes of a pack expected to succeed; empty when it did not.
inline Bytes PackInProcess(const testing_support::ScratchDir& dir, const Bytes& book) {
  Packed packed = PackFile(dir, book);
  return packed.status.done() ? std::move(packed.bytes) : Bytes{};
}

}  // namespace packer_test
