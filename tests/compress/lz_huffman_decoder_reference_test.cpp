// lz_huffman_decoder_reference_test.cpp - the table-driven LZ-Huffman
// decoder against the bit-by-bit one: the same status, count and bytes on
// sound payloads and on damaged ones, with room to spare and with too
// little.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>

#include "compress/engine.h"
#include "tests/compress/engine_helpers.h"
#include "tests/compress/reference_lz_huffman_decoder.h"

namespace {

using namespace engine_test;

// Both decoders into rooms filled alike; false (after reporting) on the
// first difference.
bool SameAsReference(std::span<const std::uint8_t> payload, std::size_t room,
                     const std::string& what) {
  Bytes fast(room, 0xA5);
  Bytes slow(room, 0xA5);
  const compress::DecodeResult f = compress::DecodeLzHuffman(payload, fast);
  const compress::DecodeResult s = reference::ReferenceDecodeLzHuffman(payload, slow);
  const bool same = f.status == s.status && f.produced == s.produced && fast == slow;
  EXPECT_TRUE(same) << what << ": payload of " << payload.size() << ", room " << room << ": status "
                    << compress::DecodeStatusText(f.status) << " / "
                    << compress::DecodeStatusText(s.status) << ", produced " << f.produced
                    << " / " << s.produced;
  return same;
}

TEST(LzHuffmanDecoderReference, SoundPayloads) {
  for (std::uint32_t seed = 0; seed < 240; ++seed) {
    const std::size_t size = seed < 130 ? seed : 1 + (seed * 2654435761u) % kBlockSize;
    const Bytes block = ShapedBlock(seed, size);
    const Outcome payload = LzHuffmanPayload(block);
    if (!payload.ok) continue;
    for (std::size_t room : {block.size() + 8, block.size(), block.size() / 2}) {
      if (!SameAsReference(payload.bytes, room, "seed " + std::to_string(seed))) return;
    }
  }
}

TEST(LzHuffmanDecoderReference, DamagedPayloads) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 4000; ++round) {
    const auto seed = static_cast<std::uint32_t>(rng());
    const Bytes block = ShapedBlock(seed, 1 + rng() % 3000);
    Bytes payload = LzHuffmanPayload(block).bytes;
    if (payload.empty()) continue;
    switch (round % 5) {
      case 0:  // flipped bits anywhere, tree included
        for (auto k = static_cast<unsigned>(1 + rng() % 3); k > 0; --k) {
          payload[rng() % payload.size()] ^= static_cast<std::uint8_t>(1u << static_cast<unsigned>(rng() % 8));
        }
        break;
      case 1:  // flipped bits in the codes only
        payload[payload.size() / 2 + rng() % (payload.size() - payload.size() / 2)] ^=
            static_cast<std::uint8_t>(1u << static_cast<unsigned>(rng() % 8));
        break;
      case 2:  // cut short
        payload.resize(rng() % payload.size());
        break;
      case 3:  // bytes after the end
        payload.push_back(static_cast<std::uint8_t>(rng() % 2 == 0 ? 0 : rng()));
        break;
      default:  // random codes behind a sound tree
        for (std::size_t i = payload.size() / 3; i < payload.size(); ++i) {
          payload[i] = static_cast<std::uint8_t>(rng());
        }
        break;
    }
    const std::size_t room = rng() % 4 == 0 ? rng() % (block.size() + 1) : kBlockSize;
    if (!SameAsReference(payload, room, "round " + std::to_string(round))) return;
  }
}

TEST(LzHuffmanDecoderReference, RandomBytesAsPayloads) {
  std::mt19937 rng(99);
  for (int round = 0; round < 4000; ++round) {
    Bytes payload = RandomBytes(static_cast<std::uint32_t>(rng()), rng() % 200);
    if (payload.size() >= 3 && rng() % 2 == 0) {
      // A plausible header, so that the tree check is passed now and then.
      const auto m = static_cast<unsigned>(2 + 2 * (rng() % 8));
      payload[0] = static_cast<std::uint8_t>(m);
      payload[1] = 0;
      payload[2] = 9;
    }
    if (!SameAsReference(payload, rng() % 300, "round " + std::to_string(round))) return;
  }
}

}  // namespace
