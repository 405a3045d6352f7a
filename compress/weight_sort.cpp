// weight_sort.cpp - the Huffman coder's symbol order (weight_sort.h).
//
// The scans read the pairs from the top position down; call that order the
// list. A scan takes the pair at the head of the list, trades it for every
// pair heavier than all it has carried, and takes the heaviest out, to the
// top position left. Two facts give the order of each weight without the
// scans, in about one step per pair:
//
// - The pairs of weight w and up move among themselves as if the lighter
//   ones were not there: a scan trades at a pair of weight w or more exactly
//   where the scan over those pairs alone would. So the pairs of weight w
//   come out in the order that a sort of them and the heavier pairs alone
//   gives, where w is the lightest weight.
// - In that sort, a scan that starts at a pair of weight w carries it to the
//   first heavier pair and leaves it there, behind the other pairs of
//   weight w in front of that one; a scan that starts at a heavier pair moves
//   no pair of weight w. Once no heavier pair is left, the pairs of weight w
//   come out in list order.
//
// So, along the list, the pairs of weight w met so far form a run: each
// pair of weight w joins its end, and each heavier pair met after the first
// of them turns it by one (its first pair goes last). The run at the end of
// the list is the order in which they come out, the first to the highest
// of their positions. The heavier pairs between two of weight w are counted
// from a bit set of the list, and the run is a ring of links, so a turn by
// k costs k steps, fewer than the pairs in the run.

#include "compress/weight_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "compress/work_area.h"

namespace compress {
namespace {

using work_area::kSymbolCount;

inline constexpr std::size_t kWords = (kSymbolCount + 63) / 64;

// The bits set in x. Without a popcount instruction std::popcount becomes a
// library call; this is a dozen instructions in line.
inline unsigned Ones(std::uint64_t x) {
#if defined(__POPCNT__)
  return static_cast<unsigned>(std::popcount(x));
#else
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
#endif
}

// The list indices (index t is position n - 1 - t) in order of falling
// weight, in list order within a weight: two counting sorts of the nonzero
// weights on their bytes, low byte first, each keeping the order it is
// given, and the weights 0 after them.
void ByFallingWeight(std::span<const std::uint16_t> list_weight, std::span<std::uint16_t> order) {
  const std::size_t n = list_weight.size();
  const auto used = n - static_cast<std::size_t>(std::count(list_weight.begin(), list_weight.end(), 0));
  std::array<std::uint16_t, kSymbolCount> nonzero;
  std::size_t nonzero_at = 0;
  std::size_t zero_at = used;
  for (std::size_t t = 0; t < n; ++t) {
    if (list_weight[t] != 0) {
      nonzero[nonzero_at++] = static_cast<std::uint16_t>(t);
    } else {
      order[zero_at++] = static_cast<std::uint16_t>(t);
    }
  }
  std::array<std::uint16_t, kSymbolCount> low_first;
  auto sort_by = [&](unsigned shift, std::span<const std::uint16_t> from, std::span<std::uint16_t> into) {
    std::array<std::uint16_t, 257> start{};
    auto digit = [&](std::size_t t) { return 255u - ((unsigned{list_weight[t]} >> shift) & 0xFFu); };
    for (std::size_t k = 0; k < used; ++k) ++start[digit(from[k]) + 1];
    for (std::size_t d = 1; d < start.size(); ++d) {
      start[d] = static_cast<std::uint16_t>(start[d] + start[d - 1]);
    }
    for (std::size_t k = 0; k < used; ++k) {
      const std::size_t t = from[k];
      into[start[digit(t)]++] = static_cast<std::uint16_t>(t);
    }
  };
  sort_by(0, nonzero, low_first);
  sort_by(8, low_first, order);
}

}  // namespace

void SortWeights(std::span<std::uint16_t> weight, std::span<std::uint16_t> entry) {
  const std::size_t n = weight.size();
  if (n < 2 || n > kSymbolCount) return;
  std::array<std::uint16_t, kSymbolCount> list_weight;
  std::array<std::uint16_t, kSymbolCount> list_entry;
  for (std::size_t t = 0; t < n; ++t) {
    list_weight[t] = weight[n - 1 - t];
    list_entry[t] = entry[n - 1 - t];
  }
  std::array<std::uint16_t, kSymbolCount> order;
  ByFallingWeight(std::span(list_weight).first(n), order);

  // Bit t: list index t holds a pair heavier than the weight at hand.
  std::array<std::uint64_t, kWords> heavier{};
  // The run, as a ring: the link of each pair is the pair after it, and
  // the link of the last is the first.
  std::array<std::uint16_t, kSymbolCount> link;
  std::size_t top = n;  // the positions from top up are filled
  for (std::size_t first = 0; first < n;) {
    const std::uint16_t w = list_weight[order[first]];
    std::size_t end = first + 1;
    while (end < n && list_weight[order[end]] == w) ++end;
    std::array<unsigned, kWords + 1> words_before{};
    for (std::size_t k = 0; k < kWords; ++k) {
      words_before[k + 1] = words_before[k] + Ones(heavier[k]);
    }
    auto heavier_before = [&](unsigned t) {
      const std::uint64_t below = (std::uint64_t{1} << (t % 64)) - 1;
      return words_before[t / 64] + Ones(heavier[t / 64] & below);
    };

    unsigned last = order[first];
    link[last] = static_cast<std::uint16_t>(last);
    unsigned size = 1;
    unsigned met = heavier_before(last);
    for (std::size_t k = first + 1;; ++k) {
      // The heavier pairs since the last one joined turn the run.
      const unsigned upto = k < end ? heavier_before(order[k]) : words_before[kWords];
      unsigned turns = upto - met;
      if (turns >= size) turns %= size;
      for (; turns > 0; --turns) last = link[last];
      if (k == end) break;
      const unsigned t = order[k];
      link[t] = link[last];
      link[last] = static_cast<std::uint16_t>(t);
      last = t;
      ++size;
      met = upto;
    }
    for (unsigned t = link[last], c = 0; c < size; ++c, t = link[t]) {
      --top;
      weight[top] = w;
      entry[top] = list_entry[t];
    }
    for (std::size_t k = first; k < end; ++k) heavier[order[k] / 64] |= std::uint64_t{1} << (order[k] % 64);
    first = end;
  }
}

}  // namespace compress
