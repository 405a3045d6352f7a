// huffman_coder_test.cpp - the coded payloads of the Huffman pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "compress/engine.h"
#include "compress/token_stream.h"
#include "compress/work_area.h"
#include "platform/little_endian.h"
#include "tests/compress/engine_helpers.h"

namespace {

using namespace engine_test;
namespace wa = compress::work_area;

// Reads the tree of a payload and gives its longest code, in bits.
unsigned LongestCode(const Bytes& payload) {
  const unsigned m = platform::LoadLe16(payload);
  const unsigned width = payload[2];
  std::vector<unsigned> entry(m);
  std::size_t bit = 24;
  for (unsigned p = 0; p < m; ++p) {
    for (unsigned k = 0; k < width; ++k, ++bit) {
      entry[p] |= ((static_cast<unsigned>(payload[bit / 8]) >> (bit % 8)) & 1u) << k;
    }
  }
  std::function<unsigned(unsigned)> depth = [&](unsigned p) -> unsigned {
    if (entry[p] >= m) return 1;
    return 1 + std::max(depth(entry[p]), depth(entry[p] + 1));
  };
  return std::max(depth(m - 2), depth(m - 1));
}

Bytes Distinct(std::size_t count) {
  Bytes out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(0x21 + i));
  return out;
}

Bytes DecodeBlock(const Bytes& payload, std::size_t room) {
  Bytes out(room);
  const compress::DecodeResult d = compress::DecodeLzHuffman(payload, out);
  EXPECT_EQ(d.status, compress::DecodeStatus::kOk) << compress::DecodeStatusText(d.status);
  out.resize(d.produced);
  return out;
}

TEST(HuffmanPass, CodesKnownBlocksToExactPayloads) {
  const struct {
    const char* name;
    Bytes block;
    Bytes payload;
  } cases[] = {
      {"empty block, empty payload", {}, {}},
      {"one byte", Hex("41"), Hex("02 00 09 43 04 0A")},
      {"a run", Hex("41 41 41 41"), Hex("04 00 09 45 08 16 04 10 0C")},
      {"90h is symbol 144", Hex("90"), Hex("02 00 09 92 04 0A")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = LzHuffmanPayload(c.block);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(ToHex(r.bytes), ToHex(c.payload));
    EXPECT_EQ(ToHex(DecodeBlock(c.payload, 100)), ToHex(c.block));
  }
}

TEST(HuffmanPass, EntryWidthGrowsPast99Symbols) {
  // 98 bytes and the end: M = 196 and 9-bit entries; one byte more: 10 bits.
  for (const auto& [count, header] :
       {std::pair{98, "C4 00 09"}, std::pair{99, "C6 00 0A"}, std::pair{2, "04 00 09"}}) {
    SCOPED_TRACE(count);
    const Bytes block = Distinct(static_cast<std::size_t>(count));
    const Outcome r = LzHuffmanPayload(block);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(ToHex(std::span(r.bytes).first(3)), header);
    EXPECT_EQ(DecodeBlock(r.bytes, 200), block);
  }
}

TEST(HuffmanPass, ExtraBitsGrowWithTheTextCoded) {
  // The 60 preset spaces count as coded: one low bit from 4 bytes on (64),
  // two from 68 (128), seven from 4036 (4096); the count stops below 8192.
  const struct {
    std::size_t length;
    unsigned coded;
    unsigned extra_bits;
  } cases[] = {
      {0, 60, 0},      {3, 63, 0},      {4, 64, 1},      {67, 127, 1},   {68, 128, 2},
      {4035, 4095, 6}, {4036, 4096, 7}, {6124, 6184, 7}, {9000, 8191, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const Bytes block = RandomBytes(11, c.length);
    Bytes area = FreshWorkArea();
    Outcome tokens = TokenStream(block, area);
    ASSERT_TRUE(tokens.ok);
    const Outcome coded = CodeTokens(tokens.bytes, area);
    ASSERT_TRUE(coded.ok);
    EXPECT_EQ(coded.consumed, tokens.bytes.size());
    EXPECT_EQ(wa::Load16(area.data(), wa::kCodedSoFar), c.coded);
    EXPECT_EQ(area[wa::kExtraBits], c.extra_bits);
    EXPECT_EQ(DecodeBlock(coded.bytes, block.size()), block);
  }
}

TEST(HuffmanPass, DistancesAtEveryExtraBitsStepReadBack) {
  // A match right after each step of the low-bit count, reaching far back.
  for (std::size_t before : {3u, 4u, 5u, 67u, 68u, 69u, 131u, 132u, 4035u, 4036u, 4037u}) {
    SCOPED_TRACE(before);
    const Bytes head = RandomBytes(static_cast<std::uint32_t>(before), before);
    const Bytes block = Concat({head, Bytes(head.begin(), head.begin() + 3), Hex("20 20 20")});
    const Outcome r = LzHuffmanPayload(block);
    ASSERT_TRUE(r.ok);
    Bytes tokens(kTokenAreaSize);
    const compress::DecodeResult d = compress::DecodeLzHuffmanTokens(r.bytes, tokens);
    ASSERT_EQ(d.status, compress::DecodeStatus::kOk);
    tokens.resize(d.produced);
    EXPECT_EQ(ToHex(tokens), ToHex(TokenStream(block).bytes));
    EXPECT_EQ(DecodeBlock(r.bytes, block.size()), block);
  }
}

// Symbol weights that grow like the Fibonacci series (each more than the sum
// of all but the last before it) give a code one bit longer per symbol. The
// runs of `RunsBlock` code as one literal and one match each, so the weights
// are split between bytes and match lengths with equal sums.
TEST(HuffmanPass, GivesFalseForACodeOver16Bits) {
  // With the end symbol: 1 1 1 3 4 7 11 18 ... 1364 2207, a 17-bit code.
  const Bytes block = RunsBlock(
      {{'a', 1364}, {'b', 843}, {'c', 322}, {'d', 199}, {'e', 76}, {'f', 47}, {'g', 18},
       {'h', 11}, {'i', 4}, {'j', 3}, {'k', 1}},
      {{3, 2207}, {4, 521}, {5, 123}, {6, 29}, {7, 7}, {8, 1}});
  Bytes area = FreshWorkArea();
  Outcome tokens = TokenStream(block, area);
  ASSERT_TRUE(tokens.ok);
  EXPECT_EQ(wa::Load16(area.data(), wa::kSymbolCounts + 2 * (254 + 3)), 2207);
  EXPECT_EQ(wa::Load16(area.data(), wa::kSymbolCounts + 2 * 'k'), 1);
  const Outcome coded = CodeTokens(tokens.bytes, area);
  EXPECT_FALSE(coded.ok);
  EXPECT_TRUE(coded.bytes.empty());
}

TEST(HuffmanPass, CodesA16BitCodeAndItReadsBack) {
  const Bytes block = RunsBlock(
      {{'a', 843}, {'b', 521}, {'c', 199}, {'d', 123}, {'e', 47}, {'f', 29}, {'g', 11},
       {'h', 7}, {'i', 3}, {'j', 1}, {'k', 1}},
      {{3, 1365}, {4, 322}, {5, 76}, {6, 18}, {7, 4}});
  const Outcome r = LzHuffmanPayload(block);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(LongestCode(r.bytes), 16u);
  EXPECT_EQ(DecodeBlock(r.bytes, block.size()), block);
}

TEST(HuffmanPass, StopsWithoutRoomAndStaysStopped) {
  const Bytes block = EnglishText(5, 2000);
  Bytes area = FreshWorkArea();
  Outcome tokens = TokenStream(block, area);
  ASSERT_TRUE(tokens.ok);
  const Outcome first = CodeTokens(tokens.bytes, area, 100);
  EXPECT_FALSE(first.ok);
  EXPECT_LE(first.bytes.size(), 100u - 6);
  const Outcome again = CodeTokens(tokens.bytes, area, 100);
  EXPECT_FALSE(again.ok);
  EXPECT_TRUE(again.bytes.empty());
}

TEST(HuffmanPass, GivesFalseForAStreamThatDoesNotMatchTheCounts) {
  const struct {
    const char* name;
    Bytes tokens;
  } cases[] = {
      {"no end", Hex("41")},
      {"ends after a marker", Hex("41 90")},
      {"ends inside a distance", Hex("41 90 03 00")},
      {"a literal that was not counted", Hex("42 90 00")},
      {"a match length out of range", Hex("41 90 3D 00 00 90 00")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes area = FreshWorkArea();
    ASSERT_TRUE(TokenStream(Hex("41"), area).ok);
    EXPECT_FALSE(CodeTokens(c.tokens, area, 100).ok);
  }
}

}  // namespace
