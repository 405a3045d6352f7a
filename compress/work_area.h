// work_area.h - the layout of the coder work area and byte-wise access to it.
//
// The LZ-Huffman coder keeps all of its state for one block inside the
// 42460-byte work area that the caller hands in. The match pass uses the
// whole area; the Huffman pass, which runs only after the match pass is done,
// lays its own tables over the start of it (the counts, the node room, the
// match pass state, the running total and the first part of the window).
// Every table sits at a fixed offset, in the order listed below.
//
// The area is plain bytes with no alignment promise; its 16- and 32-bit
// fields are stored low byte first, like every number the engine writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "compress/engine.h"
#include "compress/format.h"
#include "platform/little_endian.h"

namespace compress::work_area {

using format::kEndSymbol;
using format::kMatchSymbolBase;
using format::kSymbolCount;
inline constexpr unsigned kNodeCount = 2 * kSymbolCount - 1;  // 629 tree nodes at most

// --- The match pass's view ---
inline constexpr std::size_t kSymbolCounts = 0;                               // 315 x u16
inline constexpr std::size_t kNodeRoom = kSymbolCounts + 2 * kSymbolCount;    // 314 x u16
inline constexpr std::size_t kMatchState = kNodeRoom + 2 * (kSymbolCount - 1);  // u16
inline constexpr std::size_t kCountTotal = kMatchState + 2;                   // u16
inline constexpr std::size_t kWindow = kCountTotal + 2;                       // 8247 bytes
inline constexpr unsigned kWindowSize = 8247;  // positions
inline constexpr std::size_t kWindowCopy = kWindow + kWindowSize;             // 60 bytes
inline constexpr unsigned kLookaheadSize = format::kLongestMatch;
inline constexpr std::size_t kChainNext = kWindowCopy + kLookaheadSize;       // 8247 x s16
inline constexpr std::size_t kHashSize = 4096;
inline constexpr std::size_t kChainHead = kChainNext + 2 * kWindowSize;       // 4096 x s16
inline constexpr std::size_t kChainTail = kChainHead + 2 * kHashSize;         // 4096 x s16
inline constexpr std::size_t kFillPosition = kChainTail + 2 * kHashSize;      // u16
inline constexpr std::size_t kMatchPosition = kFillPosition + 2;              // u16
inline constexpr std::size_t kMatchSuspended = kMatchPosition + 2;            // 4 x u16
inline constexpr std::size_t kLookahead = kMatchSuspended + 8;                // u8
inline constexpr std::size_t kMatchAreaEnd = kLookahead + 1;

static_assert(kWindow == 1262 && kChainNext == 9569 && kFillPosition == 42447);
static_assert(kMatchAreaEnd == kWorkAreaSize);

// --- The Huffman pass's view ---
inline constexpr std::size_t kNodeWeight = 0;                                 // 629 x u16
inline constexpr std::size_t kHeaderCount = kNodeWeight + 2 * kNodeCount;     // u16
inline constexpr std::size_t kParentTableSize = kNodeCount + kSymbolCount;    // 944
inline constexpr std::size_t kParentTable = kHeaderCount + 2;                 // 944 x s16
inline constexpr std::size_t kNodeEntry = kParentTable + 2 * kParentTableSize;  // 629 x u16
inline constexpr std::size_t kExtraBits = kNodeEntry + 2 * kNodeCount;        // u8
inline constexpr std::size_t kCodedSoFar = kExtraBits + 1;                    // u16
inline constexpr std::size_t kNextExtraStep = kCodedSoFar + 2;                // u16
inline constexpr std::size_t kSymbolTotal = kNextExtraStep + 2;               // u16
inline constexpr std::size_t kLeafOffset = kSymbolTotal + 2;                  // u16
// The bit accumulator is 32 bits wide: a value of up to 16 bits goes in above
// up to 7 pending bits, which takes 23.
inline constexpr std::size_t kBitAccumulator = kLeafOffset + 2;               // u32
inline constexpr std::size_t kHuffmanState = kBitAccumulator + 4;             // u8
inline constexpr std::size_t kPendingBits = kHuffmanState + 1;                // u8
inline constexpr std::size_t kHuffmanSuspended = kPendingBits + 1;            // u16, u16, u8, u16
inline constexpr std::size_t kHuffmanAreaEnd = kHuffmanSuspended + 7;

static_assert(kNodeWeight + 2 * kNodeCount == kSymbolCounts + 2 * kSymbolCount +
                                                  2 * (kSymbolCount - 1),
              "the node weights grow from the counts over the node room");
static_assert(kHeaderCount == kMatchState);
static_assert(kHuffmanAreaEnd < kWindowCopy, "the Huffman tables stay inside the window");

// Leaf identifiers in NodeEntry and ParentTable are kNodeCount + symbol.
inline constexpr unsigned kLeafBase = kNodeCount;

// --- Access ---
using Area = std::span<std::uint8_t>;

[[nodiscard]] inline std::uint16_t Load16(const std::uint8_t* area, std::size_t offset) {
  return platform::LoadLe16({area + offset, 2});
}
inline void Store16(std::uint8_t* area, std::size_t offset, std::uint16_t v) {
  platform::StoreLe16({area + offset, 2}, v);
}
[[nodiscard]] inline std::uint32_t Load32(const std::uint8_t* area, std::size_t offset) {
  return platform::LoadLe32({area + offset, 4});
}
inline void Store32(std::uint8_t* area, std::size_t offset, std::uint32_t v) {
  platform::StoreLe32({area + offset, 4}, v);
}

// A table of 16-bit entries at a fixed offset of the area.
template <typename T, std::size_t kOffset>
struct Table16 {
  static_assert(sizeof(T) == 2);
  std::uint8_t* area;
  [[nodiscard]] T operator[](std::size_t i) const {
    return static_cast<T>(Load16(area, kOffset + 2 * i));
  }
  void Set(std::size_t i, T v) const {
    Store16(area, kOffset + 2 * i, static_cast<std::uint16_t>(v));
  }
};

// Room that both passes keep free in front of each token they write (and of
// each tree entry), beyond its last byte.
inline constexpr unsigned kTokenRoom = 6;

// Pass states of both passes: 0 is fresh; any other value means the pass
// stopped early, and its result was final.
inline constexpr std::uint8_t kFresh = 0;

}  // namespace compress::work_area
