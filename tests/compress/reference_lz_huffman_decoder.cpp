// reference_lz_huffman_decoder.cpp - the LZ-Huffman decoder as first
// written: codes and distance prefixes read one bit at a time, walking the
// tree and searching the prefix list. See reference_lz_huffman_decoder.h.

#include "tests/compress/reference_lz_huffman_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "compress/engine.h"
#include "compress/format.h"
#include "platform/little_endian.h"

namespace reference {
namespace {

using compress::DecodeResult;
using compress::DecodeStatus;
namespace format = compress::format;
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
  // The code length in bits, from 3 to 8.
  std::uint8_t length;
  std::uint8_t bits;
};
// The 64 codes fill the code space exactly (1/8 + 3/16 + 8/32 + 12/64 + 24/128 + 16/256 = 1) and
// none begins another, so one entry cannot change alone. The row index is u itself, so the order
// matters too.
constexpr std::array<PrefixCode, format::kPrefixCount> kDistancePrefix = {{
    {3, 0x00}, {4, 0x02}, {4, 0x04}, {4, 0x0C}, {5, 0x01}, {5, 0x06}, {5, 0x0A}, {5, 0x0E},
    {5, 0x11}, {5, 0x16}, {5, 0x1A}, {5, 0x1E}, {6, 0x05}, {6, 0x09}, {6, 0x0D}, {6, 0x15},
    {6, 0x19}, {6, 0x1D}, {6, 0x25}, {6, 0x29}, {6, 0x2D}, {6, 0x35}, {6, 0x39}, {6, 0x3D},
    {7, 0x03}, {7, 0x07}, {7, 0x0B}, {7, 0x13}, {7, 0x17}, {7, 0x1B}, {7, 0x23}, {7, 0x27},
    {7, 0x2B}, {7, 0x33}, {7, 0x37}, {7, 0x3B}, {7, 0x43}, {7, 0x47}, {7, 0x4B}, {7, 0x53},
    {7, 0x57}, {7, 0x5B}, {7, 0x63}, {7, 0x67}, {7, 0x6B}, {7, 0x73}, {7, 0x77}, {7, 0x7B},
    {8, 0x0F}, {8, 0x1F}, {8, 0x2F}, {8, 0x3F}, {8, 0x4F}, {8, 0x5F}, {8, 0x6F}, {8, 0x7F},
    {8, 0x8F}, {8, 0x9F}, {8, 0xAF}, {8, 0xBF}, {8, 0xCF}, {8, 0xDF}, {8, 0xEF}, {8, 0xFF},
}};
// This ties the length column to format.h; the bits column is not compared.
static_assert(
    [] {
      for (unsigned u = 0; u < format::kPrefixCount; ++u) {
        if (kDistancePrefix[u].length != format::DistancePrefixLength(u)) return false;
      }
      return true;
    }(),
    "the prefix code lengths follow the steps of format.h");

// Takes bits from the lowest of each byte upward and fills the value from its bit 0: nine bits of
// 43 04 give 43h, because the ninth, bit 0 of 04, is zero.
struct BitReader {
  std::span<const std::uint8_t> data;
  std::size_t bit = 0;  // position of the next bit from the start of data

  [[nodiscard]] bool Read(unsigned count, unsigned& value) {
    // bit never passes the end of data, so the subtraction cannot wrap. A read that asks for too
    // much fails whole, with bit and value unchanged; a count of 0 succeeds even at the very end.
    if (count > data.size() * 8 - bit) return false;
    value = 0;
    for (unsigned k = 0; k < count; ++k, ++bit) {
      value |= ((static_cast<unsigned>(data[bit >> 3]) >> (bit & 7)) & 1u) << k;
    }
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
    // A match that does not fit writes nothing, so after an overflow pos is the end of the last
    // whole token.
    if (out.size() - pos < length) return false;
    for (unsigned k = 0; k < length; ++k, ++pos) {
      // Copying forward byte by byte lets a match read what it has just written. At pos 1 with
      // distance 3 and length 4 it writes two spaces from in front of the block, then out[0], then
      // the first of those two spaces again.
      out[pos] = pos >= distance ? out[pos - distance] : kSpace;
    }
    return true;
  }
  [[nodiscard]] bool End() { return true; }
};

// A match may reach into the block so far and the spaces in front of it.
bool DistanceFits(unsigned distance, std::size_t produced) {
  // After one byte the reach is 61: that byte and the 60 spaces.
  return distance >= 1 && distance <= kFarthestMatch && distance <= produced + kPresetSpaces;
}

// Entries stand in sibling pairs, with the root's pair last. A value below m is the index of a
// child pair; a value from m up is a leaf for symbol value - m.
struct CodeTree {
  std::array<std::uint16_t, kLargestTree> entry{};
  unsigned m = 0;
};

// Loads the tree and proves its shape. ReadSymbol depends on kOk here: it indexes entry without a
// bounds check and has no step limit of its own.
DecodeStatus ReadTree(std::span<const std::uint8_t> payload, BitReader& bits, CodeTree& tree) {
  if (payload.size() < kPayloadHeaderSize) return DecodeStatus::kTruncated;
  const unsigned m = platform::LoadLe16(payload);
  const unsigned width = payload[2];
  if (m < 2 || m > kLargestTree || m % 2 != 0) return DecodeStatus::kBadTree;
  if (width != static_cast<unsigned>(std::bit_width(m + kSymbolCount))) return DecodeStatus::kBadTree;
  tree.m = m;
  for (unsigned p = 0; p < m; ++p) {
    unsigned v = 0;
    if (!bits.Read(width, v)) return DecodeStatus::kTruncated;
    if (v >= m + kSymbolCount) return DecodeStatus::kBadTree;
    tree.entry[p] = static_cast<std::uint16_t>(v);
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
    // A second visit means a loop or a shared branch. Refusing it also ends this walk when the
    // links form a loop.
    if (reached[p]) return DecodeStatus::kBadTree;
    reached[p] = true;
    ++seen;
    const unsigned v = tree.entry[p];
    if (v < m) {
      // With m even, an even v below m keeps v + 1 below m as well; an odd v would straddle two
      // pairs.
      if (v % 2 != 0 || depth + 2 > stack.size()) return DecodeStatus::kBadTree;
      stack[depth++] = static_cast<std::uint16_t>(v);
      stack[depth++] = static_cast<std::uint16_t>(v + 1);
    } else {
      const unsigned symbol = v - m;
      if (has_leaf[symbol]) return DecodeStatus::kBadTree;
      has_leaf[symbol] = true;
    }
  }
  // Entries that no path from the root reaches make the tree bad too.
  return seen == m ? DecodeStatus::kOk : DecodeStatus::kBadTree;
}

DecodeStatus ReadSymbol(const CodeTree& tree, BitReader& bits, unsigned& symbol) {
  unsigned bit = 0;
  if (!bits.Read(1, bit)) return DecodeStatus::kTruncated;
  // The first bit picks one of the root's two children, the last two entries.
  unsigned v = tree.entry[tree.m - 2 + bit];
  // The tree has been checked, so this walk ends within m steps.
  while (v < tree.m) {
    if (!bits.Read(1, bit)) return DecodeStatus::kTruncated;
    v = tree.entry[v + bit];
  }
  symbol = v - tree.m;
  return DecodeStatus::kOk;
}

DecodeStatus ReadDistancePrefix(BitReader& bits, unsigned& u) {
  unsigned value = 0;
  for (unsigned length = 1; length <= 8; ++length) {
    unsigned bit = 0;
    if (!bits.Read(1, bit)) return DecodeStatus::kTruncated;
    value |= bit << (length - 1);
    for (unsigned k = 0; k < kDistancePrefix.size(); ++k) {
      // The length has to agree as well as the value: after the bits 0 and 1 the value is already
      // 02h, but that code has four bits, so reading goes on.
      if (kDistancePrefix[k].length == length && kDistancePrefix[k].bits == value) {
        u = k;
        return DecodeStatus::kOk;
      }
    }
  }
  return DecodeStatus::kBadCode;
}

// The number of low distance bits sent as they are: the smallest k with
// 64 << k above the number of bytes coded so far, counting the 60 preset
// spaces, which stops growing short of 8192.
unsigned ExtraBitsFor(unsigned coded_so_far) {
  // For 200 bytes coded, the steps 64 and 128 are passed and 256 is not, so k is 2.
  unsigned k = 0;
  while (k < kMostExtraBits && (format::kFirstExtraStep << k) <= coded_so_far) ++k;
  return k;
}

template <typename Sink>
DecodeResult DecodePayload(std::span<const std::uint8_t> payload, Sink& sink) {
  std::size_t produced = 0;
  if (payload.empty()) {
    // Only the end symbol: its code has no bits.
    if (!sink.End()) return {DecodeStatus::kOutputOverflow, sink.pos};
    return {DecodeStatus::kOk, sink.pos};
  }
  // The clamp keeps subspan valid for a payload shorter than its header; ReadTree then reports it
  // as kTruncated.
  BitReader bits{payload.subspan(std::min<std::size_t>(kPayloadHeaderSize, payload.size()))};
  CodeTree tree;
  if (const DecodeStatus s = ReadTree(payload, bits, tree); s != DecodeStatus::kOk) {
    return {s, 0};
  }

  unsigned coded_so_far = kCodedStart;
  for (;;) {
    unsigned symbol = 0;
    if (const DecodeStatus s = ReadSymbol(tree, bits, symbol); s != DecodeStatus::kOk) {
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
      // The count excludes the match being read, since its length is added only at the end of the
      // round. With 200 coded and u = 5, two low bits follow, giving distances 21 to 24.
      const unsigned extra = ExtraBitsFor(coded_so_far);
      unsigned low = 0;
      if (!bits.Read(extra, low)) return {DecodeStatus::kTruncated, sink.pos};
      const unsigned distance = ((u << extra) | low) + 1;
      if (!DistanceFits(distance, produced)) return {DecodeStatus::kBadDistance, sink.pos};
      if (!sink.Match(length, distance)) return {DecodeStatus::kOutputOverflow, sink.pos};
    }
    produced += length;
    // A length that would reach the limit is not added at all, but a shorter one later still may
    // be: two below the limit, a match of 3 is skipped and a literal then counts.
    if (coded_so_far + length < kCodedLimit) coded_so_far += length;
  }

  // Zero bits up to the end of the byte, and nothing after it.
  const std::size_t used = (bits.bit + 7) / 8;
  unsigned padding = 0;
  if (!bits.Read(static_cast<unsigned>(used * 8 - bits.bit), padding)) {
    return {DecodeStatus::kTruncated, sink.pos};
  }
  if (padding != 0) return {DecodeStatus::kBadCode, sink.pos};
  // Tested after the padding, so a payload with both faults reports kBadCode.
  if (used != bits.data.size()) return {DecodeStatus::kTrailingBytes, sink.pos};
  if (!sink.End()) return {DecodeStatus::kOutputOverflow, sink.pos};
  return {DecodeStatus::kOk, sink.pos};
}

}  // namespace

// On failure, output keeps the bytes decoded before it and the result carries their count; a bad
// tree writes none.
DecodeResult ReferenceDecodeLzHuffman(std::span<const std::uint8_t> payload,
                                      std::span<std::uint8_t> output) {
  BlockSink sink{output};
  return DecodePayload(payload, sink);
}

}  // namespace reference
