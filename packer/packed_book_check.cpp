// packed_book_check.cpp - the checks of a packed book, in file order.
//
// The header must be the fixed 19 bytes; the header area gives the book
// size (0 to the largest the index can describe) and the block size, which
// must be BlockSize. From the book size follow the number of index entries,
// the number of blocks and each block's length, so every record can be
// checked against them: it must begin where the one before it ended and
// where its index entry says, carry a known method and a length within the
// file, and decode to exactly its block's length. The file must end right
// after the last record.
#include "packer/packed_book_check.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "compress/engine.h"
#include "packer/packed_layout.h"
#include "platform/little_endian.h"

namespace packer {
namespace {

std::string Number(long long value) { return std::to_string(value); }

bool Fail(CheckResult& result, std::string fault) {
  result.fault = std::move(fault);
  return false;
}

bool CheckHeaderArea(std::span<const std::uint8_t> packed, CheckResult& result) {
  if (packed.size() < kPackedHeaderSize) {
    return Fail(result, "file of " + Number(static_cast<long long>(packed.size())) +
                            " bytes is shorter than the 19-byte header");
  }
  if (!std::equal(PackedHeader.begin(), PackedHeader.end(), packed.begin())) {
    return Fail(result, "not a packed book: the header is not \"VBK packed file\" and its marks");
  }
  if (packed.size() < static_cast<std::size_t>(kIndexOffset)) {
    return Fail(result, "file ends inside the header area");
  }
  const auto book_size =
      static_cast<std::int32_t>(platform::LoadLe32(packed.subspan(kHeaderAreaOffset, 4)));
  const std::uint32_t block_size = platform::LoadLe16(packed.subspan(kHeaderAreaOffset + 4, 2));
  if (block_size != BlockSize) {
    return Fail(result, "block size " + Number(block_size) + " where " + Number(BlockSize) +
                            " is expected");
  }
  if (book_size < 0 || book_size > kLargestBookSize) {
    return Fail(result, "book size " + Number(book_size) + " is outside 0 to " +
                            Number(kLargestBookSize));
  }
  result.book_size = book_size;
  if (packed.size() < static_cast<std::size_t>(FirstRecordOffset(book_size))) {
    return Fail(result, "file ends inside the block index of " +
                            Number(IndexCount(book_size)) + " entries");
  }
  return true;
}

std::int32_t IndexEntry(std::span<const std::uint8_t> packed, std::size_t k) {
  return static_cast<std::int32_t>(platform::LoadLe32(packed.subspan(kIndexOffset + 4 * k, 4)));
}

compress::DecodeResult Decode(std::uint8_t method, std::span<const std::uint8_t> payload,
                              std::span<std::uint8_t> output) {
  switch (method) {
    case kMethodStored: return compress::DecodeStored(payload, output);
    case kMethodRunLength: return compress::DecodeRunLength(payload, output);
    default: return compress::DecodeLzHuffman(payload, output);
  }
}

// The text in front of every fault of a record; built only for a fault.
std::string BlockAt(std::size_t number, std::size_t offset) {
  return "block " + Number(static_cast<long long>(number)) + " at offset " +
         Number(static_cast<long long>(offset)) + ": ";
}

// Reads the record of block `number` at `offset` and decodes it straight
// onto the end of the book; on success `offset` is where the next record
// begins. On a fault the book keeps only the blocks before this one.
bool CheckRecord(std::span<const std::uint8_t> packed, std::size_t number, std::size_t& offset,
                 std::uint16_t book_length, CheckResult& result) {
  const std::int32_t entry = IndexEntry(packed, number);
  if (entry != static_cast<std::int32_t>(offset)) {
    return Fail(result, BlockAt(number, offset) + "the index gives offset " + Number(entry) +
                            " for this record");
  }
  if (packed.size() - offset < static_cast<std::size_t>(kRecordHeaderSize)) {
    return Fail(result, BlockAt(number, offset) + "file ends inside the record's method and length");
  }
  const std::uint8_t method = packed[offset];
  const std::uint16_t length = platform::LoadLe16(packed.subspan(offset + 1, 2));
  if (method != kMethodStored && method != kMethodRunLength && method != kMethodLzHuffman) {
    return Fail(result, BlockAt(number, offset) + "unknown method " + Number(method));
  }
  if (length > BlockSize) {
    return Fail(result, BlockAt(number, offset) + "payload length " + Number(length) +
                            " is above " + Number(BlockSize));
  }
  const std::size_t payload_offset = offset + kRecordHeaderSize;
  if (packed.size() - payload_offset < length) {
    return Fail(result, BlockAt(number, offset) + "payload of " + Number(length) +
                            " bytes runs past the end of the file");
  }
  // The room was reserved for the whole book: growing into it only clears
  // the block's bytes, which the decoder then writes.
  std::vector<std::uint8_t>& book = result.book;
  const std::size_t start = book.size();
  book.resize(start + book_length);
  const compress::DecodeResult decoded =
      Decode(method, packed.subspan(payload_offset, length), std::span(book).subspan(start));
  if (decoded.status != compress::DecodeStatus::kOk) {
    book.resize(start);
    return Fail(result, BlockAt(number, offset) + MethodName(method) + " payload does not decode: " +
                            compress::DecodeStatusText(decoded.status));
  }
  if (decoded.produced != book_length) {
    book.resize(start);
    return Fail(result, BlockAt(number, offset) + "decodes to " +
                            Number(static_cast<long long>(decoded.produced)) +
                            " bytes where the block holds " + Number(book_length));
  }
  result.blocks.push_back({number, static_cast<std::int32_t>(offset), method, length, book_length});
  offset = payload_offset + length;
  return true;
}

bool CheckRecords(std::span<const std::uint8_t> packed, CheckResult& result) {
  const std::int32_t book_size = result.book_size;
  const std::size_t blocks =
      book_size == 0 ? 1 : static_cast<std::size_t>((book_size + BlockSize - 1) / BlockSize);
  std::size_t offset = static_cast<std::size_t>(FirstRecordOffset(book_size));
  result.blocks.reserve(blocks);
  result.book.reserve(static_cast<std::size_t>(book_size));
  for (std::size_t k = 0; k < blocks; ++k) {
    const std::int32_t left = book_size - static_cast<std::int32_t>(k) * BlockSize;
    const auto book_length = static_cast<std::uint16_t>(std::min<std::int32_t>(left, BlockSize));
    if (!CheckRecord(packed, k, offset, book_length, result)) return false;
  }
  const std::size_t entries = IndexCount(book_size);
  if (entries > blocks && IndexEntry(packed, entries - 1) != 0) {
    return Fail(result, "the last index entry, which no block uses, is " +
                            Number(IndexEntry(packed, entries - 1)) + " and not 0");
  }
  if (offset != packed.size()) {
    return Fail(result, Number(static_cast<long long>(packed.size() - offset)) +
                            " bytes follow the last record at offset " +
                            Number(static_cast<long long>(offset)));
  }
  return true;
}

}  // namespace

const char* MethodName(std::uint8_t method) {
  switch (method) {
    case kMethodStored: return "stored";
    case kMethodRunLength: return "run-length";
    case kMethodLzHuffman: return "LZ-Huffman";
    default: return "unknown";
  }
}

CheckResult CheckPackedBook(std::span<const std::uint8_t> packed) {
  CheckResult result;
  result.sound = CheckHeaderArea(packed, result) && CheckRecords(packed, result);
  return result;
}

std::size_t FirstDifference(std::span<const std::uint8_t> decoded,
                            std::span<const std::uint8_t> original) {
  // memcmp finds that pieces differ; only the piece that does is searched.
  constexpr std::size_t kPiece = 4096;
  const std::size_t common = std::min(decoded.size(), original.size());
  for (std::size_t at = 0; at < common; at += kPiece) {
    const std::size_t n = std::min(kPiece, common - at);
    if (std::memcmp(decoded.data() + at, original.data() + at, n) == 0) continue;
    const auto d = decoded.begin() + static_cast<std::ptrdiff_t>(at);
    return at + static_cast<std::size_t>(
                    std::mismatch(d, d + static_cast<std::ptrdiff_t>(n),
                                  original.begin() + static_cast<std::ptrdiff_t>(at))
                        .first -
                    d);
  }
  return common;
}

std::string DifferenceText(std::size_t decoded_size, std::size_t original_size,
                           std::size_t first_difference) {
  const auto at = static_cast<long long>(first_difference);
  if (first_difference < std::min(decoded_size, original_size)) {
    return "the books differ first at offset " + Number(at) + " (block " +
           Number(at / BlockSize) + ")";
  }
  if (decoded_size == original_size) return {};
  return "the packed book holds " + Number(static_cast<long long>(decoded_size)) +
         " bytes, the book " + Number(static_cast<long long>(original_size)) +
         "; they agree up to offset " + Number(at);
}

std::string CompareWithBook(std::span<const std::uint8_t> decoded,
                            std::span<const std::uint8_t> original) {
  return DifferenceText(decoded.size(), original.size(), FirstDifference(decoded, original));
}

}  // namespace packer
