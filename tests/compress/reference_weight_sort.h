// reference_weight_sort.h - the Huffman coder's selection sort as first
// written, quadratic in the number of symbols: the definition of the order
// that compress::SortWeights must give.
#pragma once

#include <cstdint>
#include <span>

namespace reference {

void ReferenceSortWeights(std::span<std::uint16_t> weight, std::span<std::uint16_t> entry);

}  // namespace reference
