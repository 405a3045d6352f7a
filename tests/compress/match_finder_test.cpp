// match_finder_test.cpp - the token streams and symbol counts of the match pass.

#include <gtest/gtest.h>

#include "compress/engine.h"
#include "compress/work_area.h"
#include "platform/little_endian.h"
#include "tests/compress/engine_helpers.h"

namespace {

using namespace engine_test;
namespace wa = compress::work_area;

// 0x41, 0x42, ...: bytes that never repeat a triple.
Bytes Distinct(std::size_t count, std::uint8_t first = 0x41) {
  Bytes out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(first + i));
  return out;
}

std::uint16_t Count(const Bytes& area, unsigned symbol) {
  return wa::Load16(area.data(), wa::kSymbolCounts + 2 * symbol);
}

TEST(MatchPass, WritesKnownTokenStreams) {
  const struct {
    const char* name;
    Bytes block;
    Bytes tokens;
  } cases[] = {
      {"empty", {}, Hex("90 00")},
      {"one byte", Hex("41"), Hex("41 90 00")},
      {"two bytes stay literals", Hex("41 41"), Hex("41 41 90 00")},
      {"run after its first byte", Hex("41 41 41 41"), Hex("41 90 03 00 00 90 00")},
      {"leading spaces match the preset ones", Hex("20 20 20 68 65 6C 6C 6F"),
       Hex("90 03 00 00 68 65 6C 6C 6F 90 00")},
      {"repeat", Hex("61 62 63 61 62 63 61 62 63"), Hex("61 62 63 90 06 02 00 90 00")},
      {"overlap into the preset space", Hex("78 79 7A 20 78 79 7A 20 78 79 7A"),
       Hex("78 79 7A 90 08 03 00 90 00")},
      {"90h doubled", Hex("61 62 90 63 64"), Hex("61 62 90 90 63 64 90 00")},
      {"100 spaces", Repeat(0x20, 100), Hex("90 3C 00 00 90 28 00 00 90 00")},
      {"three equal bytes go through the chain", Hex("61 62 62 62 63 62 62 62 64"),
       Hex("61 62 62 62 63 90 03 03 00 64 90 00")},
      {"nearest of equal lengths", FromText("abcXabcYabcZ"),
       Hex("61 62 63 58 90 03 03 00 59 90 03 03 00 5A 90 00")},
      {"longer before nearer", FromText("abcdXabcYabcdZ"),
       Hex("61 62 63 64 58 90 03 04 00 59 90 04 08 00 5A 90 00")},
      {"run of 90h matched", Hex("41 90 90 90 90 90 42"), Hex("41 90 90 90 04 00 00 42 90 00")},
      {"long run: literal then matches of up to 60", Concat({Hex("41"), Repeat(0x42, 130)}),
       Hex("41 42 90 3C 00 00 90 3C 00 00 90 09 00 00 90 00")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = TokenStream(c.block);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.consumed, c.block.size());
    EXPECT_EQ(ToHex(r.bytes), ToHex(c.tokens));
  }
}

// With three bytes of lookahead left, the run test looks one byte past the
// block: a zero byte of the fresh area for a short block, a space of the
// window for a longer one.
TEST(MatchPass, EndOfBlockLookaheadDependsOnTheBlockLength) {
  // 60 bytes: the three spaces match the preset spaces at distance 60.
  const Bytes short_block = Concat({Distinct(56), Hex("7E 20 20 20")});
  const Outcome a = TokenStream(short_block);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(ToHex(a.bytes), ToHex(Concat({Distinct(56), Hex("7E 90 03 3B 00 90 00")})));

  // 63 bytes: three literal spaces.
  const Bytes long_block = Concat({Distinct(59), Hex("7E 20 20 20")});
  const Outcome b = TokenStream(long_block);
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(ToHex(b.bytes), ToHex(Concat({long_block, Hex("90 00")})));
}

TEST(MatchPass, CountsEverySymbol) {
  Bytes area = FreshWorkArea();
  const Outcome r = TokenStream(Hex("61 62 90 63 64 90 61 62 90 63"), area);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(ToHex(r.bytes), "61 62 90 90 63 64 90 90 90 04 05 00 90 00");
  EXPECT_EQ(Count(area, 0x61), 1);
  EXPECT_EQ(Count(area, 0x90), 2);  // the literal 90h is symbol 144
  EXPECT_EQ(Count(area, 0x64), 1);
  EXPECT_EQ(Count(area, 254 + 4), 1);
  EXPECT_EQ(Count(area, 256), 1);
  EXPECT_EQ(wa::Load16(area.data(), wa::kCountTotal), 7);  // the end is not in the total

  Bytes empty_area = FreshWorkArea();
  ASSERT_TRUE(TokenStream({}, empty_area).ok);
  for (unsigned s = 0; s < 315; ++s) EXPECT_EQ(Count(empty_area, s), s == 256 ? 1 : 0);
}

TEST(MatchPass, HalvesTheCountsWhenTheTotalReaches32768) {
  Bytes area = FreshWorkArea();
  const Bytes block = RandomBytes(7, 40000);  // nearly all literals
  const Outcome r = TokenStream(block, area, 65535);
  ASSERT_TRUE(r.ok);
  unsigned sum = 0;
  for (unsigned s = 0; s < 256; ++s) {
    EXPECT_GT(Count(area, s), 0) << s;
    sum += Count(area, s);
  }
  for (unsigned s = 257; s < 315; ++s) sum += Count(area, s);
  const unsigned total = wa::Load16(area.data(), wa::kCountTotal);
  EXPECT_EQ(sum, total);
  EXPECT_LT(total, 32768u);
  EXPECT_GT(total, 16384u);
}

TEST(MatchPass, StopsWithoutRoomForAToken) {
  // More than six bytes of room must remain before each token.
  Bytes area = FreshWorkArea();
  const Outcome r = TokenStream(FromText("abcdef"), area, 9);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(ToHex(r.bytes), "61 62 63");

  // A stopped pass stays stopped until the coder is reset.
  Bytes out(100);
  std::uint16_t in = 3;
  std::uint16_t out_count = 100;
  const Bytes block = FromText("abc");
  EXPECT_FALSE(compress::MatchPass(block, in, out, out_count, area, true));
  EXPECT_EQ(out_count, 0);
  EXPECT_TRUE(TokenStream(block, area).ok);

  Bytes tiny_area = FreshWorkArea();
  EXPECT_FALSE(TokenStream({}, tiny_area, 1).ok);  // no room for the end token
  EXPECT_TRUE(TokenStream({}, tiny_area, 2).ok);
}

TEST(MatchPass, NotFinalStopsWhenTheInputRunsOut) {
  Bytes area = FreshWorkArea();
  const Bytes block = FromText("abc");
  Bytes out(100);
  std::uint16_t in = 3;
  std::uint16_t out_count = 100;
  compress::ResetCoder(area);
  EXPECT_FALSE(compress::MatchPass(block, in, out, out_count, area, false));
  EXPECT_EQ(in, 3);
  EXPECT_EQ(out_count, 0);
}

TEST(MatchPass, NoDistanceReachesPastThePresetSpaces) {
  // A full block whose last bytes repeat its first bytes and the spaces.
  const Bytes block = Concat({Hex("20 20 20"), EnglishText(3, kBlockSize - 6), Hex("20 20 20")});
  const Outcome r = TokenStream(block);
  ASSERT_TRUE(r.ok);
  std::size_t coded = 0;
  for (std::size_t i = 0; i + 1 < r.bytes.size();) {
    if (r.bytes[i] != 0x90) {
      ++coded;
      ++i;
    } else if (r.bytes[i + 1] == 0x90) {
      ++coded;
      i += 2;
    } else if (r.bytes[i + 1] == 0) {
      break;
    } else {
      const unsigned distance = platform::LoadLe16(std::span(r.bytes).subspan(i + 2, 2)) + 1u;
      ASSERT_LE(distance, coded + 60);
      coded += r.bytes[i + 1];
      i += 4;
    }
  }
  EXPECT_EQ(coded, block.size());
}

}  // namespace
