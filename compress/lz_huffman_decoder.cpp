// lz_huffman_decoder.cpp - reading LZ-Huffman payloads back into blocks.
//
// The tree is read and checked as lz_huffman_reader.h reads it; the codes
// then go through a loop of its own. Wherever 8 payload bytes are left, one
// 64-bit load holds a whole token: a code found in the first 10 bits, a
// distance prefix of up to 8 bits and up to 7 low distance bits, 25 bits in
// all, so none of the checks for a payload ending inside a code can fail
// there; what is left of the load serves the next tokens until less than
// a whole token is left. Everywhere else (the last bytes, codes longer than 10 bits) each
// part is read as the reader reads it. Either way every status, every count
// and every byte written is that of the reader's walk.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "compress/engine.h"
#include "compress/format.h"
#include "compress/lz_huffman_reader.h"

namespace compress {
namespace {

using format::kCodedLimit;
using format::kCodedStart;
using format::kEndSymbol;
using format::kFirstExtraStep;
using format::kMatchSymbolBase;
using format::kMostExtraBits;
using format::kPayloadHeaderSize;
using format::kSpace;
using lz_reader::BitReader;
using lz_reader::CodeTree;
using lz_reader::DistanceFits;
using lz_reader::kLeafEntry;
using lz_reader::kPrefixTable;
using lz_reader::kTableMask;

// The most bits a token takes when the table gives its code: the code, a
// distance prefix of up to 8 bits and the low distance bits. It fits in the
// 57 bits one load holds.
constexpr unsigned kLongestToken = lz_reader::kTableBits + 8 + kMostExtraBits;
static_assert(kLongestToken <= 57);

// Copies a match of `length` bytes from `distance` back as a copy of one
// byte at a time would: a match may overlap what it writes, and may reach
// into the spaces in front of the block. Nothing is written outside the
// match's own bytes.
void CopyMatch(std::uint8_t* block, std::size_t pos, unsigned length, unsigned distance) {
  std::uint8_t* to = block + pos;
  if (pos < distance) {
    for (unsigned k = 0; k < length; ++k, ++pos) {
      block[pos] = pos >= distance ? block[pos - distance] : kSpace;
    }
    return;
  }
  const std::uint8_t* from = to - distance;
  // A piece of w bytes at k reads from k - distance on: with distance >= w
  // those bytes are in place before the piece is written. The last piece
  // may overlap the one before it, and writes the same bytes again there.
  const auto pieces = [&](auto width) {
    constexpr unsigned w = decltype(width)::value;
    unsigned k = 0;
    for (; k + w <= length; k += w) std::memcpy(to + k, from + k, w);
    if (k < length) std::memcpy(to + length - w, from + length - w, w);
  };
  if (distance >= 8 && length >= 8) {
    pieces(std::integral_constant<unsigned, 8>{});
  } else if (distance >= 4 && length >= 4) {
    pieces(std::integral_constant<unsigned, 4>{});
  } else if (distance == 1) {
    std::memset(to, *from, length);
  } else {
    for (unsigned k = 0; k < length; ++k) to[k] = from[k];
  }
}

// A match of up to kShortCopy bytes from at least as far back, with as
// many bytes of room from its start, on a little-endian machine: the bytes
// come in two 8-byte pieces, and each piece goes out merged with the bytes
// already there past the match, so that those keep their values, whatever
// the length and without a branch on it.
inline constexpr unsigned kShortCopy = 16;
inline constexpr std::array<std::uint64_t, 9> kLowBytes = [] {
  std::array<std::uint64_t, 9> t{};
  for (unsigned n = 1; n <= 8; ++n) t[n] = ~std::uint64_t{0} >> (64 - 8 * n);
  return t;
}();

void CopyShortMatch(std::uint8_t* to, unsigned length, unsigned distance) {
  const std::uint8_t* from = to - distance;
  std::uint64_t source[2];
  std::uint64_t target[2];
  std::memcpy(source, from, 16);
  std::memcpy(target, to, 16);
  const unsigned first = std::min(length, 8u);
  const std::uint64_t keep0 = kLowBytes[first];
  const std::uint64_t keep1 = kLowBytes[length - first];
  target[0] = (source[0] & keep0) | (target[0] & ~keep0);
  target[1] = (source[1] & keep1) | (target[1] & ~keep1);
  std::memcpy(to, target, 16);
}

}  // namespace

DecodeResult DecodeLzHuffman(std::span<const std::uint8_t> payload,
                             std::span<std::uint8_t> output) {
  // Only the end symbol: its code has no bits.
  if (payload.empty()) return {DecodeStatus::kOk, 0};
  BitReader bits{payload.subspan(std::min<std::size_t>(kPayloadHeaderSize, payload.size()))};
  CodeTree tree;
  if (const DecodeStatus s = lz_reader::ReadTree(payload, bits, tree); s != DecodeStatus::kOk) {
    return {s, 0};
  }
  lz_reader::SymbolTable table;
  lz_reader::BuildSymbolTable(tree, table);

  std::uint8_t* const block = output.data();
  const std::size_t room = output.size();
  const std::uint8_t* const data = bits.data.data();
  const std::size_t size = bits.data.size();
  std::size_t pos = 0;
  unsigned coded_so_far = kCodedStart;
  // The number of low distance bits sent as they are: the smallest k with
  // 64 << k above the number of bytes coded so far, counting the 60 preset
  // spaces, which stops growing short of 8192. It never falls.
  unsigned extra = 0;
  // Where `extra` next grows: 64 << extra, or never once it is at its most.
  unsigned next_step = kFirstExtraStep;
  const auto GrowExtra = [&] {
    while (extra < kMostExtraBits && (kFirstExtraStep << extra) <= coded_so_far) ++extra;
    next_step = extra < kMostExtraBits ? kFirstExtraStep << extra : kCodedLimit;
  };
  // The payload from bits.bit on, `avail` bits of it; filled afresh
  // whenever it holds less than a whole token.
  std::uint64_t window = 0;
  unsigned avail = 0;
  for (;;) {
    unsigned symbol = 0;
    unsigned u = 0;
    unsigned low = 0;
    if (avail < kLongestToken) {
      const std::size_t at = bits.bit >> 3;
      avail = 0;
      if (std::endian::native == std::endian::little && at + 8 <= size) {
        std::memcpy(&window, data + at, 8);
        window >>= bits.bit & 7;
        avail = 64 - static_cast<unsigned>(bits.bit & 7);
      }
    }
    const std::uint32_t e = avail >= kLongestToken ? table.entry[window & kTableMask] : 0;
    if ((e & kLeafEntry) != 0) {
      const unsigned code_length = e & 0xFF;
      bits.bit += code_length;
      window >>= code_length;
      avail -= code_length;
      symbol = e >> 16;
      if (symbol < kEndSymbol) {
        if (pos == room) return {DecodeStatus::kOutputOverflow, pos};
        block[pos++] = static_cast<std::uint8_t>(symbol);
        if (coded_so_far + 1 < kCodedLimit) ++coded_so_far;
        continue;
      }
      if (symbol == kEndSymbol) break;
      // At least 47 bits are left in the window: the prefix and low bits
      // cannot run past the payload.
      const lz_reader::PrefixEntry p = kPrefixTable[window & 0xFF];
      if (p.length == 0) return {DecodeStatus::kBadCode, pos};
      bits.bit += p.length;
      window >>= p.length;
      avail -= p.length;
      u = p.u;
      if (coded_so_far >= next_step) GrowExtra();
      low = static_cast<unsigned>(window & ((1u << extra) - 1));
      bits.bit += extra;
      window >>= extra;
      avail -= extra;
    } else {
      avail = 0;  // read from `bits` itself; the window is filled afresh
      if (const DecodeStatus s = lz_reader::ReadSymbol(tree, table, bits, symbol); s != DecodeStatus::kOk) {
        return {s, pos};
      }
      if (symbol == kEndSymbol) break;
      if (symbol < kEndSymbol) {
        if (pos == room) return {DecodeStatus::kOutputOverflow, pos};
        block[pos++] = static_cast<std::uint8_t>(symbol);
        if (coded_so_far + 1 < kCodedLimit) ++coded_so_far;
        continue;
      }
      if (const DecodeStatus s = lz_reader::ReadDistancePrefix(bits, u); s != DecodeStatus::kOk) {
        return {s, pos};
      }
      if (coded_so_far >= next_step) GrowExtra();
      if (!bits.Read(extra, low)) return {DecodeStatus::kTruncated, pos};
    }
    const unsigned length = symbol - kMatchSymbolBase;
    const unsigned distance = ((u << extra) | low) + 1;
    if (!DistanceFits(distance, pos)) return {DecodeStatus::kBadDistance, pos};
    if (room - pos < length) return {DecodeStatus::kOutputOverflow, pos};
    if (std::endian::native == std::endian::little && length <= kShortCopy &&
        distance >= kShortCopy && pos >= distance && room - pos >= kShortCopy) {
      CopyShortMatch(block + pos, length, distance);
    } else {
      CopyMatch(block, pos, length, distance);
    }
    pos += length;
    if (coded_so_far + length < kCodedLimit) coded_so_far += length;
  }

  // Zero bits up to the end of the byte, and nothing after it.
  const std::size_t used = (bits.bit + 7) / 8;
  unsigned padding = 0;
  if (!bits.Read(static_cast<unsigned>(used * 8 - bits.bit), padding)) {
    return {DecodeStatus::kTruncated, pos};
  }
  if (padding != 0) return {DecodeStatus::kBadCode, pos};
  if (used != size) return {DecodeStatus::kTrailingBytes, pos};
  return {DecodeStatus::kOk, pos};
}

}  // namespace compress
