// check.cpp - fuzz target: any bytes as a packed book through the checker,
// alone and against a book, and as a payload through every decoder.
//
// The checker must stop at the first fault without reading past the bytes;
// a sound book must decode to as many bytes as its header says, block by
// block. Each decoder must keep within its output, and a payload it reads
// whole into a small output must read the same into a large one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "compress/engine.h"
#include "fuzz/fuzz_support.h"
#include "packer/packed_layout.h"
#include "packer/packed_book_check.h"

namespace {

using Decoder = compress::DecodeResult (*)(std::span<const std::uint8_t>, std::span<std::uint8_t>);

void CheckAsPackedBook(std::span<const std::uint8_t> packed) {
  const packer::CheckResult result = packer::CheckPackedBook(packed);
  FUZZ_CHECK(result.sound == result.fault.empty());
  std::size_t decoded = 0;
  for (const packer::BlockSummary& block : result.blocks) {
    FUZZ_CHECK(block.book_length <= packer::BlockSize);
    FUZZ_CHECK(block.offset >= 0 && static_cast<std::size_t>(block.offset) < packed.size());
    decoded += block.book_length;
  }
  FUZZ_CHECK(decoded == result.book.size());
  if (result.sound) {
    FUZZ_CHECK(result.book.size() == static_cast<std::size_t>(result.book_size));
  }

  // Against a book: the same bytes compare equal, and any other bytes (the
  // packed bytes themselves, or the decoded book one byte short) do not.
  FUZZ_CHECK(packer::CompareWithBook(result.book, result.book).empty());
  const bool same = std::equal(result.book.begin(), result.book.end(), packed.begin(),
                               packed.end());
  FUZZ_CHECK(packer::CompareWithBook(result.book, packed).empty() == same);
  if (!result.book.empty()) {
    const std::span<const std::uint8_t> shorter(result.book.data(), result.book.size() - 1);
    FUZZ_CHECK(!packer::CompareWithBook(result.book, shorter).empty());
  }
}

void CheckDecoder(Decoder decode, std::span<const std::uint8_t> payload, std::size_t small_room) {
  // Exactly sized outputs, so that a write past the end is a sanitizer report.
  std::vector<std::uint8_t> large(packer::BlockSize);
  std::vector<std::uint8_t> small(small_room);
  const compress::DecodeResult whole = decode(payload, large);
  const compress::DecodeResult cut = decode(payload, small);
  FUZZ_CHECK(whole.produced <= large.size());
  FUZZ_CHECK(cut.produced <= small.size());
  (void)compress::DecodeStatusText(whole.status);
  if (cut.status == compress::DecodeStatus::kOk) {
    FUZZ_CHECK(whole.status == compress::DecodeStatus::kOk);
    FUZZ_CHECK(whole.produced == cut.produced);
    FUZZ_CHECK(std::equal(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(cut.produced),
                          large.begin()));
  }
  if (whole.status == compress::DecodeStatus::kOk && whole.produced <= small.size()) {
    FUZZ_CHECK(cut.status == compress::DecodeStatus::kOk);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  CheckAsPackedBook(bytes);
  // The first byte, when there is one, also sets the room of the small output.
  const std::size_t small_room = bytes.empty() ? 0 : bytes[0];
  for (Decoder decode : {compress::DecodeStored, compress::DecodeRunLength,
                         compress::DecodeLzHuffman}) {
    CheckDecoder(decode, bytes, small_room);
  }
  return 0;
}
