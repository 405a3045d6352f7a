// reference_match_finder.h - the straightforward match pass, kept as the
// reference for the engine's MatchPass: the same arguments, and the same
// token stream, counts and pass state for every block.
#pragma once

#include <cstdint>
#include <span>

namespace reference {

// As compress::MatchPass; the work area must have been reset with
// compress::ResetCoder.
[[nodiscard]] bool ReferenceMatchPass(std::span<const std::uint8_t> input,
                                      std::uint16_t& input_count, std::span<std::uint8_t> output,
                                      std::uint16_t& output_count,
                                      std::span<std::uint8_t> work_area, bool final);

}  // namespace reference
