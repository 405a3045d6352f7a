// weight_sort_reference_test.cpp - the coder's symbol order against the
// quadratic sort that defines it, ties included.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "compress/weight_sort.h"
#include "compress/work_area.h"
#include "tests/compress/engine_helpers.h"
#include "tests/compress/reference_weight_sort.h"

namespace {

using Weights = std::vector<std::uint16_t>;

// Runs the sort under test and the reference sort on equal copies and compares both the sorted
// weights and the entries that travel with them. The entries start as distinct numbers, 629 + s,
// so two symbols of equal weight that end up swapped are noticed even though the weights alone
// would match. The tests feed it seeded random weights, regular patterns and symbol counts taken
// from packed blocks. The result is returned as well as expected, so that loops can stop at the
// first mismatch.
bool SameOrder(const Weights& weights, const char* what) {
  Weights w1 = weights;
  Weights w2 = weights;
  Weights e1(weights.size());
  for (std::size_t s = 0; s < e1.size(); ++s) e1[s] = static_cast<std::uint16_t>(629 + s);
  Weights e2 = e1;
  compress::SortWeights(w1, e1);
  reference::ReferenceSortWeights(w2, e2);
  EXPECT_EQ(w1, w2) << what;
  EXPECT_EQ(e1, e2) << what;
  return w1 == w2 && e1 == e2;
}

TEST(WeightSortReference, SeededWeightsWithManyTies) {
  std::mt19937 rng(315);
  for (int round = 0; round < 3000; ++round) {
    // Sizes up to the full 315; weights from few values (many ties, many
    // zeros) to many.
    const std::size_t n = round % 3 == 0 ? 315 : rng() % 316;
    const unsigned spread = std::vector<unsigned>{1, 2, 3, 5, 30, 1000, 65535}[rng() % 7];
    const unsigned zeros = rng() % 4;  // in quarters
    Weights w(n);
    for (auto& x : w) {
      // With zeros at 3 about three weights in four are forced to 0. The + 1 makes spread itself
      // reachable, so 1 gives weights 0 and 1, and 65535 covers the full 16 bits.
      x = rng() % 4 < zeros ? std::uint16_t{0} : static_cast<std::uint16_t>(rng() % (spread + 1));
    }
    if (!SameOrder(w, "seeded")) return;
  }
}

TEST(WeightSortReference, OrderedAndEqualWeights) {
  Weights rising(315);
  Weights falling(315);
  Weights saw(315);
  for (std::size_t s = 0; s < 315; ++s) {
    rising[s] = static_cast<std::uint16_t>(s);
    falling[s] = static_cast<std::uint16_t>(315 - s);
    // Each weight from 0 to 6 occurs 45 times here, with its equal partners always seven places
    // apart.
    saw[s] = static_cast<std::uint16_t>(s % 7);
  }
  EXPECT_TRUE(SameOrder(rising, "rising"));
  EXPECT_TRUE(SameOrder(falling, "falling"));
  EXPECT_TRUE(SameOrder(saw, "saw"));
  EXPECT_TRUE(SameOrder(Weights(315, 0), "all zero"));
  EXPECT_TRUE(SameOrder(Weights(315, 9), "all equal"));
  EXPECT_TRUE(SameOrder({}, "none"));
  EXPECT_TRUE(SameOrder({5}, "one"));
}

TEST(WeightSortReference, CountsOfRealBlocks) {
  namespace wa = compress::work_area;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    // Ordinary text, few letters, and few letters with a random byte every
    // 20, which puts nearly every literal in use.
    const engine_test::Bytes block = seed % 3 == 0   ? engine_test::MixedText(seed, 6124)
                                     : seed % 3 == 1 ? engine_test::RandomOver(seed, "abc ", 6124)
                                                     : engine_test::Sprinkled(seed, "ab", 20, 6124);
    engine_test::Bytes area = engine_test::FreshWorkArea();
    // This pass must succeed first, since it leaves in the work area the 16-bit symbol counts that
    // are loaded below.
    ASSERT_TRUE(engine_test::TokenStream(block, area).ok);
    Weights w(315);
    for (std::size_t s = 0; s < w.size(); ++s) w[s] = wa::Load16(area.data(), wa::kSymbolCounts + 2 * s);
    if (!SameOrder(w, "block counts")) return;
  }
}

}  // namespace
