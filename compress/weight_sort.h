// weight_sort.h - the order in which the Huffman coder ranks its symbols
// before it builds the code tree. Internal to the engine; the tests compare
// it with the straightforward sort that defines it.
#pragma once

#include <cstdint>
#include <span>

namespace compress {

// Sorts the (weight, entry) pairs by rising weight in the order of the
// coder's selection sort: for each position i from the top down, the scan
// from i - 1 to 0 carries the pair it holds down and trades it for every
// heavier pair it meets, and the pair it carries at the end goes to i. The
// handling of equal weights decides which symbol gets which code, so every
// version of this sort must give exactly that order. Both spans have the
// same length, at most 315.
void SortWeights(std::span<std::uint16_t> weight, std::span<std::uint16_t> entry);

}  // namespace compress
