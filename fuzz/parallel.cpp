// parallel.cpp - fuzz target: any bytes, up to a few blocks, as a book,
// packed with one coder thread and with several; the packed bytes must be
// the same.
//
// The first byte picks how many threads the second pack uses (2 to 5), so
// that the pool runs with each of its depths; the whole input is the book.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "packer/packed_layout.h"

namespace {

// More blocks than the deepest pool here holds, so that slots are reused.
constexpr std::size_t kMostBlocks = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> book(data, std::min(size, kMostBlocks * packer::BlockSize));
  const unsigned threads = 2 + (book.empty() ? 0u : book[0] % 4u);
  const std::vector<std::uint8_t> serial = fuzz::PackThroughFiles(book, 1);
  const std::vector<std::uint8_t> pooled = fuzz::PackThroughFiles(book, threads);
  FUZZ_CHECK(serial == pooled);
  return 0;
}
