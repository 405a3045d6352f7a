// lz_huffman_reader.h - the reading of LZ-Huffman payloads, shared by the
// decoder of blocks (lz_huffman_decoder.cpp) and the one of token streams
// (token_stream.cpp). Internal to the engine.
//
// Codes are read through a table of their first 10 bits, distance
// prefixes through one of 8 bits; every check and every status is that of a
// walk of one bit at a time.
//
// The reader works from the payload's description alone and keeps its own
// copy of the distance prefix code, so that a wrong table on either side
// shows up as a block that does not read back.
//
// Payload (docs/packed-book-format.md, "LZ-Huffman payload"): M (16 bits),
// the entry width W, M tree entries of W bits, then the symbol codes; bits
// are taken from each byte's least significant bit up. An empty payload is
// an empty block. The tree is checked before any code is read: every entry
// of the M positions is reached exactly once from the root, inner entries
// name an even position below M, and no symbol has two leaves. Every
// decoded match must reach only into the block so far and the 60 spaces in
// front of it, and the bits after the end symbol must be zero up to the end
// of its byte, which ends the payload.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "compress/engine.h"
#include "compress/format.h"
#include "platform/little_endian.h"

namespace compress::lz_reader {

using format::kCodedLimit;
using format::kCodedStart;
using format::kEndSymbol;
using format::kFarthestMatch;
using format::kLargestTree;
using format::kMatchSymbolBase;
using format::kMostExtraBits;
using format::kPayloadHeaderSize;
using format::kPresetSpaces;
using format::kSpace;
using format::kSymbolCount;

// The 64 distance prefix codes by rising u, as (length, value sent bit 0
// first).
struct PrefixCode {
  std::uint8_t length;
  std::uint8_t bits;
};
inline constexpr std::array<PrefixCode, format::kPrefixCount> kDistancePrefix = {{
    {3, 0x00}, {4, 0x02}, {4, 0x04}, {4, 0x0C}, {5, 0x01}, {5, 0x06}, {5, 0x0A}, {5, 0x0E},
    {5, 0x11}, {5, 0x16}, {5, 0x1A}, {5, 0x1E}, {6, 0x05}, {6, 0x09}, {6, 0x0D}, {6, 0x15},
    {6, 0x19}, {6, 0x1D}, {6, 0x25}, {6, 0x29}, {6, 0x2D}, {6, 0x35}, {6, 0x39}, {6, 0x3D},
    {7, 0x03}, {7, 0x07}, {7, 0x0B}, {7, 0x13}, {7, 0x17}, {7, 0x1B}, {7, 0x23}, {7, 0x27},
    {7, 0x2B}, {7, 0x33}, {7, 0x37}, {7, 0x3B}, {7, 0x43}, {7, 0x47}, {7, 0x4B}, {7, 0x53},
    {7, 0x57}, {7, 0x5B}, {7, 0x63}, {7, 0x67}, {7, 0x6B}, {7, 0x73}, {7, 0x77}, {7, 0x7B},
    {8, 0x0F}, {8, 0x1F}, {8, 0x2F}, {8, 0x3F}, {8, 0x4F}, {8, 0x5F}, {8, 0x6F}, {8, 0x7F},
    {8, 0x8F}, {8, 0x9F}, {8, 0xAF}, {8, 0xBF}, {8, 0xCF}, {8, 0xDF}, {8, 0xEF}, {8, 0xFF},
}};
static_assert(
    [] {
      for (unsigned u = 0; u < format::kPrefixCount; ++u) {
        if (kDistancePrefix[u].length != format::DistancePrefixLength(u)) return false;
      }
      return true;
    }(),
    "the prefix code lengths follow the steps of format.h");

struct BitReader {
  std::span<const std::uint8_t> data;
  std::size_t bit = 0;  // position of the next bit from the start of data

  [[nodiscard]] std::size_t BitsLeft() const { return data.size() * 8 - bit; }

  // The next 32 bits or fewer from `bit` on, low bit first; bits past the
  // end of the data read as zero. Never reads past the data.
  [[nodiscard]] std::uint32_t Peek() const {
    const std::size_t at = bit >> 3;
    std::uint64_t window = 0;
    if (std::endian::native == std::endian::little && at + 8 <= data.size()) {
      std::memcpy(&window, data.data() + at, 8);
    } else {
      const std::size_t end = std::min(data.size(), at + 8);
      for (std::size_t k = at; k < end; ++k) {
        window |= std::uint64_t{data[k]} << (8 * (k - at));
      }
    }
    return static_cast<std::uint32_t>(window >> (bit & 7));
  }

  [[nodiscard]] bool Read(unsigned count, unsigned& value) {
    if (count > BitsLeft()) return false;
    value = count == 0 ? 0 : Peek() & ((std::uint32_t{1} << count) - 1);
    bit += count;
    return true;
  }
};

// Writes the block itself.
struct BlockSink {
  std::span<std::uint8_t> out;
  std::size_t pos = 0;

  [[nodiscard]] bool Literal(std::uint8_t b) {
    if (pos == out.size()) return false;
    out[pos++] = b;
    return true;
  }
  // The distance has been checked against the history already.
  [[nodiscard]] bool Match(unsigned length, unsigned distance) {
    if (out.size() - pos < length) return false;
    std::uint8_t* to = out.data() + pos;
    if (pos >= distance && distance >= length) {
      std::memcpy(to, to - distance, length);  // no overlap
      pos += length;
      return true;
    }
    for (unsigned k = 0; k < length; ++k, ++pos) {
      out[pos] = pos >= distance ? out[pos - distance] : kSpace;
    }
    return true;
  }
  [[nodiscard]] bool End() { return true; }
};

// A match may reach into the block so far and the spaces in front of it.
inline bool DistanceFits(unsigned distance, std::size_t produced) {
  return distance >= 1 && distance <= kFarthestMatch && distance <= produced + kPresetSpaces;
}

struct CodeTree {
  std::array<std::uint16_t, kLargestTree> entry{};
  unsigned m = 0;
};

inline DecodeStatus ReadTree(std::span<const std::uint8_t> payload, BitReader& bits, CodeTree& tree) {
  if (payload.size() < kPayloadHeaderSize) return DecodeStatus::kTruncated;
  const unsigned m = platform::LoadLe16(payload);
  const unsigned width = payload[2];
  if (m < 2 || m > kLargestTree || m % 2 != 0) return DecodeStatus::kBadTree;
  if (width != static_cast<unsigned>(std::bit_width(m + kSymbolCount))) return DecodeStatus::kBadTree;
  tree.m = m;
  // Wherever 8 bytes are left, one load gives the next 57 bits or more:
  // five or more entries, none of which can run past the payload.
  const unsigned mask = (1u << width) - 1;
  for (unsigned p = 0; p < m;) {
    const std::size_t at = bits.bit >> 3;
    if (std::endian::native == std::endian::little && at + 8 <= bits.data.size()) {
      std::uint64_t window = 0;
      std::memcpy(&window, bits.data.data() + at, 8);
      window >>= bits.bit & 7;
      const unsigned n = std::min(m - p, 57 / width);
      for (unsigned k = 0; k < n; ++k, ++p, window >>= width) {
        const auto v = static_cast<unsigned>(window & mask);
        if (v >= m + kSymbolCount) return DecodeStatus::kBadTree;
        tree.entry[p] = static_cast<std::uint16_t>(v);
      }
      bits.bit += std::size_t{n} * width;
      continue;
    }
    unsigned v = 0;
    if (!bits.Read(width, v)) return DecodeStatus::kTruncated;
    if (v >= m + kSymbolCount) return DecodeStatus::kBadTree;
    tree.entry[p++] = static_cast<std::uint16_t>(v);
  }

  // Walk the tree from the root's two children; each position once.
  std::array<bool, kLargestTree> reached{};
  std::array<bool, kSymbolCount> has_leaf{};
  std::array<std::uint16_t, kLargestTree> stack{};
  unsigned depth = 0;
  stack[depth++] = static_cast<std::uint16_t>(m - 2);
  stack[depth++] = static_cast<std::uint16_t>(m - 1);
  unsigned seen = 0;
  while (depth > 0) {
    const unsigned p = stack[--depth];
    if (reached[p]) return DecodeStatus::kBadTree;
    reached[p] = true;
    ++seen;
    const unsigned v = tree.entry[p];
    if (v < m) {
      if (v % 2 != 0 || depth + 2 > stack.size()) return DecodeStatus::kBadTree;
      stack[depth++] = static_cast<std::uint16_t>(v);
      stack[depth++] = static_cast<std::uint16_t>(v + 1);
    } else {
      const unsigned symbol = v - m;
      if (has_leaf[symbol]) return DecodeStatus::kBadTree;
      has_leaf[symbol] = true;
    }
  }
  return seen == m ? DecodeStatus::kOk : DecodeStatus::kBadTree;
}

// The first kTableBits bits of every code, looked up at once, one word per
// entry: the bits the entry stands for (low byte), kLeafEntry when it gives
// a symbol, and the symbol or the inner node reached after all kTableBits
// bits (high half), from which the code goes on bit by bit. The tree must
// have passed ReadTree.
inline constexpr unsigned kTableBits = 10;
inline constexpr std::uint32_t kTableMask = (1u << kTableBits) - 1;
inline constexpr std::uint32_t kLeafEntry = 0x100;
struct SymbolTable {
  std::array<std::uint32_t, std::size_t{1} << kTableBits> entry;
};

inline void BuildSymbolTable(const CodeTree& tree, SymbolTable& table) {
  struct Step {
    std::uint16_t v;       // the entry value reached
    std::uint16_t code;    // the bits read so far, first bit lowest
    std::uint8_t length;
  };
  std::array<Step, kLargestTree + 2> stack;
  unsigned depth = 0;
  stack[depth++] = {tree.entry[tree.m - 2], 0, 1};
  stack[depth++] = {tree.entry[tree.m - 1], 1, 1};
  while (depth > 0) {
    const Step step = stack[--depth];
    const bool leaf = step.v >= tree.m;
    if (leaf || step.length == kTableBits) {
      const std::uint32_t e = (std::uint32_t{leaf ? step.v - tree.m : step.v} << 16) |
                              (leaf ? kLeafEntry : 0u) | step.length;
      const unsigned stride = 1u << step.length;
      for (unsigned at = step.code; at <= kTableMask; at += stride) table.entry[at] = e;
      continue;
    }
    const auto next = static_cast<std::uint8_t>(step.length + 1);
    stack[depth++] = {tree.entry[step.v], step.code, next};
    stack[depth++] = {tree.entry[step.v + 1u],
                      static_cast<std::uint16_t>(step.code | (1u << step.length)), next};
  }
}

// One code, as a walk of the tree a bit at a time would read it: kTruncated
// when the payload ends inside it.
inline DecodeStatus ReadSymbol(const CodeTree& tree, const SymbolTable& table, BitReader& bits,
                               unsigned& symbol) {
  const std::size_t left = bits.BitsLeft();
  if (left == 0) return DecodeStatus::kTruncated;
  const std::uint32_t e = table.entry[bits.Peek() & kTableMask];
  const unsigned length = e & 0xFF;
  if (length > left) return DecodeStatus::kTruncated;
  bits.bit += length;
  unsigned v = e >> 16;
  if ((e & kLeafEntry) != 0) {
    symbol = v;
    return DecodeStatus::kOk;
  }
  // The tree has been checked, so this walk ends within m steps.
  while (v < tree.m) {
    unsigned bit = 0;
    if (!bits.Read(1, bit)) return DecodeStatus::kTruncated;
    v = tree.entry[v + bit];
  }
  symbol = v - tree.m;
  return DecodeStatus::kOk;
}

// The distance prefix code by its next 8 bits: u and the code length, or a
// length of 0 where no code of up to 8 bits begins.
struct PrefixEntry {
  std::uint8_t u;
  std::uint8_t length;
};
inline constexpr std::array<PrefixEntry, 256> kPrefixTable = [] {
  std::array<PrefixEntry, 256> t{};
  for (unsigned u = 0; u < kDistancePrefix.size(); ++u) {
    const unsigned length = kDistancePrefix[u].length;
    for (unsigned high = 0; high < (1u << (8 - length)); ++high) {
      t[kDistancePrefix[u].bits | (high << length)] = {static_cast<std::uint8_t>(u),
                                                      static_cast<std::uint8_t>(length)};
    }
  }
  return t;
}();
static_assert(
    [] {
      // No code is the start of another, so one look-up finds the code that
      // a search by rising length finds first.
      std::array<unsigned, 256> hits{};
      for (const PrefixCode& c : kDistancePrefix) {
        for (unsigned high = 0; high < (1u << (8 - c.length)); ++high) ++hits[c.bits | (high << c.length)];
      }
      for (unsigned h : hits) {
        if (h > 1) return false;
      }
      return true;
    }(),
    "the distance prefix code is prefix-free");

inline DecodeStatus ReadDistancePrefix(BitReader& bits, unsigned& u) {
  const std::size_t left = bits.BitsLeft();
  const PrefixEntry e = kPrefixTable[bits.Peek() & 0xFF];
  if (e.length == 0) return left >= 8 ? DecodeStatus::kBadCode : DecodeStatus::kTruncated;
  if (e.length > left) return DecodeStatus::kTruncated;
  bits.bit += e.length;
  u = e.u;
  return DecodeStatus::kOk;
}

template <typename Sink>
DecodeResult DecodePayload(std::span<const std::uint8_t> payload, Sink& sink) {
  std::size_t produced = 0;
  if (payload.empty()) {
    // Only the end symbol: its code has no bits.
    if (!sink.End()) return {DecodeStatus::kOutputOverflow, sink.pos};
    return {DecodeStatus::kOk, sink.pos};
  }
  BitReader bits{payload.subspan(std::min<std::size_t>(kPayloadHeaderSize, payload.size()))};
  CodeTree tree;
  if (const DecodeStatus s = ReadTree(payload, bits, tree); s != DecodeStatus::kOk) {
    return {s, 0};
  }
  SymbolTable table;
  BuildSymbolTable(tree, table);

  unsigned coded_so_far = kCodedStart;
  // The number of low distance bits sent as they are: the smallest k with
  // 64 << k above the number of bytes coded so far, counting the 60 preset
  // spaces, which stops growing short of 8192. It never falls.
  unsigned extra = 0;
  for (;;) {
    unsigned symbol = 0;
    if (const DecodeStatus s = ReadSymbol(tree, table, bits, symbol); s != DecodeStatus::kOk) {
      return {s, sink.pos};
    }
    if (symbol == kEndSymbol) break;
    unsigned length = 1;
    if (symbol < kEndSymbol) {
      if (!sink.Literal(static_cast<std::uint8_t>(symbol))) {
        return {DecodeStatus::kOutputOverflow, sink.pos};
      }
    } else {
      length = symbol - kMatchSymbolBase;
      unsigned u = 0;
      if (const DecodeStatus s = ReadDistancePrefix(bits, u); s != DecodeStatus::kOk) {
        return {s, sink.pos};
      }
      while (extra < kMostExtraBits && (format::kFirstExtraStep << extra) <= coded_so_far) ++extra;
      unsigned low = 0;
      if (!bits.Read(extra, low)) return {DecodeStatus::kTruncated, sink.pos};
      const unsigned distance = ((u << extra) | low) + 1;
      if (!DistanceFits(distance, produced)) return {DecodeStatus::kBadDistance, sink.pos};
      if (!sink.Match(length, distance)) return {DecodeStatus::kOutputOverflow, sink.pos};
    }
    produced += length;
    if (coded_so_far + length < kCodedLimit) coded_so_far += length;
  }

  // Zero bits up to the end of the byte, and nothing after it.
  const std::size_t used = (bits.bit + 7) / 8;
  unsigned padding = 0;
  if (!bits.Read(static_cast<unsigned>(used * 8 - bits.bit), padding)) {
    return {DecodeStatus::kTruncated, sink.pos};
  }
  if (padding != 0) return {DecodeStatus::kBadCode, sink.pos};
  if (used != bits.data.size()) return {DecodeStatus::kTrailingBytes, sink.pos};
  if (!sink.End()) return {DecodeStatus::kOutputOverflow, sink.pos};
  return {DecodeStatus::kOk, sink.pos};
}

}  // namespace compress::lz_reader
