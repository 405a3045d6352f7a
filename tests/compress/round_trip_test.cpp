// round_trip_test.cpp - every method reads back what it wrote, and the
// decoders stand up to damaged payloads.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "compress/engine.h"
#include "compress/token_stream.h"
#include "tests/compress/engine_helpers.h"

namespace {

using namespace engine_test;
using compress::DecodeResult;
using compress::DecodeStatus;

// The name only labels failures; make builds a block of the given size, and some generators ignore
// the seed.
struct Generator {
  const char* name;
  std::function<Bytes(std::uint32_t seed, std::size_t size)> make;
};

const Generator kGenerators[] = {
    {"english", EnglishText},
    {"source", SourceCode},
    {"random", RandomBytes},
    {"runs", LongRuns},
    {"all 90h", [](std::uint32_t, std::size_t n) { return Repeat(0x90, n); }},
    {"all spaces", [](std::uint32_t, std::size_t n) { return Repeat(0x20, n); }},
    {"pattern", [](std::uint32_t seed, std::size_t n) {
       // Seeds 1 to 3 pick "abc", "xyzzy " and the pattern holding 90h, the byte that marks a
       // match in the token stream and so has to be escaped as a literal.
       static const std::string_view kPatterns[] = {"ab", "abc", "xyzzy ", "\x90\x90z"};
       return RepeatedPattern(kPatterns[seed % 4], n);
     }},
};

// 59 to 64 straddle 60, which is both the longest match and the number of preset spaces.
const std::size_t kSizes[] = {1, 2, 3, 4, 59, 60, 61, 62, 63, 64, 200, 1000, 6123, 6124};

// The result is cut to the count the decoder reports, so comparing it with the block checks the
// count as well as the bytes.
Bytes Decoded(DecodeResult (*decode)(std::span<const std::uint8_t>, std::span<std::uint8_t>),
              const Bytes& payload, std::size_t room, DecodeStatus& status) {
  Bytes out(room);
  const DecodeResult d = decode(payload, out);
  status = d.status;
  out.resize(d.produced);
  return out;
}

TEST(RoundTrip, EveryMethodReadsBackItsBlock) {
  for (const Generator& g : kGenerators) {
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      for (std::size_t size : kSizes) {
        const Bytes block = g.make(seed, size);
        SCOPED_TRACE(std::string(g.name) + " seed " + std::to_string(seed) + " size " +
                     std::to_string(size));
        DecodeStatus status{};

        Bytes area = FreshWorkArea();
        const Outcome tokens = TokenStream(block, area);
        ASSERT_TRUE(tokens.ok);
        // A literal costs at most two bytes (90h is doubled), a match costs four for three or
        // more, and the end mark adds two. A single 90h meets the bound exactly: 90 90 90 00, four
        // bytes for size 1.
        ASSERT_LE(tokens.bytes.size(), 2 * size + 2);
        EXPECT_EQ(Decoded(compress::DecodeTokenStream, tokens.bytes, size, status), block);
        EXPECT_EQ(status, DecodeStatus::kOk);

        const Outcome lz = LzHuffmanPayload(block);
        ASSERT_TRUE(lz.ok);
        EXPECT_EQ(Decoded(compress::DecodeLzHuffman, lz.bytes, size, status), block);
        EXPECT_EQ(status, DecodeStatus::kOk);
        // Decoding to tokens must restore the very stream that the match pass made, not merely one
        // that expands to the same block.
        EXPECT_EQ(Decoded(compress::DecodeLzHuffmanTokens, lz.bytes, kTokenAreaSize, status),
                  tokens.bytes);

        const Outcome rle = RunLengthPayload(block);
        ASSERT_TRUE(rle.ok);
        EXPECT_EQ(Decoded(compress::DecodeRunLength, rle.bytes, size, status), block);
        EXPECT_EQ(status, DecodeStatus::kOk);

        // The stored method has no payload format of its own, so the block serves as its payload.
        EXPECT_EQ(Decoded(compress::DecodeStored, block, size, status), block);
      }
    }
  }
}

TEST(RoundTrip, InputsLongerThanTheWindowReadBack) {
  // The engine takes up to 65535 bytes in one call: the window wraps, old
  // positions leave their chains, and the counts are halved.
  for (const Generator& g : kGenerators) {
    SCOPED_TRACE(g.name);
    const Bytes block = g.make(9, 30000);
    Bytes area = FreshWorkArea();
    const Outcome tokens = TokenStream(block, area, 65535);
    ASSERT_TRUE(tokens.ok);
    DecodeStatus status{};
    EXPECT_EQ(Decoded(compress::DecodeTokenStream, tokens.bytes, block.size(), status), block);
    EXPECT_EQ(status, DecodeStatus::kOk);
  }
}

TEST(RoundTrip, AReusedWorkAreaCodesLikeAFreshOne) {
  Bytes area = FreshWorkArea();
  // Leaves random data throughout the area; the streams below must not depend on it.
  ASSERT_TRUE(TokenStream(RandomBytes(1, kBlockSize), area).ok);
  for (std::size_t size : {1u, 60u, 61u, 63u, 500u}) {
    // Size 1 gives a lone space, as Repeat then adds no x. The area is not renewed between sizes,
    // so each block also follows the one before it.
    const Bytes block = Concat({Repeat('x', size - 1), Hex("20")});
    const Outcome again = TokenStream(block, area);
    EXPECT_EQ(ToHex(again.bytes), ToHex(TokenStream(block).bytes)) << size;
  }
}

TEST(RoundTrip, DecodersReportShortRoomAndDamage) {
  const Bytes block = EnglishText(4, 3000);
  const Outcome lz = LzHuffmanPayload(block);
  ASSERT_TRUE(lz.ok);
  DecodeStatus status{};
  // The reference decoder refuses a match whole when it does not fit. Under that rule the count is
  // 2999 only if the last token is a literal, so another seed or size may need another number.
  EXPECT_EQ(Decoded(compress::DecodeLzHuffman, lz.bytes, 2999, status).size(), 2999u);
  EXPECT_EQ(status, DecodeStatus::kOutputOverflow);
  Decoded(compress::DecodeStored, block, 2999, status);
  EXPECT_EQ(status, DecodeStatus::kOutputOverflow);

  // The short cases vary 02 00 09 43 04 0A: two entries of nine bits, 67 = 2 + 65 for the byte 41h
  // and 258 = 2 + 256 for the end symbol. In the last byte, two bits finish the second entry, two
  // are the codes 0 and 1, and four are zero padding; 8A sets the top one.
  const struct {
    const char* name;
    Bytes payload;
    DecodeStatus status;
  } cases[] = {
      {"cut short", Bytes(lz.bytes.begin(), lz.bytes.end() - 1), DecodeStatus::kTruncated},
      {"header only", Hex("02 00"), DecodeStatus::kTruncated},
      {"byte after the end", Concat({lz.bytes, Hex("00")}), DecodeStatus::kTrailingBytes},
      {"odd entry count", Hex("03 00 09 43 04 0A"), DecodeStatus::kBadTree},
      {"wrong entry width", Hex("02 00 0A 43 04 0A"), DecodeStatus::kBadTree},
      {"a leaf out of range", Hex("02 00 09 FF 05 0A"), DecodeStatus::kBadTree},
      {"one symbol twice", Hex("02 00 09 43 86 0A"), DecodeStatus::kBadTree},
      {"padding not zero", Hex("02 00 09 43 04 8A"), DecodeStatus::kBadCode},
      // The tree of 41 41 41 41, then 41 and a match at distance 64 (u = 63)
      // after one byte: past the 60 preset spaces.
      {"match before the preset spaces", Hex("04 00 09 45 08 16 04 90 FF 01"),
       DecodeStatus::kBadDistance},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded(compress::DecodeLzHuffman, c.payload, kBlockSize, status);
    EXPECT_EQ(status, c.status) << compress::DecodeStatusText(status);
  }

  // A match is 90h, its length from 3 to 60, then distance - 1 with the low byte first. 3D 00 is
  // therefore distance 62, one more than the 61 available after a single byte.
  const struct {
    const char* name;
    Bytes tokens;
    DecodeStatus status;
  } token_cases[] = {
      {"no end", Hex("41"), DecodeStatus::kTruncated},
      {"distance past the preset spaces", Hex("41 90 03 3D 00 90 00"), DecodeStatus::kBadDistance},
      {"length 2", Hex("41 90 02 00 00 90 00"), DecodeStatus::kBadCode},
      {"length 61", Hex("41 90 3D 00 00 90 00"), DecodeStatus::kBadCode},
      {"bytes after the end", Hex("41 90 00 41"), DecodeStatus::kTrailingBytes},
  };
  for (const auto& c : token_cases) {
    SCOPED_TRACE(c.name);
    Decoded(compress::DecodeTokenStream, c.tokens, kBlockSize, status);
    EXPECT_EQ(status, c.status) << compress::DecodeStatusText(status);
  }
  // Distance 61 after one byte reaches the first of the 60 preset spaces.
  EXPECT_EQ(ToHex(Decoded(compress::DecodeTokenStream, Hex("41 90 03 3C 00 90 00"), 10, status)),
            "41 20 20 20");
  // The same tree as the kBadDistance case, with another distance: here the eight prefix bits read
  // as CFh, which is u = 60. With 61 bytes coded no extra bits follow, so the distance is 61.
  EXPECT_EQ(ToHex(Decoded(compress::DecodeLzHuffman, Hex("04 00 09 45 08 16 04 90 E7 01"), 10,
                          status)),
            "41 20 20 20");
}

// Random and damaged payloads: every decoder gives a status and stays inside
// its buffers (the sanitizer build checks the second part).
TEST(RoundTrip, DecodersSurviveRandomAndMutatedPayloads) {
  using Decoder = DecodeResult (*)(std::span<const std::uint8_t>, std::span<std::uint8_t>);
  // Every payload goes to all five decoders, whichever method it was made for.
  const Decoder decoders[] = {compress::DecodeStored, compress::DecodeRunLength,
                              compress::DecodeLzHuffman, compress::DecodeLzHuffmanTokens,
                              compress::DecodeTokenStream};
  // The seed is fixed, so a failing round can be repeated.
  const std::uint32_t seed = 20261222;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::vector<Bytes> valid;
  for (std::uint32_t s = 1; s <= 8; ++s) {
    const Bytes block = kGenerators[s % std::size(kGenerators)].make(s, 100 + rng() % 3000);
    valid.push_back(LzHuffmanPayload(block).bytes);
    valid.push_back(RunLengthPayload(block).bytes);
    valid.push_back(TokenStream(block).bytes);
  }
  Bytes out(kBlockSize);
  for (int round = 0; round < 4000; ++round) {
    Bytes payload;
    // One round in four starts from random bytes; the others damage a valid payload, which gets
    // further into a decoder before it fails.
    if (round % 4 == 0) {
      payload = RandomBytes(static_cast<std::uint32_t>(rng()), rng() % 64);
      if (payload.size() >= 3 && rng() % 2 == 0) {
        // An even count from 2 to 80 fits the low byte and passes the parity check, so the random
        // bytes after it are read as tree entries.
        const auto m = static_cast<unsigned>(2 + 2 * (rng() % 40));  // a plausible tree header
        payload[0] = static_cast<std::uint8_t>(m);
        payload[1] = 0;
        payload[2] = 9;
      }
    } else {
      // Works on a copy, so damage does not build up in valid from round to round.
      payload = valid[rng() % valid.size()];
      const unsigned edits = 1 + rng() % 4;
      // A cut at position 0 leaves nothing to index, and rng() % 0 is undefined, hence the test
      // for empty before each edit.
      for (unsigned e = 0; e < edits && !payload.empty(); ++e) {
        const std::size_t at = rng() % payload.size();
        switch (rng() % 4) {
          case 0: payload[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
          case 1: payload[at] = static_cast<std::uint8_t>(rng()); break;
          case 2: payload.resize(at); break;
          default: payload.insert(payload.begin() + static_cast<long>(at), static_cast<std::uint8_t>(rng()));
        }
      }
    }
    // Half the rounds get less room than the full buffer, possibly none, to reach the overflow
    // paths.
    const std::size_t room = rng() % 2 == 0 ? out.size() : rng() % out.size();
    for (Decoder decode : decoders) {
      const DecodeResult d = decode(payload, std::span(out).first(room));
      ASSERT_LE(d.produced, room) << "round " << round;
    }
  }
}

TEST(RoundTrip, HuffmanPassSurvivesDamagedTokenStreams) {
  const std::uint32_t seed = 77;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const Bytes block = EnglishText(seed, 2000);
  for (int round = 0; round < 500; ++round) {
    // The area carries counts and pass state from the match pass into the Huffman pass, so each
    // round needs its own.
    Bytes area = FreshWorkArea();
    Outcome tokens = TokenStream(block, area);
    ASSERT_TRUE(tokens.ok);
    // The damage comes after the match pass has counted its symbols, so the Huffman pass may meet
    // tokens that its counts do not cover.
    for (int e = 0; e < 3; ++e) tokens.bytes[rng() % tokens.bytes.size()] = static_cast<std::uint8_t>(rng());
    const Outcome coded = CodeTokens(tokens.bytes, area);
    // Either outcome is accepted; only the sizes are bounded, and the consumed count has to hold
    // on failure too.
    if (coded.ok) {
      ASSERT_LE(coded.bytes.size(), kBufferSize);
    }
    ASSERT_LE(coded.consumed, tokens.bytes.size());
  }
}

}  // namespace
