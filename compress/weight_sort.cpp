// weight_sort.cpp - the Huffman coder's symbol order (weight_sort.h).
//
// The scan of each position i only ever trades at a pair heavier than the
// one it carries, so it never stops at a pair of weight 0, and the first
// trade of a scan is always with the nonzero pair nearest below i, or i's
// own pair is that pair. So the pairs of nonzero weight are kept in a list,
// from the highest position down: each scan takes the first of them as the
// pair it carries, trades along the rest of the list as the full scan
// would, and puts what it carries at the end down at i. When i held a 0,
// that 0 moves to the place of the pair taken.
//
// The pair carried is always the heaviest met so far, the first met of its
// weight, so a scan trades exactly where a pair is heavier than every pair
// before it in the scan (and the one carried at the start). With SSE2 the
// scan finds those places eight pairs at a time, from the running maximum
// of the weights, and trades only there. Each scan ends once it carries
// the heaviest weight left, after which it can trade no more. The trades,
// and so the order, ties included, are those of the full scan.

#include "compress/weight_sort.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>

#include "compress/work_area.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace compress {
namespace {

using work_area::kSymbolCount;

// Room past the list's end for a last group of eight.
inline constexpr std::size_t kGroup = 8;

// The list from the highest position down. Weights are kept with their top
// bit flipped, so that the signed comparisons of SSE2 order them as
// unsigned; the room past the end holds weight 0 (flipped: the least).
struct PairList {
  static constexpr std::int16_t kFlip = static_cast<std::int16_t>(0x8000);
  std::array<std::int16_t, kSymbolCount + kGroup> weight;
  std::array<std::uint16_t, kSymbolCount + kGroup> entry;
  std::array<std::uint16_t, kSymbolCount + kGroup> position;
  std::size_t size = 0;

  static std::int16_t Flip(std::uint16_t w) { return static_cast<std::int16_t>(w ^ 0x8000u); }
  static std::uint16_t Unflip(std::int16_t w) {
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(w) ^ 0x8000u);
  }
};

// Trades the pair carried along the list from `from` on, as the full scan
// would, until it carries `heaviest`.
#if defined(__SSE2__)
void Scan(PairList& list, std::size_t from, std::int16_t& carried_weight,
          std::uint16_t& carried_entry, std::int16_t heaviest) {
  // The lanes that a shift by 1, 2 or 4 leaves empty, filled with the
  // least weight.
  const __m128i least1 = _mm_setr_epi16(PairList::kFlip, 0, 0, 0, 0, 0, 0, 0);
  const __m128i least2 = _mm_setr_epi16(PairList::kFlip, PairList::kFlip, 0, 0, 0, 0, 0, 0);
  const __m128i least4 = _mm_setr_epi16(PairList::kFlip, PairList::kFlip, PairList::kFlip,
                                        PairList::kFlip, 0, 0, 0, 0);
  for (std::size_t k = from; k < list.size && carried_weight != heaviest; k += kGroup) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list.weight.data() + k));
    // The heaviest of the group up to each lane, then of everything met
    // before each lane.
    __m128i upto = _mm_max_epi16(w, _mm_or_si128(_mm_slli_si128(w, 2), least1));
    upto = _mm_max_epi16(upto, _mm_or_si128(_mm_slli_si128(upto, 4), least2));
    upto = _mm_max_epi16(upto, _mm_or_si128(_mm_slli_si128(upto, 8), least4));
    const __m128i carried = _mm_set1_epi16(carried_weight);
    const __m128i before = _mm_max_epi16(_mm_or_si128(_mm_slli_si128(upto, 2), least1), carried);
    auto trades = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi16(w, before)));
    while (trades != 0) {
      const std::size_t t = k + static_cast<std::size_t>(__builtin_ctz(trades)) / 2;
      std::swap(carried_weight, list.weight[t]);
      std::swap(carried_entry, list.entry[t]);
      trades &= trades - 1;
      trades &= trades - 1;
    }
  }
}
#else
void Scan(PairList& list, std::size_t from, std::int16_t& carried_weight,
          std::uint16_t& carried_entry, std::int16_t heaviest) {
  for (std::size_t k = from; k < list.size && carried_weight != heaviest; ++k) {
    // A trade without a branch: the list runs into the thousands of trades
    // on blocks whose symbols weigh much alike.
    const std::int16_t w = list.weight[k];
    const std::uint16_t e = list.entry[k];
    const bool trade = carried_weight < w;
    list.weight[k] = trade ? carried_weight : w;
    list.entry[k] = trade ? carried_entry : e;
    carried_weight = trade ? w : carried_weight;
    carried_entry = trade ? e : carried_entry;
  }
}
#endif

}  // namespace

void SortWeights(std::span<std::uint16_t> weight, std::span<std::uint16_t> entry) {
  const std::size_t n = weight.size();
  if (n < 2 || n > kSymbolCount) return;
  PairList list;
  list.weight.fill(PairList::kFlip);
  for (std::size_t p = n; p-- > 0;) {
    if (weight[p] == 0) continue;
    list.weight[list.size] = PairList::Flip(weight[p]);
    list.entry[list.size] = entry[p];
    list.position[list.size] = static_cast<std::uint16_t>(p);
    ++list.size;
  }
  // Each scan carries the heaviest pair left to i, so the weights come out
  // in falling order.
  std::array<std::int16_t, kSymbolCount> falling;
  std::copy_n(list.weight.begin(), list.size, falling.begin());
  std::sort(falling.begin(), falling.begin() + static_cast<std::ptrdiff_t>(list.size),
            std::greater<>());
  std::size_t front = 0;
  for (std::size_t i = n - 1; i >= 1 && front < list.size; --i) {
    const std::int16_t heaviest = falling[front];
    std::int16_t carried_weight = list.weight[front];
    std::uint16_t carried_entry = list.entry[front];
    const std::size_t taken = list.position[front];
    ++front;
    if (taken != i) {  // i held a 0
      weight[taken] = 0;
      entry[taken] = entry[i];
    }
    Scan(list, front, carried_weight, carried_entry, heaviest);
    weight[i] = PairList::Unflip(carried_weight);
    entry[i] = carried_entry;
  }
  for (std::size_t k = front; k < list.size; ++k) {
    weight[list.position[k]] = PairList::Unflip(list.weight[k]);
    entry[list.position[k]] = list.entry[k];
  }
}

}  // namespace compress
