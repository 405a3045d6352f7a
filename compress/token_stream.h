// token_stream.h - decoders at the level of the LZ token stream, for checks
// and tests: the stream the match pass writes, and the same stream read back
// out of an LZ-Huffman payload.
#pragma once

#include <cstdint>
#include <span>

#include "compress/engine.h"

namespace compress {

// Expands a token stream (literals, 90h 90h, matches 90h L Dlo Dhi, the end
// 90h 00h) into the block. `produced` counts the block's bytes.
[[nodiscard]] DecodeResult DecodeTokenStream(std::span<const std::uint8_t> tokens,
                                             std::span<std::uint8_t> output);

// Reads an LZ-Huffman payload back into the token stream that it codes,
// with every check of DecodeLzHuffman. `produced` counts the token bytes.
[[nodiscard]] DecodeResult DecodeLzHuffmanTokens(std::span<const std::uint8_t> payload,
                                                 std::span<std::uint8_t> tokens);

}  // namespace compress
