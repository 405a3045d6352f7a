// run_length_test.cpp - the run-length packer and its decoder.

#include <gtest/gtest.h>

#include "compress/engine.h"
#include "tests/compress/engine_helpers.h"

namespace {

using namespace engine_test;

// Checks the run-length packer against fixed payloads and sends each of them back through the
// decoder, so both sides must agree on one format. In it 90h is the marker: after a byte it
// carries the length of the whole run, and with a count of 00 it stands for a literal 90h. The
// later tests pin the limits: no input, scarce output room, a call that is not final, and payloads
// the decoder must reject.
struct Case {
  const char* name;
  Bytes block;
  Bytes payload;
};

TEST(RunLength, PacksKnownBlocksToExactPayloads) {
  // Counts include the byte already written, so 300 times 63h becomes 63 90 FF for the first 255
  // and 63 90 2D for the other 45, while 256 leaves a lone 63h. At three equal bytes the marker
  // form would save nothing.
  const Case cases[] = {
      {"run of four", Hex("41 41 41 41 42"), Hex("41 90 04 42")},
      {"pair stays", Hex("41 41 42"), Hex("41 41 42")},
      {"three stay", Hex("41 41 41 42"), Hex("41 41 41 42")},
      {"90h escaped", Hex("78 90 90"), Hex("78 90 00 90 00")},
      {"leading 90h never opens a run", Hex("90 90 41"), Hex("90 90 00 41")},
      {"no runs", Hex("61 62 61 62"), Hex("61 62 61 62")},
      {"255 in all", Concat({Repeat(0x63, 255), Hex("64")}), Hex("63 90 FF 64")},
      {"run over 255 split", Concat({Repeat(0x63, 300), Hex("64")}), Hex("63 90 FF 63 90 2D 64")},
      {"256 in all", Repeat(0x63, 256), Hex("63 90 FF 63")},
      {"510 in all", Repeat(0x63, 510), Hex("63 90 FF 63 90 FF")},
      {"run at block end", Hex("41 41 41 41"), Hex("41 90 04")},
      {"90h after run", Hex("41 41 41 41 90"), Hex("41 90 04 90 00")},
      {"run after 90h", Hex("90 41 41 41 41 41"), Hex("90 41 90 05")},
      {"one byte", Hex("90"), Hex("90")},
      {"run after a pair", Hex("41 41 42 42 42 42"), Hex("41 41 42 90 04")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = RunLengthPayload(c.block);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.consumed, c.block.size());
    EXPECT_EQ(ToHex(r.bytes), ToHex(c.payload));

    // Ten spare bytes let a decoder that produces too much show up as a longer block, not as an
    // overflow status.
    Bytes back(c.block.size() + 10);
    const compress::DecodeResult d = compress::DecodeRunLength(c.payload, back);
    EXPECT_EQ(d.status, compress::DecodeStatus::kOk);
    back.resize(d.produced);
    EXPECT_EQ(ToHex(back), ToHex(c.block));
  }
}

TEST(RunLength, EmptyInputWritesNothingAndGivesFinal) {
  for (bool final : {true, false}) {
    std::uint16_t in = 0;
    std::uint16_t out = 10;
    Bytes area(10);
    compress::RunLengthState state;
    EXPECT_EQ(compress::PackRunLength(state, {}, in, area, out, final), final);
    EXPECT_EQ(in, 0);
    EXPECT_EQ(out, 0);
  }
}

TEST(RunLength, FullBlockOf90hFillsTwiceItsLength) {
  const Outcome r = RunLengthPayload(Repeat(0x90, kBlockSize));
  EXPECT_TRUE(r.ok);
  // The first 90h goes out bare and each later one as 90 00: 1 + 2 * 6123 = 12247. The loop below
  // relies on this odd size to keep i + 1 in range.
  ASSERT_EQ(r.bytes.size(), 12247u);
  EXPECT_EQ(r.bytes[0], 0x90);
  for (std::size_t i = 1; i < r.bytes.size(); i += 2) {
    ASSERT_EQ(r.bytes[i], 0x90);
    ASSERT_EQ(r.bytes[i + 1], 0x00);
  }
}

TEST(RunLength, StopsWhenOutputRoomRunsLow) {
  // More than three bytes of room are needed before each input byte.
  const Bytes block = Hex("61 62 63 64 65 66 67");
  const Outcome r = RunLengthPayload(block, 5);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.consumed, 3);  // the first byte, then two steps with room 5 and 4
  EXPECT_EQ(ToHex(r.bytes), "61 62 63");

  // With no room for a single step nothing but the first byte is consumed.
  const Outcome run = RunLengthPayload(Repeat(0x41, 10), 3);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(ToHex(run.bytes), "41");
}

TEST(RunLength, NotFinalLeavesThePendingRunUnwritten) {
  const Bytes block = Hex("41 42 42 42 42");
  std::uint16_t in = static_cast<std::uint16_t>(block.size());
  std::uint16_t out = 100;
  Bytes area(100);
  compress::RunLengthState state;
  // All five bytes are consumed, yet the area holds a single 42h: the block's opening 41h is not
  // put there, and the marker and count for the run of four are held back because final is false.
  EXPECT_FALSE(compress::PackRunLength(state, block, in, area, out, false));
  EXPECT_EQ(in, 5);
  EXPECT_EQ(ToHex(std::span(area).first(out)), "42");
}

TEST(RunLength, DecoderRefusesWhatThePackerNeverWrites) {
  using compress::DecodeStatus;
  const struct {
    const char* name;
    Bytes payload;
    DecodeStatus status;
  } cases[] = {
      {"empty", {}, DecodeStatus::kTruncated},
      {"ends in marker", Hex("41 90"), DecodeStatus::kTruncated},
      {"count below four", Hex("41 90 03"), DecodeStatus::kBadCode},
      {"run of a first 90h", Hex("90 90 05"), DecodeStatus::kBadCode},
      {"run of an escaped 90h", Hex("41 90 00 90 05"), DecodeStatus::kBadCode},
      {"run after a run", Hex("41 90 05 90 05"), DecodeStatus::kBadCode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out(1000);
    EXPECT_EQ(compress::DecodeRunLength(c.payload, out).status, c.status);
  }
  Bytes small(4);
  const compress::DecodeResult d = compress::DecodeRunLength(Hex("41 90 FF"), small);
  // The run of 255 is cut off at the four bytes of room, and those four are still counted as
  // produced.
  EXPECT_EQ(d.status, DecodeStatus::kOutputOverflow);
  EXPECT_EQ(d.produced, 4u);
}

}  // namespace
