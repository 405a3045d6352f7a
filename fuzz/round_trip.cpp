// round_trip.cpp - fuzz target: any bytes, up to a few blocks, as a book.
//
// Each block goes through both engine methods on their own and through the
// block writer's two trials; every payload that comes out must decode alone
// to the block. Then the whole book is packed as corvane packs it, and the
// packed book must pass the checker and decode to the same bytes. The
// book's first bytes, as one block, must give the same token stream and
// counts through the match pass as through the straightforward one that
// defines its choices (when the tests' reference is built in).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "compress/engine.h"
#include "fuzz/fuzz_support.h"
#include "packer/block_writer.h"
#include "packer/packed_book_check.h"
#include "platform/memory.h"
#if VB_FUZZ_REFERENCE
#include "compress/work_area.h"
#include "tests/compress/reference_match_finder.h"
#endif

namespace {

constexpr std::size_t kMostBlocks = 4;

using Bytes = std::vector<std::uint8_t>;

bool Decodes(compress::DecodeResult (*decode)(std::span<const std::uint8_t>,
                                              std::span<std::uint8_t>),
             std::span<const std::uint8_t> payload, std::span<const std::uint8_t> block) {
  Bytes out(packer::BlockSize);
  const compress::DecodeResult result = decode(payload, out);
  return result.status == compress::DecodeStatus::kOk && result.produced == block.size() &&
         std::equal(block.begin(), block.end(), out.begin());
}

// The run-length packer on its own: the payload is the block's first byte
// and then what the packer wrote.
void CheckRunLength(std::span<const std::uint8_t> block) {
  if (block.empty()) return;
  Bytes output(packer::BufferSize);
  std::uint16_t input_count = static_cast<std::uint16_t>(block.size());
  std::uint16_t output_count = packer::BufferSize;
  compress::RunLengthState state;
  compress::ResetRunLength(state);
  if (!compress::PackRunLength(state, block, input_count, output, output_count, true)) return;
  FUZZ_CHECK(input_count == block.size());
  Bytes payload = {block[0]};
  payload.insert(payload.end(), output.begin(), output.begin() + output_count);
  FUZZ_CHECK(Decodes(compress::DecodeRunLength, payload, block));
}

// The LZ-Huffman coder on its own, with areas as the block writer gives them.
void CheckLzHuffman(std::span<const std::uint8_t> block) {
  Bytes work(compress::WorkAreaSize());
  Bytes tokens(packer::kTokenAreaSize);
  Bytes coded(packer::kTokenAreaSize);
  compress::ResetCoder(work);
  std::uint16_t input_count = static_cast<std::uint16_t>(block.size());
  std::uint16_t token_count = packer::kTokenAreaSize;
  if (!compress::MatchPass(block, input_count, tokens, token_count, work, true)) return;
  FUZZ_CHECK(input_count == block.size());
  std::uint16_t coded_count = packer::kTokenAreaSize;
  if (!compress::HuffmanPass(std::span(tokens).first(token_count), token_count, coded,
                             coded_count, work, true)) {
    return;
  }
  FUZZ_CHECK(Decodes(compress::DecodeLzHuffman, std::span(coded).first(coded_count), block));
}

#if VB_FUZZ_REFERENCE
// The reference walks every earlier position with the same hash, so a
// longer block could take seconds on the sanitizers.
constexpr std::size_t kMostReferenceBytes = 3072;

template <typename Pass>
Bytes RunPass(Pass pass, std::span<const std::uint8_t> block, std::uint16_t& input_count,
              bool& ok, Bytes& work) {
  work.assign(compress::WorkAreaSize(), 0);
  compress::ResetCoder(work);
  Bytes tokens(packer::kTokenAreaSize);
  input_count = static_cast<std::uint16_t>(block.size());
  std::uint16_t token_count = packer::kTokenAreaSize;
  ok = pass(block, input_count, tokens, token_count, work, true);
  tokens.resize(token_count);
  return tokens;
}

void CheckAgainstReference(std::span<const std::uint8_t> book) {
  namespace wa = compress::work_area;
  const std::span<const std::uint8_t> block = book.first(std::min(book.size(), kMostReferenceBytes));
  bool fast_ok = false;
  bool slow_ok = false;
  std::uint16_t fast_count = 0;
  std::uint16_t slow_count = 0;
  Bytes fast_work;
  Bytes slow_work;
  const Bytes fast = RunPass(compress::MatchPass, block, fast_count, fast_ok, fast_work);
  const Bytes slow = RunPass(reference::ReferenceMatchPass, block, slow_count, slow_ok, slow_work);
  FUZZ_CHECK(fast_ok == slow_ok && fast_count == slow_count && fast == slow);
  // The counts and the window; only the chains may differ.
  FUZZ_CHECK(std::equal(fast_work.begin() + wa::kSymbolCounts, fast_work.begin() + wa::kChainNext,
                        slow_work.begin() + wa::kSymbolCounts));
  FUZZ_CHECK(std::equal(fast_work.begin() + wa::kFillPosition, fast_work.begin() + wa::kMatchAreaEnd,
                        slow_work.begin() + wa::kFillPosition));
  // The sorts that the tables fall back on give the same stream.
  bool sorted_ok = false;
  std::uint16_t sorted_count = 0;
  Bytes sorted_work;
  const Bytes sorted =
      RunPass(compress::MatchPassWithSortedLinks, block, sorted_count, sorted_ok, sorted_work);
  FUZZ_CHECK(sorted_ok == fast_ok && sorted_count == fast_count && sorted == fast);
}
#endif

using Trial = platform::Code (*)(std::span<std::uint8_t>, std::uint16_t&, std::uint8_t&);

// One of the block writer's trials: a win leaves a payload that decodes to
// the block (shorter than the block for LZ-Huffman, within a block's room
// for run-length); a loss leaves the buffer as it was.
void CheckTrial(Trial trial, std::uint8_t wins_as, std::span<const std::uint8_t> block) {
  platform::MemoryBlock buffer = platform::AllocateZeroed(packer::BufferSize);
  FUZZ_CHECK(!buffer.empty());
  std::copy(block.begin(), block.end(), buffer.data());
  const Bytes before(buffer.data(), buffer.data() + packer::BufferSize);
  auto length = static_cast<std::uint16_t>(block.size());
  std::uint8_t method = packer::kMethodStored;
  FUZZ_CHECK(trial(buffer.span(), length, method) == 0);
  if (method == packer::kMethodStored) {
    FUZZ_CHECK(length == block.size());
    FUZZ_CHECK(std::equal(before.begin(), before.end(), buffer.data()));
    return;
  }
  FUZZ_CHECK(method == wins_as);
  FUZZ_CHECK(wins_as == packer::kMethodLzHuffman ? length < block.size()
                                                 : length <= packer::BlockSize);
  const std::span<const std::uint8_t> payload(buffer.data(), length);
  FUZZ_CHECK(Decodes(wins_as == packer::kMethodLzHuffman ? compress::DecodeLzHuffman
                                                         : compress::DecodeRunLength,
                     payload, block));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> book(data, std::min(size, kMostBlocks * packer::BlockSize));
#if VB_FUZZ_REFERENCE
  CheckAgainstReference(book);
#endif
  for (std::size_t at = 0; at == 0 || at < book.size(); at += packer::BlockSize) {
    const std::span<const std::uint8_t> block =
        book.subspan(at, std::min<std::size_t>(packer::BlockSize, book.size() - at));
    CheckRunLength(block);
    CheckLzHuffman(block);
    CheckTrial(packer::TryLzHuffman, packer::kMethodLzHuffman, block);
    if (!block.empty()) CheckTrial(packer::TryRunLength, packer::kMethodRunLength, block);
  }

  const Bytes packed = fuzz::PackThroughFiles(book, 1);
  const packer::CheckResult result = packer::CheckPackedBook(packed);
  if (!result.sound) fuzz::Fail(result.fault.c_str(), __FILE__, __LINE__);
  FUZZ_CHECK(packer::CompareWithBook(result.book, book).empty());
  return 0;
}
