// packer_calls.cpp - packs a book in memory through the compression engine,
// record by record as the block writer does (packer/block_writer.h): the
// LZ-Huffman trial first, which wins only when strictly shorter than the
// block; then the run-length trial, which wins when it took the whole block
// in fewer than BlockSize bytes; otherwise the block is stored.
//
// Nothing here ends the process or prints, and every buffer belongs to the
// call, so books can be packed on several threads at once. The run-length
// packer keeps its two values in the engine between calls; its trial is
// taken under one lock.
#include "vbk/packer_calls.h"

#include <algorithm>
#include <mutex>

#include "compress/engine.h"
#include "packer/block_writer.h"
#include "platform/little_endian.h"

namespace vbk {
namespace {

using packer::BlockSize;
using packer::BufferSize;

std::mutex run_length_lock;

void Append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// The coded payload when it is strictly shorter than the block.
bool TryLzHuffman(std::span<const std::uint8_t> block, std::vector<std::uint8_t>& work,
                  std::vector<std::uint8_t>& tokens, std::vector<std::uint8_t>& coded,
                  std::uint16_t& length) {
  std::fill(work.begin(), work.end(), std::uint8_t{0});
  std::fill(tokens.begin(), tokens.end(), std::uint8_t{0});
  std::fill(coded.begin(), coded.end(), std::uint8_t{0});
  compress::ResetCoder(work);
  auto input_count = static_cast<std::uint16_t>(block.size());
  std::uint16_t token_count = packer::kTokenAreaSize;
  if (!compress::MatchPass(block, input_count, tokens, token_count, work, true)) return false;
  std::uint16_t coded_count = BufferSize;
  if (!compress::HuffmanPass(std::span(tokens).first(token_count), token_count,
                             std::span(coded).first(BufferSize), coded_count, work, true)) {
    return false;
  }
  if (coded_count >= block.size()) return false;
  length = coded_count;
  return true;
}

// The block's first byte, then the run-length packer's output.
bool TryRunLength(std::span<const std::uint8_t> block, std::vector<std::uint8_t>& output,
                  std::uint16_t& length) {
  std::fill(output.begin(), output.end(), std::uint8_t{0});
  auto input_count = static_cast<std::uint16_t>(block.size());
  std::uint16_t output_count = BufferSize;
  bool packed = false;
  {
    const std::lock_guard guard(run_length_lock);
    compress::ResetRunLength();
    packed = compress::PackRunLength(block, input_count, std::span(output).subspan(1),
                                     output_count, true);
  }
  if (!packed || output_count >= BlockSize) return false;
  output[0] = block[0];
  length = static_cast<std::uint16_t>(output_count + 1);
  return true;
}

}  // namespace

std::size_t LargestPackableBook() { return static_cast<std::size_t>(packer::kLargestBookSize); }

bool PackBookBytes(std::span<const std::uint8_t> book, std::vector<std::uint8_t>& packed) {
  packed.clear();
  if (book.size() > LargestPackableBook()) return false;
  const auto book_size = static_cast<std::int32_t>(book.size());
  const auto first_record = static_cast<std::size_t>(packer::FirstRecordOffset(book_size));

  Append(packed, packer::PackedHeader);
  Append(packed, platform::Le32Bytes(static_cast<std::uint32_t>(book_size)));
  Append(packed, platform::Le16Bytes(BlockSize));
  packed.resize(first_record, 0);  // the index, filled below

  std::vector<std::uint8_t> work(compress::WorkAreaSize());
  std::vector<std::uint8_t> tokens(packer::kTokenAreaSize);
  std::vector<std::uint8_t> coded(packer::kTokenAreaSize);
  std::vector<std::uint8_t> run_length(BufferSize + 1);
  std::size_t offset = 0;
  std::size_t slot = 0;
  do {
    const std::span<const std::uint8_t> block =
        book.subspan(offset, std::min<std::size_t>(BlockSize, book.size() - offset));
    std::uint8_t method = packer::kMethodStored;
    std::uint16_t length = static_cast<std::uint16_t>(block.size());
    std::span<const std::uint8_t> payload = block;
    if (TryLzHuffman(block, work, tokens, coded, length)) {
      method = packer::kMethodLzHuffman;
      payload = std::span(coded).first(length);
    } else if (!block.empty() && TryRunLength(block, run_length, length)) {
      method = packer::kMethodRunLength;
      payload = std::span(run_length).first(length);
    }
    platform::StoreLe32(std::span(packed).subspan(packer::kIndexOffset + 4 * slot, 4),
                        static_cast<std::uint32_t>(packed.size()));
    packed.push_back(method);
    Append(packed, platform::Le16Bytes(length));
    Append(packed, payload);
    offset += block.size();
    ++slot;
  } while (offset < book.size());
  return true;
}

}  // namespace vbk
