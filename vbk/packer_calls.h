// packer_calls.h - vbk's one way into the packer.
#pragma once

#include <cstddef>
#include <string>

#include "platform/files.h"

namespace vbk {

// The largest book the packed format describes.
[[nodiscard]] std::size_t LargestPackableBook();

// Lets `packs` packs run at once: each needs its block buffer and the
// memory of its trials. Gives the threads each pack's block coder takes, so
// that all the packs together use the machine's cores.
[[nodiscard]] unsigned AllowPacksAtOnce(unsigned packs);

// Packs the first `size` bytes of the book `book_name` into `packed` (an
// empty file, open for reading and writing): the bytes corvane writes,
// its blocks coded on `coder_threads` threads. Gives an empty text, or what
// went wrong.
[[nodiscard]] std::string PackInto(const std::string& book_name, std::size_t size,
                                   platform::File& packed, unsigned coder_threads);

}  // namespace vbk
