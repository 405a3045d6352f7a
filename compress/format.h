// format.h - the numbers of the block payloads, named once; the encoders and
// the decoders take them from here. See docs/packed-book-format.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace compress::format {

// The repeat marker of both the run-length payload and the token stream.
inline constexpr std::uint8_t kRepeatMarker = 0x90;
// After a marker: one byte 90h (run-length payload), the end (token stream).
inline constexpr std::uint8_t kMarkerEscape = 0x00;
inline constexpr std::uint8_t kEndCode = 0x00;

// --- Run-length payload ---
inline constexpr unsigned kShortestRun = 4;    // a run of 4 to 255 is the byte, 90h, n
inline constexpr unsigned kLongestRun = 255;

// --- Token stream and coding symbols ---
inline constexpr unsigned kShortestMatch = 3;
inline constexpr unsigned kLongestMatch = 60;
inline constexpr unsigned kSymbolCount = 315;  // 0-255 literals, 256 end, 257-314 matches
inline constexpr unsigned kEndSymbol = 256;
inline constexpr unsigned kMatchSymbolBase = 254;  // symbol = match length + 254
inline constexpr unsigned kLargestTree = 2 * (kSymbolCount - 1);  // 628 tree entries

// The history in front of every block: 60 spaces.
inline constexpr std::uint8_t kSpace = 0x20;
inline constexpr std::size_t kPresetSpaces = 60;
// No match reaches further back than this.
inline constexpr std::size_t kFarthestMatch = 8187;

// --- LZ-Huffman payload ---
inline constexpr std::size_t kPayloadHeaderSize = 3;  // M (16 bits), then W (8 bits)
inline constexpr unsigned kLongestCode = 16;
inline constexpr unsigned kPrefixCount = 64;  // distance prefix codes, u from 0 to 63
// The prefix code of u = 0 is 3 bits long; each step below adds one bit for
// u from that value on: 4 bits from 1, 5 from 4, 6 from 12, 7 from 24 and
// 8 from 48 to 63.
inline constexpr unsigned kShortestPrefix = 3;
inline constexpr std::array<unsigned, 5> kPrefixLengthSteps = {1, 4, 12, 24, 48};
[[nodiscard]] constexpr unsigned DistancePrefixLength(unsigned u) {
  unsigned length = kShortestPrefix;
  for (unsigned step : kPrefixLengthSteps) length += u >= step ? 1 : 0;
  return length;
}
// The count of bytes coded so far starts at the preset spaces and stays
// below kCodedLimit; ExtraBits is the smallest k with 64 << k above it.
inline constexpr unsigned kCodedStart = kPresetSpaces;
inline constexpr unsigned kCodedLimit = 8192;
inline constexpr unsigned kFirstExtraStep = 64;
inline constexpr unsigned kMostExtraBits = 7;

static_assert(kMatchSymbolBase + kLongestMatch == kSymbolCount - 1);
static_assert(kMatchSymbolBase + kShortestMatch == kEndSymbol + 1);
static_assert((kFirstExtraStep << kMostExtraBits) == kCodedLimit);

}  // namespace compress::format
