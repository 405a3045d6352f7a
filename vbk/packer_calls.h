// packer_calls.h - vbk's one way into the packer: a whole book in memory
// becomes the bytes of its packed book, the same bytes corvane writes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vbk {

// The largest book the packed format describes.
[[nodiscard]] std::size_t LargestPackableBook();

// Packs `book` into `packed`. Gives false, with `packed` empty, for a book
// larger than LargestPackableBook(). Safe to call from several threads.
[[nodiscard]] bool PackBookBytes(std::span<const std::uint8_t> book,
                                 std::vector<std::uint8_t>& packed);

}  // namespace vbk
