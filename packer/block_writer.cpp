// block_writer.cpp - the choice of encoding per block and the checked
// writes of the packed book.
//
// Every block first goes through the LZ-Huffman coder, which wins only when
// its payload is strictly shorter than the block. When it does not, the
// run-length packer is tried; it wins whenever it consumed the whole block
// and wrote fewer than BlockSize bytes, whatever the block's own length, so
// a short block without runs and without 90h bytes comes out run-length
// packed at exactly its own length. A block that neither trial wins is
// stored. An empty block (the one block of an empty book) is always stored:
// a run-length payload begins with the block's first byte and cannot stand
// for no bytes at all.
//
// The trials take their memory anew for every block and give it back before
// the record is written; each checks the largest free block first, so a
// lack of memory always ends in the report with code 8.
#include "packer/block_writer.h"

#include <algorithm>

#include "compress/engine.h"
#include "platform/console.h"
#include "platform/exit_steps.h"
#include "platform/memory.h"

namespace packer {

std::array<std::int32_t, kIndexEntries> BlockIndex{};
std::int32_t PackedSoFar = 0;

namespace {

// Room the LZ-Huffman trial needs at once: the coder work area, the token
// area and the coded area.
constexpr std::uint32_t kLzHuffmanMemory =
    std::uint32_t{compress::kWorkAreaSize} + 2u * std::uint32_t{kTokenAreaSize};
static_assert(kLzHuffmanMemory == 91452);

template <std::size_t N>
std::array<std::uint8_t, N> LittleEndian(std::uint32_t value) {
  std::array<std::uint8_t, N> bytes{};
  for (std::size_t i = 0; i < N; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

std::int32_t CurrentPosition(platform::File& file) {
  std::int32_t position = 0;
  const platform::Code code = platform::Position(file, position);
  if (code != platform::kOk) platform::AbnormalEnd(code);
  return position;
}

}  // namespace

void ResetBlockWriter() {
  BlockIndex.fill(0);
  PackedSoFar = 0;
}

void CancelOnError(platform::Code code) {
  if (code == platform::kOk) return;
  platform::PutText("\r\nDOS error: ");
  platform::PutNumber(code);
  platform::PutText(". Program cancelled.\r\n");
  platform::Terminate(code);
}

std::uint16_t ReadBlock(platform::File& file, std::span<std::uint8_t> buffer,
                        std::uint16_t count) {
  std::size_t total = 0;
  while (total < count) {
    std::size_t moved = 0;
    CancelOnError(platform::Read(file, buffer.subspan(total, count - total), moved));
    if (moved == 0) break;  // the end of the file
    total += moved;
  }
  return static_cast<std::uint16_t>(total);
}

void WriteChecked(platform::File& file, std::span<const std::uint8_t> bytes) {
  std::size_t moved = 0;
  CancelOnError(platform::Write(file, bytes, moved));
  if (moved < bytes.size()) CancelOnError(platform::kWriteFault);
}

void WriteHeader(platform::File& file) { WriteChecked(file, PackedHeader); }

void SetIndexEntry(std::int32_t book_offset, std::int32_t file_offset) {
  const std::uint16_t slot = IndexSlot(book_offset);
  // Books past the index's reach are refused before packing begins.
  if (slot < kIndexEntries) BlockIndex[slot] = file_offset;
}

void WriteHeaderArea(platform::File& file, std::int32_t book_size) {
  WriteChecked(file, LittleEndian<4>(static_cast<std::uint32_t>(book_size)));
  WriteChecked(file, LittleEndian<2>(BlockSize));
  const std::size_t count = std::min<std::size_t>(IndexCount(book_size), kIndexEntries);
  std::array<std::uint8_t, 4 * kIndexEntries> entries{};
  for (std::size_t k = 0; k < count; ++k) {
    const auto bytes = LittleEndian<4>(static_cast<std::uint32_t>(BlockIndex[k]));
    std::copy(bytes.begin(), bytes.end(), entries.begin() + 4 * k);
  }
  WriteChecked(file, std::span<const std::uint8_t>(entries).first(4 * count));
}

void TryLzHuffman(std::span<std::uint8_t> buffer, std::uint16_t& length, std::uint8_t& method) {
  if (platform::LargestFreeBlock() < kLzHuffmanMemory) CancelOnError(platform::kNotEnoughMemory);
  platform::MemoryBlock work_area = platform::AllocateZeroed(compress::WorkAreaSize());
  platform::MemoryBlock token_area = platform::AllocateZeroed(kTokenAreaSize);
  platform::MemoryBlock coded_area = platform::AllocateZeroed(kTokenAreaSize);
  if (work_area.empty() || token_area.empty() || coded_area.empty()) {
    CancelOnError(platform::kNotEnoughMemory);
  }
  compress::ResetCoder(work_area.span());

  std::uint16_t input_count = length;
  std::uint16_t token_count = kTokenAreaSize;
  if (!compress::MatchPass(buffer.first(length), input_count, token_area.span(), token_count,
                           work_area.span(), true)) {
    return;
  }
  std::uint16_t coded_count = BufferSize;
  if (!compress::HuffmanPass(token_area.span().first(token_count), token_count,
                             coded_area.span().first(BufferSize), coded_count, work_area.span(),
                             true)) {
    return;
  }
  if (coded_count >= length) return;
  std::copy_n(coded_area.data(), coded_count, buffer.begin());
  method = kMethodLzHuffman;
  length = coded_count;
}

void TryRunLength(std::span<std::uint8_t> buffer, std::uint16_t& length, std::uint8_t& method) {
  if (platform::LargestFreeBlock() < BufferSize) CancelOnError(platform::kNotEnoughMemory);
  platform::MemoryBlock output = platform::AllocateZeroed(BufferSize);
  if (output.empty()) CancelOnError(platform::kNotEnoughMemory);

  compress::RunLengthState run_length;
  compress::ResetRunLength(run_length);
  std::uint16_t input_count = length;
  std::uint16_t output_count = BufferSize;
  if (!compress::PackRunLength(run_length, buffer.first(length), input_count, output.span(),
                               output_count, true)) {
    return;
  }
  if (output_count >= BlockSize) return;
  // The block's first byte stays in front; the packed bytes follow it.
  std::copy_n(output.data(), output_count, buffer.begin() + 1);
  method = kMethodRunLength;
  length = static_cast<std::uint16_t>(output_count + 1);
}

void WriteBlockRecord(platform::File& file, std::span<std::uint8_t> buffer,
                      std::uint16_t& length) {
  const std::uint16_t block_length = length;
  std::uint8_t method = kMethodStored;
  TryLzHuffman(buffer, length, method);
  if (method == kMethodStored && block_length > 0) TryRunLength(buffer, length, method);

  SetIndexEntry(PackedSoFar, CurrentPosition(file));
  PackedSoFar += block_length;

  WriteChecked(file, std::span<const std::uint8_t>(&method, 1));
  WriteChecked(file, LittleEndian<2>(length));
  WriteChecked(file, buffer.first(length));
}

}  // namespace packer
