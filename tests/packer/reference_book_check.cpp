// reference_book_check.cpp - the straightforward checker of packed books,
// kept as the reference for packer::CheckPackedBook, packer::CompareWithBook
// and packer::CheckPackedFile: a temporary block per record copied onto the
// end of the book, the book read whole and compared byte by byte.
#include "tests/packer/reference_book_check.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "compress/engine.h"
#include "packer/error_table.h"
#include "packer/packed_layout.h"
#include "packer/vbkcheck.h"
#include "platform/files.h"
#include "platform/little_endian.h"

namespace reference {

using namespace packer;

namespace {

// Walks a packed book held in memory and rebuilds the book inside it: the header area first, then
// one record per block, each of which must begin where the one before it ended. The first fault
// stops the walk; its text goes into the one CheckResult that the steps share, beside the blocks
// and book bytes gathered until then. The record walk relies on the book size and the index bounds
// settled by the header step, so their order is fixed. Around this, CheckPackedFile adds file
// reading, a listing, an optional comparison with a book, and the exit code.
std::string Number(long long value) { return std::to_string(value); }

std::string BlockAt(std::size_t number, std::size_t offset) {
  return "block " + Number(static_cast<long long>(number)) + " at offset " +
         Number(static_cast<long long>(offset)) + ": ";
}

// Gives false in every case, so that a check can record its fault and leave in one return
// statement.
bool Fail(CheckResult& result, std::string fault) {
  result.fault = std::move(fault);
  return false;
}

// The size tests are staged: each one comes before the reads it covers, because subspan past the
// end of a span is undefined.
bool CheckHeaderArea(std::span<const std::uint8_t> packed, CheckResult& result) {
  if (packed.size() < kPackedHeaderSize) {
    return Fail(result, "file of " + Number(static_cast<long long>(packed.size())) +
                            " bytes is shorter than the 19-byte header");
  }
  // Needs the size test above: std::equal takes its length from PackedHeader and never looks at
  // the end of `packed`.
  if (!std::equal(PackedHeader.begin(), PackedHeader.end(), packed.begin())) {
    return Fail(result, "not a packed book: the header is not \"VBK packed file\" and its marks");
  }
  if (packed.size() < static_cast<std::size_t>(kIndexOffset)) {
    return Fail(result, "file ends inside the header area");
  }
  // The stored size is loaded unsigned and made signed, so a value with its top bit set turns
  // negative and is refused by the range test below.
  const auto book_size =
      static_cast<std::int32_t>(platform::LoadLe32(packed.subspan(kHeaderAreaOffset, 4)));
  const std::uint32_t block_size = platform::LoadLe16(packed.subspan(kHeaderAreaOffset + 4, 2));
  if (block_size != BlockSize) {
    return Fail(result, "block size " + Number(block_size) + " where " + Number(BlockSize) +
                            " is expected");
  }
  // Comes before FirstRecordOffset and IndexCount, which are worked out from this size.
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

// Does no bounds check itself: `k` must be below the index count, and CheckHeaderArea must have
// passed. Entry 3, for instance, is the four bytes starting 12 past kIndexOffset.
std::int32_t IndexEntry(std::span<const std::uint8_t> packed, std::size_t k) {
  return static_cast<std::int32_t>(platform::LoadLe32(packed.subspan(kIndexOffset + 4 * k, 4)));
}

// The default branch takes LZ-Huffman without a test, because CheckRecord has already turned away
// method bytes other than the three known ones.
compress::DecodeResult Decode(std::uint8_t method, std::span<const std::uint8_t> payload,
                              std::span<std::uint8_t> output) {
  switch (method) {
    case kMethodStored: return compress::DecodeStored(payload, output);
    case kMethodRunLength: return compress::DecodeRunLength(payload, output);
    default: return compress::DecodeLzHuffman(payload, output);
  }
}

// Reads the record of block `number` at `offset`; on success `offset` is
// where the next record begins.
bool CheckRecord(std::span<const std::uint8_t> packed, std::size_t number, std::size_t& offset,
                 std::uint16_t book_length, CheckResult& result) {
  // Built while `offset` still points at the record's start, so each fault text below names that
  // place.
  const std::string where = BlockAt(number, offset);
  const std::int32_t entry = IndexEntry(packed, number);
  // The offset reached by walking the records decides, and the index has to agree with it; a gap
  // or an overlap between records therefore shows up here.
  if (entry != static_cast<std::int32_t>(offset)) {
    return Fail(result, where + "the index gives offset " + Number(entry) +
                            " for this record");
  }
  // The unsigned subtraction cannot wrap: CheckHeaderArea vouches for the first offset, and the
  // payload test below keeps each later one within the file.
  if (packed.size() - offset < static_cast<std::size_t>(kRecordHeaderSize)) {
    return Fail(result, where + "file ends inside the record's method and length");
  }
  const std::uint8_t method = packed[offset];
  const std::uint16_t length = platform::LoadLe16(packed.subspan(offset + 1, 2));
  if (method != kMethodStored && method != kMethodRunLength && method != kMethodLzHuffman) {
    return Fail(result, where + "unknown method " + Number(method));
  }
  if (length > BlockSize) {
    return Fail(result, where + "payload length " + Number(length) + " is above " +
                            Number(BlockSize));
  }
  const std::size_t payload_offset = offset + kRecordHeaderSize;
  if (packed.size() - payload_offset < length) {
    return Fail(result, where + "payload of " + Number(length) + " bytes runs past the end of the file");
  }
  // The decoder is given only the first `book_length` bytes as room. A payload that yields fewer
  // can still decode without an error, which is why `produced` is compared as well.
  std::array<std::uint8_t, BlockSize> block{};
  const compress::DecodeResult decoded =
      Decode(method, packed.subspan(payload_offset, length), std::span(block).first(book_length));
  if (decoded.status != compress::DecodeStatus::kOk) {
    return Fail(result, where + MethodName(method) + " payload does not decode: " +
                            compress::DecodeStatusText(decoded.status));
  }
  if (decoded.produced != book_length) {
    return Fail(result, where + "decodes to " + Number(static_cast<long long>(decoded.produced)) +
                            " bytes where the block holds " + Number(book_length));
  }
  // Reached only once the record has passed in full, so `book` and `blocks` hold nothing from a
  // faulty record.
  result.book.insert(result.book.end(), block.begin(), block.begin() + book_length);
  result.blocks.push_back({number, static_cast<std::int32_t>(offset), method, length, book_length});
  offset = payload_offset + length;
  return true;
}

bool CheckRecords(std::span<const std::uint8_t> packed, CheckResult& result) {
  const std::int32_t book_size = result.book_size;
  // Rounds up, and gives an empty book one block of length 0. With a BlockSize of 6124, a book of
  // 10000 bytes has 16123 / 6124 = 2 blocks, holding 6124 and 3876 bytes.
  const std::size_t blocks =
      book_size == 0 ? 1 : static_cast<std::size_t>((book_size + BlockSize - 1) / BlockSize);
  std::size_t offset = static_cast<std::size_t>(FirstRecordOffset(book_size));
  for (std::size_t k = 0; k < blocks; ++k) {
    const std::int32_t left = book_size - static_cast<std::int32_t>(k) * BlockSize;
    const auto book_length = static_cast<std::uint16_t>(std::min<std::int32_t>(left, BlockSize));
    if (!CheckRecord(packed, k, offset, book_length, result)) return false;
  }
  // The loop above reads only the entries that belong to blocks, so a spare entry at the end of
  // the index needs this test of its own.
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

CheckResult CheckPackedBook(std::span<const std::uint8_t> packed) {
  CheckResult result;
  // The && keeps CheckRecords from running on a header area that failed, where `book_size` and the
  // index cannot be relied on.
  result.sound = CheckHeaderArea(packed, result) && CheckRecords(packed, result);
  return result;
}

std::string CompareWithBook(std::span<const std::uint8_t> decoded,
                            std::span<const std::uint8_t> original) {
  // With both ends given, mismatch stops at the end of the shorter book. For "abc" against "abcd",
  // `d` is at its end, `o` is at the "d", and `at` is 3.
  const auto [d, o] = std::mismatch(decoded.begin(), decoded.end(), original.begin(), original.end());
  if (d == decoded.end() && o == original.end()) return {};
  const auto at = static_cast<long long>(d - decoded.begin());
  // The length message is for a book that is the beginning of the other one. Books of unequal
  // length that differ earlier get the offset of that difference instead.
  if (decoded.size() != original.size() && (d == decoded.end() || o == original.end())) {
    return "the packed book holds " + Number(static_cast<long long>(decoded.size())) +
           " bytes, the book " + Number(static_cast<long long>(original.size())) +
           "; they agree up to offset " + Number(at);
  }
  return "the books differ first at offset " + Number(at) + " (block " + Number(at / BlockSize) +
         ")";
}


namespace {

// Reads the whole of `name`, when it holds at most `largest` bytes; prints
// why not and gives false when it cannot.
bool ReadWholeFile(const char* name, std::int32_t largest, std::vector<std::uint8_t>& bytes,
                   std::FILE* out) {
  // `code` carries the first failure along: each later step runs only while it is still kOk, and
  // the message at the end reports it.
  platform::File file;
  platform::Code code = platform::Open(file, name, platform::OpenMode::kReadOnly);
  std::int32_t size = 0;
  if (code == platform::kOk) code = platform::Size(file, size);
  // Tested before the buffer is sized, so an oversized file costs no memory. This branch leaves
  // early and so closes the file itself.
  if (code == platform::kOk && (size < 0 || size > largest)) {
    (void)platform::Close(file);
    std::fprintf(out, "vbkcheck: %s: %d bytes, more than %d\n", name, size, largest);
    return false;
  }
  if (code == platform::kOk) {
    bytes.assign(static_cast<std::size_t>(size), 0);
    code = platform::ReadAll(file, bytes);
  }
  (void)platform::Close(file);
  if (code == platform::kOk) return true;
  const std::string text(ErrorMessage(code));
  std::fprintf(out, "vbkcheck: %s: cannot read it: dos error %d, %s\n", name, code, text.c_str());
  return false;
}

void PrintBlocks(const CheckResult& result, std::FILE* out) {
  for (const BlockSummary& block : result.blocks) {
    std::fprintf(out, "block %zu: offset %d, method %u (%s), %u bytes stored, %u book bytes\n",
                 block.number, block.offset, static_cast<unsigned>(block.method),
                 MethodName(block.method), static_cast<unsigned>(block.stored_length),
                 static_cast<unsigned>(block.book_length));
  }
}

void PrintSummary(const char* name, const CheckResult& result, std::size_t packed_size,
                  std::FILE* out) {
  std::fprintf(out, "%s: %zu block%s, %d book bytes in %zu packed bytes", name,
               result.blocks.size(), result.blocks.size() == 1 ? "" : "s", result.book_size,
               packed_size);
  // An empty book has no percentage; the test avoids dividing by zero. 5000 packed bytes for a
  // book of 10000 print as 50.0%.
  if (result.book_size > 0) {
    std::fprintf(out, ", %.1f%% of the book",
                 100.0 * static_cast<double>(packed_size) / static_cast<double>(result.book_size));
  }
  std::fprintf(out, "\n");
}

}  // namespace

int CheckPackedFile(const char* packed_name, const char* book_name, std::FILE* out) {
  std::vector<std::uint8_t> packed;
  if (!ReadWholeFile(packed_name, kLargestPackedBook, packed, out)) return kCheckFaulty;

  const CheckResult result = CheckPackedBook(packed);
  // Printed before the verdict, so a faulty book still lists the blocks that passed ahead of the
  // fault.
  PrintBlocks(result, out);
  if (!result.sound) {
    std::fprintf(out, "vbkcheck: %s: %s\n", packed_name, result.fault.c_str());
    return kCheckFaulty;
  }
  PrintSummary(packed_name, result, packed.size(), out);

  // Without a book to compare with, a sound packed book is enough for success.
  if (book_name == nullptr) {
    std::fprintf(out, "%s: sound\n", packed_name);
    return kCheckSound;
  }
  std::vector<std::uint8_t> book;
  // The limit is the largest value `size` can hold, so no book is refused as too long here; a
  // wrong length is left for CompareWithBook to report.
  if (!ReadWholeFile(book_name, std::numeric_limits<std::int32_t>::max(), book, out)) {
    return kCheckFaulty;
  }
  const std::string difference = CompareWithBook(result.book, book);
  if (!difference.empty()) {
    std::fprintf(out, "vbkcheck: %s and %s: %s\n", packed_name, book_name, difference.c_str());
    return kCheckFaulty;
  }
  std::fprintf(out, "%s: sound, the same bytes as %s\n", packed_name, book_name);
  return kCheckSound;
}

}  // namespace reference
