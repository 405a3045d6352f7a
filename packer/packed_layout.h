// packed_layout.h - where everything lies in a packed book.
//
// A packed book is a 19-byte header, a header area (book size, block size
// and a block index of file offsets) and one record per block of BlockSize
// book bytes: a method byte, a 16-bit payload length and the payload.
// docs/packed-book-format.md describes it field by field; every number in
// the file is little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

// Index entries a book of `book_size` bytes is given: one per BlockSize
// bytes begun, and one more when the size is a non-zero multiple of it.
[[nodiscard]] constexpr std::uint16_t IndexCount(std::int32_t book_size) {
  return static_cast<std::uint16_t>(book_size / BlockSize + 1);
}
// The index entry of the block that begins at `book_offset`.
[[nodiscard]] constexpr std::uint16_t IndexSlot(std::int32_t book_offset) {
  return static_cast<std::uint16_t>(book_offset / BlockSize);
}
// Where block 0's record begins.
[[nodiscard]] constexpr std::int32_t FirstRecordOffset(std::int32_t book_size) {
  return kIndexOffset + 4 * IndexCount(book_size);
}

// The largest packed book the format describes: the largest book, every
// block stored.
inline constexpr std::int32_t kLargestPackedBook =
    FirstRecordOffset(kLargestBookSize) +
    static_cast<std::int32_t>(kIndexEntries) * (kRecordHeaderSize + BlockSize);
static_assert(kLargestPackedBook == 1569561);

}  // namespace packer
