// reference_lz_huffman_decoder.h - the bit-by-bit LZ-Huffman decoder, kept
// as the reference for compress::DecodeLzHuffman: the same status, the same
// count of bytes produced and the same bytes written, for every payload.
#pragma once

#include <cstdint>
#include <span>

#include "compress/engine.h"

namespace reference {

[[nodiscard]] compress::DecodeResult ReferenceDecodeLzHuffman(std::span<const std::uint8_t> payload,
                                                              std::span<std::uint8_t> output);

}  // namespace reference
