// block_writer.cpp - the pack loop, the choice of encoding per block and the
// checked writes of the packed book.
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
// lack of memory always ends in a cancel with code 8.
#include "packer/block_writer.h"

#include <algorithm>

#include "compress/engine.h"
#include "packer/block_pool.h"
#include "platform/little_endian.h"

namespace packer {
namespace {

// Room the LZ-Huffman trial needs at once: the coder work area, the token
// area and the coded area.
constexpr std::uint32_t kLzHuffmanMemory =
    std::uint32_t{compress::kWorkAreaSize} + 2u * std::uint32_t{kTokenAreaSize};
static_assert(kLzHuffmanMemory == 91452);

// Every so many bytes of records, those written since the last time go on
// to the disk while the next blocks are coded, so that the sync at the end
// waits for the last few only.
constexpr std::int32_t kWriteBackStep = 128 * 1024;

constexpr PackStatus Cancelled(platform::Code code) { return {PackEnd::kCancelled, code}; }

void Show(const PackProgress& progress, PackStep step) {
  if (progress.show != nullptr) progress.show(progress.context, step);
}

platform::Code TakeBlockBuffer(PackJob& job) {
  if (platform::LargestFreeBlock() < BufferSize) return platform::kNotEnoughMemory;
  job.BlockBuffer = platform::AllocateZeroed(BufferSize);
  return job.BlockBuffer.empty() ? platform::kNotEnoughMemory : platform::kOk;
}

PackStatus WriteRecord(PackJob& job, platform::File& file, std::span<std::uint8_t> buffer,
                       std::uint16_t& length, const LzOutcome* coded);
platform::Code TryLzHuffmanWith(std::span<std::uint8_t> buffer, std::uint16_t& length,
                                std::uint8_t& method, const LzOutcome* coded);

PackStatus PackBlocks(PackJob& job, platform::File& book, platform::File& packed,
                      std::int32_t book_size, const PackProgress& progress) {
  do {
    Show(progress, PackStep::kReading);
    job.BlockLength = static_cast<std::uint16_t>(
        std::min<std::int32_t>(BlockSize, book_size - job.PackedSoFar));
    const platform::Code code =
        ReadBlock(book, job.BlockBuffer.span(), job.BlockLength, job.TransferCount);
    if (code != platform::kOk) return Cancelled(code);
    if (job.TransferCount < job.BlockLength) return Cancelled(platform::kDiskReadError);
    Show(progress, PackStep::kCoding);
    job.BlockLength = job.TransferCount;
    const PackStatus status = WriteBlockRecord(job, packed, job.BlockBuffer.span(), job.BlockLength);
    if (!status.done()) return status;
    Show(progress, PackStep::kWritten);
  } while (job.PackedSoFar < book_size);
  return {};
}

// The same loop with the LZ-Huffman trials coded ahead on the pool. The book
// is read ahead as far as the pool holds blocks; a read that fails ahead is
// kept and reported when the loop reaches that block, after the blocks
// before it are written, as the serial loop reports it.
PackStatus PackBlocksInParallel(PackJob& job, platform::File& book, platform::File& packed,
                                std::int32_t book_size, const PackProgress& progress) {
  const std::uint32_t blocks =
      book_size == 0 ? 1u : static_cast<std::uint32_t>((book_size + BlockSize - 1) / BlockSize);
  LzTrialPool pool(job.Threads);
  std::uint32_t next_read = 0;
  std::int32_t read_offset = 0;
  std::uint32_t failed_block = blocks;  // none
  platform::Code read_failure = platform::kOk;

  const auto read_ahead = [&](std::uint32_t limit) {
    while (failed_block == blocks && next_read < blocks && next_read < limit) {
      const auto want =
          static_cast<std::uint16_t>(std::min<std::int32_t>(BlockSize, book_size - read_offset));
      std::uint16_t got = 0;
      platform::Code code = ReadBlock(book, pool.BlockBytes(next_read), want, got);
      if (code == platform::kOk && got < want) code = platform::kDiskReadError;
      if (code != platform::kOk) {
        failed_block = next_read;
        read_failure = code;
        return;
      }
      pool.Submit(next_read, want);
      read_offset += want;
      ++next_read;
    }
  };

  for (std::uint32_t k = 0; k < blocks; ++k) {
    Show(progress, PackStep::kReading);
    read_ahead(k + pool.Depth());
    if (k == failed_block) return Cancelled(read_failure);
    const std::span<const std::uint8_t> block = pool.Block(k);
    std::copy(block.begin(), block.end(), job.BlockBuffer.span().begin());
    job.BlockLength = job.TransferCount = static_cast<std::uint16_t>(block.size());
    Show(progress, PackStep::kCoding);
    const PackStatus status =
        WriteRecord(job, packed, job.BlockBuffer.span(), job.BlockLength, &pool.Wait(k));
    pool.Release(k);
    if (!status.done()) return status;
    Show(progress, PackStep::kWritten);
  }
  return {};
}

// Both header areas are written for the same size, so the final one covers
// the provisional one exactly.
PackStatus PackAll(PackJob& job, platform::File& book, platform::File& packed,
                   std::int32_t book_size, const PackProgress& progress) {
  platform::Code code = WriteHeader(packed);
  if (code != platform::kOk) return Cancelled(code);
  ResetBlockWriter(job);
  code = WriteHeaderArea(packed, job, book_size);
  if (code != platform::kOk) return Cancelled(code);
  code = TakeBlockBuffer(job);
  if (code != platform::kOk) return {PackEnd::kRefused, code};
  // A book of one block has nothing to code ahead.
  const PackStatus status = job.Threads > 1 && book_size > BlockSize
                                ? PackBlocksInParallel(job, book, packed, book_size, progress)
                                : PackBlocks(job, book, packed, book_size, progress);
  if (!status.done()) return status;
  code = platform::Seek(packed, kHeaderAreaOffset);
  if (code != platform::kOk) return {PackEnd::kAbnormal, code};
  code = WriteHeaderArea(packed, job, book_size);
  if (code != platform::kOk) return Cancelled(code);
  return {};
}

}  // namespace

PackStatus PackBook(PackJob& job, platform::File& book, platform::File& packed,
                    std::int32_t book_size, PackProgress progress) {
  const PackStatus status = PackAll(job, book, packed, book_size, progress);
  job.BlockBuffer.Release();
  return status;
}

void ResetBlockWriter(PackJob& job) {
  job.BlockIndex.fill(0);
  job.PackedSoFar = 0;
  job.WrittenBack = 0;
}

platform::Code ReadBlock(platform::File& file, std::span<std::uint8_t> buffer,
                         std::uint16_t count, std::uint16_t& moved) {
  std::size_t total = 0;
  platform::Code code = platform::kOk;
  while (total < count) {
    std::size_t got = 0;
    code = platform::Read(file, buffer.subspan(total, count - total), got);
    if (code != platform::kOk || got == 0) break;  // a failure, or the end of the file
    total += got;
  }
  moved = static_cast<std::uint16_t>(total);
  return code;
}

platform::Code WriteChecked(platform::File& file, std::span<const std::uint8_t> bytes) {
  std::size_t moved = 0;
  const platform::Code code = platform::Write(file, bytes, moved);
  if (code != platform::kOk) return code;
  return moved < bytes.size() ? platform::kWriteFault : platform::kOk;
}

platform::Code WriteHeader(platform::File& file) { return WriteChecked(file, PackedHeader); }

void SetIndexEntry(PackJob& job, std::int32_t book_offset, std::int32_t file_offset) {
  const std::uint16_t slot = IndexSlot(book_offset);
  // Books past the index's reach are refused before packing begins.
  if (slot < kIndexEntries) job.BlockIndex[slot] = file_offset;
}

platform::Code WriteHeaderArea(platform::File& file, const PackJob& job, std::int32_t book_size) {
  const std::size_t count = std::min<std::size_t>(IndexCount(book_size), kIndexEntries);
  std::array<std::uint8_t, 4 + 2 + 4 * kIndexEntries> area{};
  platform::StoreLe32(area, static_cast<std::uint32_t>(book_size));
  platform::StoreLe16(std::span(area).subspan(4), BlockSize);
  for (std::size_t k = 0; k < count; ++k) {
    platform::StoreLe32(std::span(area).subspan(6 + 4 * k),
                        static_cast<std::uint32_t>(job.BlockIndex[k]));
  }
  // Three writes, as the fields are: a disk that fills part way fails at the
  // same field whatever the layer below makes of one write.
  const std::span<const std::uint8_t> bytes(area);
  platform::Code code = WriteChecked(file, bytes.first(4));
  if (code == platform::kOk) code = WriteChecked(file, bytes.subspan(4, 2));
  if (code == platform::kOk) code = WriteChecked(file, bytes.subspan(6, 4 * count));
  return code;
}

namespace {

// The trial with its memory checks as the serial loop makes them; `coded`,
// when given, is the pool's outcome for this block, taken in place of coding
// it again.
platform::Code TryLzHuffmanWith(std::span<std::uint8_t> buffer, std::uint16_t& length,
                                std::uint8_t& method, const LzOutcome* coded) {
  if (platform::LargestFreeBlock() < kLzHuffmanMemory) return platform::kNotEnoughMemory;
  // The pool's outcome needs the areas' budget, for the same refusals, but
  // not their bytes.
  const auto take = coded != nullptr ? platform::ReserveBudget : platform::AllocateZeroed;
  platform::MemoryBlock work_area = take(compress::WorkAreaSize());
  platform::MemoryBlock token_area = take(kTokenAreaSize);
  platform::MemoryBlock coded_area = take(kTokenAreaSize);
  if (work_area.empty() || token_area.empty() || coded_area.empty()) {
    return platform::kNotEnoughMemory;
  }
  if (coded != nullptr) {
    if (!coded->won) return platform::kOk;
    std::copy_n(coded->payload.begin(), coded->length, buffer.begin());
    method = kMethodLzHuffman;
    length = coded->length;
    return platform::kOk;
  }
  std::uint16_t coded_count = 0;
  if (!CodeLzHuffman(buffer.first(length), work_area.span(), token_area.span(),
                     coded_area.span(), coded_count)) {
    return platform::kOk;
  }
  std::copy_n(coded_area.data(), coded_count, buffer.begin());
  method = kMethodLzHuffman;
  length = coded_count;
  return platform::kOk;
}

}  // namespace

platform::Code TryLzHuffman(std::span<std::uint8_t> buffer, std::uint16_t& length,
                            std::uint8_t& method) {
  return TryLzHuffmanWith(buffer, length, method, nullptr);
}

platform::Code TryRunLength(std::span<std::uint8_t> buffer, std::uint16_t& length,
                            std::uint8_t& method) {
  if (platform::LargestFreeBlock() < BufferSize) return platform::kNotEnoughMemory;
  platform::MemoryBlock output = platform::AllocateZeroed(BufferSize);
  if (output.empty()) return platform::kNotEnoughMemory;

  compress::RunLengthState run_length;
  compress::ResetRunLength(run_length);
  std::uint16_t input_count = length;
  std::uint16_t output_count = BufferSize;
  if (!compress::PackRunLength(run_length, buffer.first(length), input_count, output.span(),
                               output_count, true)) {
    return platform::kOk;
  }
  if (output_count >= BlockSize) return platform::kOk;
  // The block's first byte stays in front; the packed bytes follow it.
  std::copy_n(output.data(), output_count, buffer.begin() + 1);
  method = kMethodRunLength;
  length = static_cast<std::uint16_t>(output_count + 1);
  return platform::kOk;
}

PackStatus WriteBlockRecord(PackJob& job, platform::File& file, std::span<std::uint8_t> buffer,
                            std::uint16_t& length) {
  return WriteRecord(job, file, buffer, length, nullptr);
}

namespace {

PackStatus WriteRecord(PackJob& job, platform::File& file, std::span<std::uint8_t> buffer,
                       std::uint16_t& length, const LzOutcome* coded) {
  const std::uint16_t block_length = length;
  std::uint8_t method = kMethodStored;
  platform::Code code = TryLzHuffmanWith(buffer, length, method, coded);
  if (code == platform::kOk && method == kMethodStored && block_length > 0) {
    code = TryRunLength(buffer, length, method);
  }
  if (code != platform::kOk) return Cancelled(code);

  std::int32_t position = 0;
  code = platform::Position(file, position);
  if (code != platform::kOk) return {PackEnd::kAbnormal, code};
  SetIndexEntry(job, job.PackedSoFar, position);
  job.PackedSoFar += block_length;

  code = WriteChecked(file, std::span<const std::uint8_t>(&method, 1));
  if (code == platform::kOk) code = WriteChecked(file, platform::Le16Bytes(length));
  if (code == platform::kOk) code = WriteChecked(file, buffer.first(length));
  if (code != platform::kOk) return Cancelled(code);
  const std::int32_t end = position + kRecordHeaderSize + length;
  if (end - job.WrittenBack >= kWriteBackStep) {
    platform::StartWriteBack(file, job.WrittenBack, end);
    job.WrittenBack = end;
  }
  return {};
}

}  // namespace

}  // namespace packer
