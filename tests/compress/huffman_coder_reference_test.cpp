// huffman_coder_reference_test.cpp - the engine's Huffman pass against the
// straightforward one in reference_huffman_coder.cpp: the same payload, the
// same tokens consumed and the same work area after the pass, for sound and
// damaged token streams and for too little room.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>

#include "compress/engine.h"
#include "tests/compress/engine_helpers.h"
#include "tests/compress/reference_huffman_coder.h"

namespace {

using namespace engine_test;

// Both passes over `tokens` with copies of `area`; false (after reporting)
// on the first difference.
bool SameAsReference(std::span<const std::uint8_t> tokens, const Bytes& area,
                     std::uint16_t capacity, const std::string& what) {
  Bytes fast_area = area;
  Bytes slow_area = area;
  Bytes fast(kTokenAreaSize, 0);
  Bytes slow(kTokenAreaSize, 0);
  auto fast_in = static_cast<std::uint16_t>(tokens.size());
  auto slow_in = fast_in;
  std::uint16_t fast_out = capacity;
  std::uint16_t slow_out = capacity;
  const bool fast_ok = compress::HuffmanPass(tokens, fast_in, fast, fast_out, fast_area, true);
  const bool slow_ok =
      reference::ReferenceHuffmanPass(tokens, slow_in, slow, slow_out, slow_area, true);
  const bool same = fast_ok == slow_ok && fast_in == slow_in && fast_out == slow_out &&
                    fast == slow && fast_area == slow_area;
  EXPECT_TRUE(same) << what << ": " << tokens.size() << " token bytes, room " << capacity
                    << ", ok " << fast_ok << "/" << slow_ok << ", written " << fast_out << "/"
                    << slow_out << (fast_area == slow_area ? "" : ", work areas differ");
  return same;
}

TEST(HuffmanCoderReference, SeededBlocks) {
  for (std::uint32_t seed = 0; seed < 400; ++seed) {
    const std::size_t size = seed < 140 ? seed : 1 + (seed * 2654435761u) % kBlockSize;
    const Bytes block = ShapedBlock(seed, size);
    Bytes area = FreshWorkArea();
    const Outcome tokens = TokenStream(block, area);
    ASSERT_TRUE(tokens.ok);
    if (!SameAsReference(tokens.bytes, area, kBufferSize, "seed " + std::to_string(seed))) return;
  }
}

TEST(HuffmanCoderReference, CodesOver16BitsAndLittleRoom) {
  // Fibonacci-like counts make a code of 17 bits; a room of 100 bytes stops
  // the pass inside the tree or the codes.
  const Bytes long_code = RunsBlock(
      {{'a', 1364}, {'b', 843}, {'c', 322}, {'d', 199}, {'e', 76}, {'f', 47}, {'g', 18},
       {'h', 11}, {'i', 4}, {'j', 3}, {'k', 1}},
      {{3, 2207}, {4, 521}, {5, 123}, {6, 29}, {7, 7}, {8, 1}});
  for (const Bytes& block : {long_code, MixedText(3, 2000), RandomBytes(4, 3000)}) {
    Bytes area = FreshWorkArea();
    const Outcome tokens = TokenStream(block, area);
    ASSERT_TRUE(tokens.ok);
    for (std::uint16_t room : {std::uint16_t{0}, std::uint16_t{7}, std::uint16_t{100},
                               std::uint16_t{700}, kBufferSize}) {
      if (!SameAsReference(tokens.bytes, area, room, "room " + std::to_string(room))) return;
    }
  }
}

TEST(HuffmanCoderReference, ForgedCounts) {
  // Counts set by hand rather than by the match pass: few distinct weights,
  // so that many nodes tie, totals past 16 bits, where the merging stops,
  // and few symbols in use. The token stream is a real one, so symbols that
  // the counts leave out stop the pass.
  std::mt19937 rng(47);
  Bytes counted = FreshWorkArea();
  const Outcome tokens = TokenStream(MixedText(5, 1500), counted);
  ASSERT_TRUE(tokens.ok);
  for (int round = 0; round < 600; ++round) {
    Bytes area = counted;
    const std::uint32_t in_use = 1 + static_cast<std::uint32_t>(rng()) % 315;
    const std::uint32_t top = round % 3 == 0 ? 4 : round % 3 == 1 ? 40 : 0xFFFF;
    for (unsigned s = 0; s < 315; ++s) {
      const std::uint32_t w =
          static_cast<std::uint32_t>(rng()) % 315 < in_use ? 1 + static_cast<std::uint32_t>(rng()) % top : 0;
      area[2 * s] = static_cast<std::uint8_t>(w);
      area[2 * s + 1] = static_cast<std::uint8_t>(w >> 8);
    }
    if (!SameAsReference(tokens.bytes, area, kBufferSize, "round " + std::to_string(round))) {
      return;
    }
  }
}

TEST(HuffmanCoderReference, DamagedTokenStreams) {
  std::mt19937 rng(31);
  for (int round = 0; round < 1500; ++round) {
    const Bytes block = ShapedBlock(static_cast<std::uint32_t>(rng()), 1 + rng() % 2000);
    Bytes area = FreshWorkArea();
    Outcome tokens = TokenStream(block, area);
    ASSERT_TRUE(tokens.ok);
    for (unsigned e = 0; e < 3; ++e) {
      tokens.bytes[rng() % tokens.bytes.size()] = static_cast<std::uint8_t>(rng());
    }
    if (rng() % 4 == 0) tokens.bytes.resize(rng() % tokens.bytes.size());
    if (!SameAsReference(tokens.bytes, area, kBufferSize, "round " + std::to_string(round))) {
      return;
    }
  }
}

}  // namespace
