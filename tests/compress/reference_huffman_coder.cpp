// reference_huffman_coder.cpp - the Huffman pass as first written: the
// quadratic sort of the counts, the merge by a linear search and a shift of
// one node at a time, and every code walked out from its leaf for every
// token. The method is described in compress/huffman_coder.cpp.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>

#include "compress/engine.h"
#include "compress/format.h"
#include "compress/work_area.h"
#include "tests/compress/reference_huffman_coder.h"
#include "platform/little_endian.h"

namespace reference {
namespace {

using namespace compress::work_area;
using compress::kWorkAreaSize;
namespace format = compress::format;

using format::kCodedLimit;
using format::kEndCode;
using format::kFirstExtraStep;
using format::kLongestCode;
using format::kLongestMatch;
using format::kPrefixCount;
using format::kRepeatMarker;
using format::kShortestMatch;
inline constexpr std::int16_t kNoParent = -1;
inline constexpr std::int16_t kNotInTree = 0x7FFF;

// Pass states of a stopped Huffman pass.
inline constexpr std::uint8_t kStopInTree = 1;
inline constexpr std::uint8_t kStopBeforeToken = 2;
inline constexpr std::uint8_t kStopAtInputEnd = 3;
inline constexpr std::uint8_t kStopAfterMarker = 4;
inline constexpr std::uint8_t kStopInDistance = 5;
inline constexpr std::uint8_t kStopBadStream = 6;  // a token that cannot be coded

// The prefix code of the upper part u of a distance, sent bit 0 first.
inline constexpr std::array<std::uint8_t, kPrefixCount> kDistancePrefixLength = [] {
  std::array<std::uint8_t, kPrefixCount> t{};
  for (unsigned u = 0; u < kPrefixCount; ++u) {
    t[u] = static_cast<std::uint8_t>(format::DistancePrefixLength(u));
  }
  return t;
}();

inline constexpr std::array<std::uint8_t, kPrefixCount> kDistancePrefixCode = {
    0x00, 0x02, 0x04, 0x0C, 0x01, 0x06, 0x0A, 0x0E,  //
    0x11, 0x16, 0x1A, 0x1E, 0x05, 0x09, 0x0D, 0x15,  //
    0x19, 0x1D, 0x25, 0x29, 0x2D, 0x35, 0x39, 0x3D,  //
    0x03, 0x07, 0x0B, 0x13, 0x17, 0x1B, 0x23, 0x27,  //
    0x2B, 0x33, 0x37, 0x3B, 0x43, 0x47, 0x4B, 0x53,  //
    0x57, 0x5B, 0x63, 0x67, 0x6B, 0x73, 0x77, 0x7B,  //
    0x0F, 0x1F, 0x2F, 0x3F, 0x4F, 0x5F, 0x6F, 0x7F,  //
    0x8F, 0x9F, 0xAF, 0xBF, 0xCF, 0xDF, 0xEF, 0xFF,
};

struct Tree {
  std::uint8_t* a;
  Table16<std::uint16_t, kNodeWeight> weight{a};
  Table16<std::uint16_t, kNodeEntry> entry{a};
  Table16<std::int16_t, kParentTable> parent{a};
};

// Builds the code tree over the counts; gives n, the number of symbols in
// use, or 0 when the counts cannot make a tree.
unsigned BuildCodeTree(Tree& tree) {
  for (unsigned s = 0; s < kSymbolCount; ++s) {
    tree.entry.Set(s, static_cast<std::uint16_t>(kLeafBase + s));
  }

  for (unsigned i = kSymbolCount - 1; i >= 1; --i) {
    std::uint16_t carried_weight = tree.weight[i];
    std::uint16_t carried_entry = tree.entry[i];
    for (unsigned j = i; j-- > 0;) {
      const std::uint16_t w = tree.weight[j];
      if (carried_weight < w) {
        const std::uint16_t e = tree.entry[j];
        tree.weight.Set(j, carried_weight);
        tree.entry.Set(j, carried_entry);
        carried_weight = w;
        carried_entry = e;
      }
    }
    tree.weight.Set(i, carried_weight);
    tree.entry.Set(i, carried_entry);
  }

  unsigned unused = 0;
  while (unused < kSymbolCount && tree.weight[unused] == 0) ++unused;
  const unsigned n = kSymbolCount - unused;
  if (n == 0) return 0;
  for (unsigned p = 0; p < n; ++p) {
    tree.weight.Set(p, tree.weight[p + unused]);
    tree.entry.Set(p, tree.entry[p + unused]);
  }

  unsigned f = 0;
  unsigned t = n - 1;
  while (f != t) {
    const unsigned sum = unsigned{tree.weight[f]} + tree.weight[f + 1];
    if (sum > 0xFFFF) return 0;
    const auto s = static_cast<std::uint16_t>(sum);
    unsigned q = t;
    while (tree.weight[q] > s) --q;  // stops at f + 1 at the latest
    for (unsigned k = t; k > q; --k) {
      tree.weight.Set(k + 1, tree.weight[k]);
      tree.entry.Set(k + 1, tree.entry[k]);
    }
    tree.weight.Set(q + 1, s);
    tree.entry.Set(q + 1, static_cast<std::uint16_t>(f));
    f += 2;
    t += 1;
  }

  for (unsigned x = 0; x < kParentTableSize; ++x) tree.parent.Set(x, kNotInTree);
  const unsigned root = 2 * n - 2;
  for (unsigned p = 0; p <= root; ++p) {
    const std::uint16_t e = tree.entry[p];
    const auto parent = p == root ? kNoParent : static_cast<std::int16_t>(p);
    tree.parent.Set(e, parent);
    if (e < kLeafBase) tree.parent.Set(e + 1u, parent);
  }
  return n;
}

// The code of a symbol, found by walking from its leaf to the root: the
// leaf's bit ends up as the most significant bit, the root's child's as bit 0.
// False for a symbol that is not in the tree or a code longer than 16 bits.
bool SymbolCode(const Tree& tree, unsigned symbol, std::uint16_t& value, unsigned& length) {
  unsigned x = kLeafBase + symbol;
  std::uint32_t v = 0;
  length = 0;
  for (;;) {
    const std::int16_t p = tree.parent[x];
    if (p == kNoParent) break;
    if (p < 0 || static_cast<unsigned>(p) >= kNodeCount || length == kLongestCode) return false;
    v = v * 2 + (static_cast<unsigned>(p) & 1u);
    ++length;
    x = static_cast<unsigned>(p);
  }
  value = static_cast<std::uint16_t>(v);
  return true;
}

// The deepest leaf of the tree, in bits (at most one past the longest code
// that can be sent). A lone leaf is the root and has a code of no bits.
unsigned LongestCodeLength(const Tree& tree, unsigned n) {
  if (n < 2) return 0;
  unsigned longest = 0;
  for (unsigned p = 0; p < 2 * n - 2; ++p) {
    if (tree.entry[p] < kLeafBase) continue;
    unsigned depth = 1;
    for (std::int16_t x = tree.parent[p]; x != kNoParent && depth <= kLongestCode;
         x = tree.parent[static_cast<std::size_t>(x)]) {
      ++depth;
    }
    longest = std::max(longest, depth);
  }
  return longest;
}

struct BitWriter {
  std::uint8_t* out;
  std::size_t pos;
  std::uint32_t accumulator;
  unsigned pending;

  // Places a value of up to 16 bits above the pending ones and sends every
  // whole byte.
  void PutBits(std::uint32_t value, unsigned count) {
    accumulator |= value << pending;
    pending += count;
    while (pending >= 8) {
      out[pos++] = static_cast<std::uint8_t>(accumulator & 0xFF);
      accumulator >>= 8;
      pending -= 8;
    }
  }
};

}  // namespace

bool ReferenceHuffmanPass(std::span<const std::uint8_t> input, std::uint16_t& input_count,
                 std::span<std::uint8_t> output, std::uint16_t& output_count,
                 std::span<std::uint8_t> work_area, bool /*final*/) {
  const std::size_t in_total = std::min<std::size_t>(input_count, input.size());
  const std::size_t capacity = std::min<std::size_t>(output_count, output.size());
  input_count = 0;
  output_count = 0;
  if (work_area.size() < kWorkAreaSize) return false;
  std::uint8_t* a = work_area.data();
  if (a[kHuffmanState] != kFresh) return false;

  Tree tree{a};
  const unsigned n = BuildCodeTree(tree);
  const auto m = static_cast<std::uint16_t>(n == 0 ? 0 : 2 * (n - 1));
  Store16(a, kSymbolTotal, static_cast<std::uint16_t>(n));
  Store16(a, kLeafOffset, static_cast<std::uint16_t>(kLeafBase - m));
  std::uint8_t extra_bits = 0;
  std::uint16_t coded_so_far = format::kCodedStart;
  std::uint16_t next_extra_step = kFirstExtraStep;

  BitWriter w{output.data(), 0, 0, 0};
  std::size_t in_pos = 0;
  std::uint8_t stop = kFresh;
  bool done = false;

  if (n == 0 || LongestCodeLength(tree, n) > kLongestCode) stop = kStopBadStream;

  if (stop == kFresh && n > 1) {
    const auto width = static_cast<unsigned>(std::bit_width(unsigned{m} + kSymbolCount));
    if (w.pos + kTokenRoom >= capacity) stop = kStopInTree;
    else {
      platform::StoreLe16({w.out + w.pos, 2}, m);
      w.pos += 2;
      w.out[w.pos++] = static_cast<std::uint8_t>(width);
      for (unsigned p = 0; p < m; ++p) {
        if (w.pos + kTokenRoom >= capacity) {
          stop = kStopInTree;
          Store16(a, kHeaderCount, static_cast<std::uint16_t>(m - p));
          break;
        }
        const std::uint16_t e = tree.entry[p];
        const unsigned v = e >= kLeafBase ? e - kLeafBase + m : e;
        w.PutBits(v, width);
      }
    }
  }

  while (stop == kFresh && !done) {
    if (w.pos + kTokenRoom >= capacity) {
      stop = kStopBeforeToken;
      break;
    }
    if (in_pos >= in_total) {
      stop = kStopAtInputEnd;
      break;
    }
    unsigned symbol = input[in_pos++];
    std::uint16_t distance = 0;
    if (symbol == kRepeatMarker) {
      if (in_pos >= in_total) {
        stop = kStopAfterMarker;
        break;
      }
      const std::uint8_t next = input[in_pos++];
      if (next == kEndCode) {
        symbol = kEndSymbol;
      } else if (next != kRepeatMarker) {
        if (next < kShortestMatch || next > kLongestMatch) {
          stop = kStopBadStream;
          break;
        }
        if (in_total - in_pos < 2) {
          stop = kStopInDistance;
          break;
        }
        symbol = kMatchSymbolBase + next;
        distance = platform::LoadLe16(input.subspan(in_pos, 2));
        in_pos += 2;
      }
    }

    std::uint16_t code = 0;
    unsigned length = 0;
    if (!SymbolCode(tree, symbol, code, length)) {
      stop = kStopBadStream;
      break;
    }
    w.PutBits(code, length);
    if (symbol == kEndSymbol) {
      if (w.pending > 0) w.out[w.pos++] = static_cast<std::uint8_t>(w.accumulator & 0xFF);
      w.accumulator = 0;
      w.pending = 0;
      done = true;
      break;
    }

    unsigned coded = 1;
    if (symbol > kEndSymbol) {
      coded = symbol - kMatchSymbolBase;
      const unsigned u = distance >> extra_bits;
      if (u >= kPrefixCount) {
        stop = kStopBadStream;
        break;
      }
      const unsigned low = distance & ((1u << extra_bits) - 1);
      w.PutBits(kDistancePrefixCode[u] | (low << kDistancePrefixLength[u]),
                kDistancePrefixLength[u] + extra_bits);
    }
    if (coded_so_far + coded < kCodedLimit) {
      coded_so_far = static_cast<std::uint16_t>(coded_so_far + coded);
      while (next_extra_step <= coded_so_far) {
        ++extra_bits;
        next_extra_step = static_cast<std::uint16_t>(kFirstExtraStep << extra_bits);
      }
    }
  }

  a[kExtraBits] = extra_bits;
  Store16(a, kCodedSoFar, coded_so_far);
  Store16(a, kNextExtraStep, next_extra_step);
  Store32(a, kBitAccumulator, w.accumulator);
  a[kPendingBits] = static_cast<std::uint8_t>(w.pending);
  a[kHuffmanState] = done ? kFresh : stop;
  input_count = static_cast<std::uint16_t>(in_pos);
  output_count = static_cast<std::uint16_t>(w.pos);
  return done;
}

}  // namespace reference
