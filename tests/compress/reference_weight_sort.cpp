// reference_weight_sort.cpp - see reference_weight_sort.h.

#include "tests/compress/reference_weight_sort.h"

namespace reference {

// Each pass carries the largest weight left up to slot i, so weights end ascending. Each displaced
// pair moves down, and the strict comparison fixes how ties fall: weights 2, 1, 1 with entries a,
// b, c become c, b, a.
void ReferenceSortWeights(std::span<std::uint16_t> weight, std::span<std::uint16_t> entry) {
  for (std::size_t i = weight.size(); i-- > 1;) {
    std::uint16_t carried_weight = weight[i];
    std::uint16_t carried_entry = entry[i];
    for (std::size_t j = i; j-- > 0;) {
      const std::uint16_t w = weight[j];
      if (carried_weight < w) {
        const std::uint16_t e = entry[j];
        weight[j] = carried_weight;
        entry[j] = carried_entry;
        carried_weight = w;
        carried_entry = e;
      }
    }
    weight[i] = carried_weight;
    entry[i] = carried_entry;
  }
}

}  // namespace reference
