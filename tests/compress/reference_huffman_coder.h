// reference_huffman_coder.h - the straightforward Huffman pass, kept as the
// reference for compress::HuffmanPass: the same payload, counts consumed
// and pass state for every token stream and work area.
#pragma once

#include <cstdint>
#include <span>

namespace reference {

// As compress::HuffmanPass.
[[nodiscard]] bool ReferenceHuffmanPass(std::span<const std::uint8_t> input,
                                        std::uint16_t& input_count, std::span<std::uint8_t> output,
                                        std::uint16_t& output_count,
                                        std::span<std::uint8_t> work_area, bool final);

}  // namespace reference
