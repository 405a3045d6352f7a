// block_writer.h - the packed book's layout and the writer of its records.
//
// A packed book is a 19-byte header, a header area (book size, block size
// and a block index of file offsets) and one record per block of BlockSize
// book bytes: a method byte, a 16-bit payload length and the payload.
// docs/packed-book-format.md describes it field by field; every number in
// the file is little-endian.
//
// Every write is checked. A failed read or write, a short write or a lack of
// memory for a trial ends the program through CancelOnError.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/files.h"

namespace packer {

// Book bytes per block, written into every packed book.
inline constexpr std::uint16_t BlockSize = 6124;
// The block buffer holds a block and then its payload; the run-length
// output area has the same size.
inline constexpr std::uint16_t BufferSize = 2 * BlockSize;

inline constexpr std::size_t kPackedHeaderSize = 19;
// The header: the magic text, an end-of-file mark and three fixed bytes.
inline constexpr std::array<std::uint8_t, kPackedHeaderSize> PackedHeader = {
    'V', 'B', 'K', ' ', 'p', 'a', 'c', 'k', 'e', 'd', ' ', 'f', 'i', 'l', 'e',
    0x1A, 0x15, 0x0C, 0x00};

// Where the header area begins: right behind the header.
inline constexpr std::int32_t kHeaderAreaOffset = kPackedHeaderSize;
// Book size (4 bytes) and block size (2 bytes) before the index entries.
inline constexpr std::int32_t kIndexOffset = kHeaderAreaOffset + 4 + 2;
inline constexpr std::size_t kIndexEntries = 256;
// The largest book the index can describe: one entry per block, 256 blocks.
inline constexpr std::int32_t kLargestBookSize = kIndexEntries * BlockSize - 1;
static_assert(kLargestBookSize == 1567743);

// Record methods.
inline constexpr std::uint8_t kMethodStored = 2;
inline constexpr std::uint8_t kMethodRunLength = 3;
inline constexpr std::uint8_t kMethodLzHuffman = 11;
// Method byte and payload length in front of every payload.
inline constexpr std::int32_t kRecordHeaderSize = 3;

// Sizes of the LZ-Huffman trial's token area and coded area.
inline constexpr std::uint16_t kTokenAreaSize = 2 * BufferSize;
static_assert(kTokenAreaSize == 4 * BlockSize);

// Entry k: the file offset of block k's record; 0 until it is written.
extern std::array<std::int32_t, kIndexEntries> BlockIndex;
// Book bytes handed to WriteBlockRecord so far: the book offset of the next
// block.
extern std::int32_t PackedSoFar;

// Zeroes the index and the count, before a packed book is begun.
void ResetBlockWriter();

// Nothing for 0. Otherwise a line end, "DOS error: " code ". Program
// cancelled.", a line end, and the program ends with the code.
void CancelOnError(platform::Code code);

// Reads up to `count` bytes at the file's position; fewer only at its end.
[[nodiscard]] std::uint16_t ReadBlock(platform::File& file, std::span<std::uint8_t> buffer,
                                      std::uint16_t count);
// Writes all of `bytes`; a short write cancels with 29.
void WriteChecked(platform::File& file, std::span<const std::uint8_t> bytes);
void WriteHeader(platform::File& file);

// Index entries a book of `book_size` bytes is given: one per BlockSize
// bytes begun, and one more when the size is a non-zero multiple of it.
[[nodiscard]] constexpr std::uint16_t IndexCount(std::int32_t book_size) {
  return static_cast<std::uint16_t>(book_size / BlockSize + 1);
}
[[nodiscard]] constexpr std::uint16_t IndexSlot(std::int32_t book_offset) {
  return static_cast<std::uint16_t>(book_offset / BlockSize);
}
// Where block 0's record begins.
[[nodiscard]] constexpr std::int32_t FirstRecordOffset(std::int32_t book_size) {
  return kIndexOffset + 4 * IndexCount(book_size);
}
void SetIndexEntry(std::int32_t book_offset, std::int32_t file_offset);

// Book size, block size and the first IndexCount(book_size) index entries,
// at the file's position.
void WriteHeaderArea(platform::File& file, std::int32_t book_size);

// Encodes the `length` bytes of block in `buffer` (BufferSize bytes) in
// place and writes its record at the file's position. On return `buffer`
// holds the payload and `length` its length.
void WriteBlockRecord(platform::File& file, std::span<std::uint8_t> buffer, std::uint16_t& length);

// The two trials. Each leaves `method` at kMethodStored and the buffer as it
// was when it does not win; when it wins, the buffer holds the payload and
// `length` its length.
void TryLzHuffman(std::span<std::uint8_t> buffer, std::uint16_t& length, std::uint8_t& method);
void TryRunLength(std::span<std::uint8_t> buffer, std::uint16_t& length, std::uint8_t& method);

}  // namespace packer
