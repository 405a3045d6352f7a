// huffman_coder.cpp - the second LZ-Huffman pass: the token stream into the
// coded payload.
//
// Method
//
// The code is static per block: a Huffman tree is built from the symbol
// counts that the match pass left in the work area, written in front of the
// data, and every token is then coded with it. The tree is built without a
// priority queue, in place over the counts:
//
// 1. The 315 (weight, identifier) pairs are sorted by rising weight with a
//    selection-style sort that carries the largest pair seen down to each
//    position from the top. Its handling of equal weights decides which of
//    them gets which code, so its order is kept exactly, ties included
//    (`SortWeights`, weight_sort.h).
// 2. The unused symbols (weight 0) at the front are dropped; n symbols stay.
// 3. The two lightest unmerged nodes, at f and f + 1, are merged into a new
//    node that goes right after the last node of weight at most their sum,
//    so after every node of equal weight. This keeps the array sorted; the
//    root ends at 2n - 2. The children of each inner node stand at an even
//    position and the one after it. Since each merged node weighs at least
//    as much as the one before it, the array is laid out as two queues
//    give it, without moving a node.
// 4. `ParentTable` then gives, per position, the parent's position, and per
//    symbol its leaf's position. A code is the path from the root to the
//    leaf: each node's own position parity is one bit, the root's child's
//    bit goes out first. The pass lays out every code once, from the root
//    down, before it codes the tokens.
//
// Payload (see docs/packed-book-format.md, "LZ-Huffman payload"): M = 2(n-1)
// as 16 bits, the entry width W, M tree entries of W bits, then the codes.
// A match sends its length symbol, then its stored distance D: the upper
// part u = D >> ExtraBits through the fixed 64-entry prefix code, directly
// followed by the low ExtraBits bits of D. ExtraBits grows with the text
// already coded in the block (CodedSoFar, starting at 60 for the preset
// spaces), so that u always stays below 64.
//
// Bits fill each byte from its least significant bit up; a value goes out
// bit 0 first.
//
// A code longer than 16 bits cannot be sent: the pass then gives false, and
// the block goes to the other methods. A false result is final for the
// block; a later call with the same work area gives false at once.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "compress/engine.h"
#include "compress/format.h"
#include "compress/weight_sort.h"
#include "compress/work_area.h"
#include "platform/little_endian.h"

namespace compress {
namespace {

using namespace work_area;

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

// Both at one look-up: the code in the low byte, its length above.
inline constexpr std::array<std::uint16_t, kPrefixCount> kDistancePrefix = [] {
  std::array<std::uint16_t, kPrefixCount> t{};
  for (unsigned u = 0; u < kPrefixCount; ++u) {
    t[u] = static_cast<std::uint16_t>(kDistancePrefixCode[u] | (kDistancePrefixLength[u] << 8));
  }
  return t;
}();

struct Tree {
  std::uint8_t* a;
  Table16<std::uint16_t, kNodeWeight> weight{a};
  Table16<std::uint16_t, kNodeEntry> entry{a};
  Table16<std::int16_t, kParentTable> parent{a};
};

// Builds the code tree over the counts; gives n, the number of symbols in
// use, or 0 when the counts cannot make a tree.
unsigned BuildCodeTree(Tree& tree) {
  std::array<std::uint16_t, kSymbolCount> weights{};
  std::array<std::uint16_t, kSymbolCount> entries{};
  for (unsigned s = 0; s < kSymbolCount; ++s) {
    weights[s] = tree.weight[s];
    entries[s] = static_cast<std::uint16_t>(kLeafBase + s);
  }
  SortWeights(weights, entries);

  unsigned unused = 0;
  while (unused < kSymbolCount && weights[unused] == 0) ++unused;
  const unsigned n = kSymbolCount - unused;
  // The nodes as the work area holds them: the sorted pairs, those in use
  // moved to the front, the merged nodes after them.
  std::array<std::uint16_t, kNodeCount> node_weight{};
  std::array<std::uint16_t, kNodeCount> node_entry{};
  std::copy(weights.begin(), weights.end(), node_weight.begin());
  std::copy(entries.begin(), entries.end(), node_entry.begin());
  std::copy(weights.begin() + unused, weights.end(), node_weight.begin());
  std::copy(entries.begin() + unused, entries.end(), node_entry.begin());
  auto store_nodes = [&](unsigned count) {
    for (unsigned p = 0; p < count; ++p) {
      tree.weight.Set(p, node_weight[p]);
      tree.entry.Set(p, node_entry[p]);
    }
  };
  if (n == 0) {
    store_nodes(kSymbolCount);
    return 0;
  }

  // Each merged node weighs at least as much as the one merged before it,
  // and goes after every node of its weight, so the array stays the leaves
  // in their order and the merged nodes in theirs, the lighter first, a
  // leaf before a merged node of its weight. The nodes are thus laid out in
  // the order they are taken from those two queues, and the k-th merged
  // node has its children at 2k and 2k + 1.
  const std::uint16_t* leaf_weight = weights.data() + unused;
  const std::uint16_t* leaf_entry = entries.data() + unused;
  std::array<std::uint16_t, kSymbolCount> merged_weight;
  unsigned leaves_taken = 0;
  unsigned merged_taken = 0;
  unsigned merged = 0;
  unsigned placed = 0;
  auto take_lightest = [&] {
    if (leaves_taken < n &&
        (merged_taken == merged || leaf_weight[leaves_taken] <= merged_weight[merged_taken])) {
      node_weight[placed] = leaf_weight[leaves_taken];
      node_entry[placed] = leaf_entry[leaves_taken];
      ++leaves_taken;
    } else {
      node_weight[placed] = merged_weight[merged_taken];
      node_entry[placed] = static_cast<std::uint16_t>(2 * merged_taken);
      ++merged_taken;
    }
    ++placed;
  };
  while (merged + 1 < n) {
    take_lightest();
    take_lightest();
    const unsigned sum = unsigned{node_weight[placed - 2]} + node_weight[placed - 1];
    if (sum > 0xFFFF) {
      // The array as it stands: the nodes not yet merged follow in order.
      while (leaves_taken < n || merged_taken < merged) take_lightest();
      store_nodes(std::max(placed, kSymbolCount));
      return 0;
    }
    merged_weight[merged++] = static_cast<std::uint16_t>(sum);
  }
  take_lightest();  // the root
  const unsigned t = placed - 1;
  store_nodes(std::max(t + 1, kSymbolCount));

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

// A symbol's code as the pass keeps it: the value in the low 16 bits, the
// length above.
inline constexpr std::uint32_t kUnsendable = 0xFFFFFFFF;

// The code of every symbol, from the root down: a node's bit is the parity
// of its own position, the root's children send theirs first, so each
// node's code is its parent's with its own bit placed above. Symbols that
// are not in the tree, and codes over 16 bits, are kUnsendable. Gives the
// depth of the deepest leaf (at most one past the longest code that can be
// sent); a lone leaf is the root and has a code of no bits.
unsigned CodeTable(const Tree& tree, unsigned n, std::array<std::uint32_t, kSymbolCount>& codes) {
  codes.fill(kUnsendable);
  if (n == 1) {
    codes[tree.entry[0] - kLeafBase] = 0;
    return 0;
  }
  constexpr unsigned kTooDeep = kLongestCode + 1;
  std::array<std::uint8_t, kNodeCount> depth;
  std::array<std::uint16_t, kNodeCount> value;
  unsigned deepest = 0;
  for (unsigned p = 2 * n - 2; p-- > 0;) {
    const std::int16_t parent = tree.parent[p];
    unsigned d = 1;
    unsigned v = p & 1u;
    if (parent != kNoParent) {
      const auto up = static_cast<unsigned>(parent);
      d = std::min(depth[up] + 1u, kTooDeep);
      v = d == kTooDeep ? 0 : value[up] | ((p & 1u) << (d - 1));
    }
    depth[p] = static_cast<std::uint8_t>(d);
    value[p] = static_cast<std::uint16_t>(v);
    const std::uint16_t e = tree.entry[p];
    if (e >= kLeafBase) {
      deepest = std::max(deepest, d);
      if (d != kTooDeep) codes[e - kLeafBase] = v | (std::uint32_t{d} << 16);
    }
  }
  return deepest;
}

// Places a value of up to 56 bits above the `pending` bits of `accumulator`
// and moves its whole bytes to `stage` from `staged` on, eight bytes stored
// at a time (the stage has eight bytes of room past its end).
inline void AddBits(std::uint64_t& accumulator, unsigned& pending, std::uint8_t* stage,
                    unsigned& staged, std::uint64_t value, unsigned count) {
  accumulator |= value << pending;
  pending += count;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(stage + staged, &accumulator, 8);
  } else {
    for (unsigned i = 0; i < 8; ++i) stage[staged + i] = static_cast<std::uint8_t>(accumulator >> (8 * i));
  }
  const unsigned whole = pending / 8;
  staged += whole;
  accumulator >>= 8 * whole;
  pending %= 8;
}

// Bits gather in an accumulator above the fewer than 8 still pending, and
// the whole bytes go to a small stage (AddBits), then to the output in
// pieces. The stage's bytes count as written.
struct BitWriter {
  static constexpr unsigned kStage = 64;
  std::uint8_t* out;
  std::size_t pos = 0;  // bytes in the output
  std::array<std::uint8_t, kStage + 8> stage{};
  unsigned staged = 0;
  std::uint64_t accumulator = 0;
  unsigned pending = 0;

  [[nodiscard]] std::size_t Written() const { return pos + staged; }

  // Places a value of up to 56 bits above the pending ones.
  void PutBits(std::uint64_t value, unsigned count) {
    AddBits(accumulator, pending, stage.data(), staged, value, count);
    if (staged >= kStage) Drain();
  }

  void Drain() {
    std::memcpy(out + pos, stage.data(), staged);
    pos += staged;
    staged = 0;
  }
};

// Where the token loop stands between tokens.
struct TokenPlace {
  std::size_t in_pos = 0;
  std::uint8_t extra_bits = 0;
  std::uint16_t coded_so_far = format::kCodedStart;
  std::uint16_t next_extra_step = kFirstExtraStep;
};

// The token loop: codes the tokens from `place` on, until the end token
// (then `done`), or until it stops: gives the stop. Its state lives in
// locals, the codes and the writer's stage on its own stack and the rest in
// registers, and goes back to `w` and `place` as it ends.
[[gnu::noinline]] std::uint8_t CodeTokens(const std::uint8_t* input, std::size_t in_total,
                                          const std::array<std::uint32_t, kSymbolCount>& code_table,
                                          std::size_t capacity, BitWriter& w, TokenPlace& place,
                                          bool& done) {
  const std::array<std::uint32_t, kSymbolCount> codes = code_table;
  std::array<std::uint8_t, BitWriter::kStage + 8> stage;
  std::copy_n(w.stage.begin(), w.staged, stage.begin());
  std::uint64_t accumulator = w.accumulator;
  unsigned pending = w.pending;
  unsigned staged = w.staged;
  // Bytes the stage may hold before a token: the room left, less
  // kTokenRoom.
  auto room = static_cast<unsigned>(capacity > w.pos + kTokenRoom ? capacity - w.pos - kTokenRoom : 0);
  const auto put_bits = [&](std::uint64_t value, unsigned count) {
    AddBits(accumulator, pending, stage.data(), staged, value, count);
    if (staged >= BitWriter::kStage) {
      // The stage's first kStage bytes out, the few after them to its start.
      std::memcpy(w.out + w.pos, stage.data(), BitWriter::kStage);
      std::memcpy(stage.data(), stage.data() + BitWriter::kStage, 8);
      w.pos += BitWriter::kStage;
      room -= BitWriter::kStage;
      staged -= BitWriter::kStage;
    }
  };
  // The input as a cursor and its end, and the bytes still to code before
  // extra_bits next grows (the count of coded bytes stays below the next
  // step, which is at most the limit): fewer values to keep in registers.
  const std::uint8_t* at = input + place.in_pos;
  const std::uint8_t* const end = input + in_total;
  unsigned extra_bits = place.extra_bits;
  unsigned next_extra_step = place.next_extra_step;
  unsigned to_step = next_extra_step - place.coded_so_far;
  unsigned low_mask = (1u << extra_bits) - 1;  // of the distance bits sent as they are
  std::uint8_t stop = kFresh;
  for (;;) {
    if (staged >= room) {
      stop = kStopBeforeToken;
      break;
    }
    if (at == end) {
      stop = kStopAtInputEnd;
      break;
    }
    unsigned symbol = *at++;
    unsigned distance = 0;
    if (symbol == kRepeatMarker) {
      if (at == end) {
        stop = kStopAfterMarker;
        break;
      }
      const std::uint8_t next = *at++;
      if (next == kEndCode) {
        symbol = kEndSymbol;
      } else if (next != kRepeatMarker) {
        if (next < kShortestMatch || next > kLongestMatch) {
          stop = kStopBadStream;
          break;
        }
        if (end - at < 2) {
          stop = kStopInDistance;
          break;
        }
        symbol = kMatchSymbolBase + next;
        distance = platform::LoadLe16({at, 2});
        at += 2;
      }
    }

    const std::uint32_t code = codes[symbol];
    if (code == kUnsendable) {
      stop = kStopBadStream;
      break;
    }
    const unsigned code_bits = code >> 16;
    if (symbol > kEndSymbol) {
      // A match: its code and the distance's bits after it, at one go.
      const unsigned u = distance >> extra_bits;
      if (u >= kPrefixCount) {
        put_bits(code & 0xFFFF, code_bits);
        stop = kStopBadStream;
        break;
      }
      const unsigned prefix = kDistancePrefix[u];
      const unsigned prefix_bits = prefix >> 8;
      const std::uint64_t tail = (prefix & 0xFF) | (std::uint64_t{distance & low_mask} << prefix_bits);
      put_bits((code & 0xFFFF) | (tail << code_bits), code_bits + prefix_bits + extra_bits);
    } else {
      put_bits(code & 0xFFFF, code_bits);
    }
    if (symbol == kEndSymbol) {
      done = true;
      break;
    }

    const unsigned coded = symbol > kEndSymbol ? symbol - kMatchSymbolBase : 1;
    if (coded < to_step) {
      to_step -= coded;
    } else {
      unsigned coded_so_far = next_extra_step - to_step;
      if (coded_so_far + coded < kCodedLimit) {
        coded_so_far += coded;
        while (next_extra_step <= coded_so_far) {
          ++extra_bits;
          next_extra_step = kFirstExtraStep << extra_bits;
        }
        low_mask = (1u << extra_bits) - 1;
      }
      to_step = next_extra_step - coded_so_far;
    }
  }
  const auto in_pos = static_cast<std::size_t>(at - input);
  const unsigned coded_so_far = next_extra_step - to_step;
  std::copy_n(stage.begin(), staged, w.stage.begin());
  w.accumulator = accumulator;
  w.pending = pending;
  w.staged = staged;
  if (done) {
    // After the end symbol: everything out, the last bits in a byte of
    // their own.
    w.Drain();
    if (w.pending > 0) w.out[w.pos++] = static_cast<std::uint8_t>(w.accumulator & 0xFF);
    w.accumulator = 0;
    w.pending = 0;
  }
  place = {in_pos, static_cast<std::uint8_t>(extra_bits), static_cast<std::uint16_t>(coded_so_far),
           static_cast<std::uint16_t>(next_extra_step)};
  return stop;
}

}  // namespace

bool HuffmanPass(std::span<const std::uint8_t> input, std::uint16_t& input_count,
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
  // The tree stays as it is for the whole pass: CodeTable lays out every
  // symbol's code once, before the tokens.
  std::array<std::uint32_t, kSymbolCount> codes;
  BitWriter w{output.data()};
  std::uint8_t stop = kFresh;
  bool done = false;

  if (n == 0 || CodeTable(tree, n, codes) > kLongestCode) stop = kStopBadStream;

  if (stop == kFresh && n > 1) {
    const auto width = static_cast<unsigned>(std::bit_width(unsigned{m} + kSymbolCount));
    if (w.Written() + kTokenRoom >= capacity) stop = kStopInTree;
    else {
      w.PutBits(m, 16);
      w.PutBits(width, 8);
      for (unsigned p = 0; p < m; ++p) {
        if (w.Written() + kTokenRoom >= capacity) {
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

  TokenPlace at;
  if (stop == kFresh) stop = CodeTokens(input.data(), in_total, codes, capacity, w, at, done);

  w.Drain();
  a[kExtraBits] = at.extra_bits;
  Store16(a, kCodedSoFar, at.coded_so_far);
  Store16(a, kNextExtraStep, at.next_extra_step);
  Store32(a, kBitAccumulator, static_cast<std::uint32_t>(w.accumulator));
  a[kPendingBits] = static_cast<std::uint8_t>(w.pending);
  a[kHuffmanState] = done ? kFresh : stop;
  input_count = static_cast<std::uint16_t>(at.in_pos);
  output_count = static_cast<std::uint16_t>(w.pos);
  return done;
}

}  // namespace compress
