// block_writer_test.cpp - the block writer over a scripted engine: the
// choice of method, the layout of the packed book, and the cancels.
#include "packer/block_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/memory.h"
#include "tests/packer/fake_engine.h"
#include "tests/packer/pack_in_process.h"
#include "tests/support/program_run.h"

namespace {

using packer_test::LittleEndianAt;
using Calls = std::vector<std::string>;

const Calls kLzOnly = {"ResetCoder", "MatchPass", "HuffmanPass"};
const Calls kLzThenRunLength = {"ResetCoder", "MatchPass", "HuffmanPass", "ResetRunLength",
                                "PackRunLength"};
const Calls kMatchFailThenRunLength = {"ResetCoder", "MatchPass", "ResetRunLength",
                                       "PackRunLength"};

struct ChoiceCase {
  const char* name;
  fake_engine::Script script;
  std::size_t block_length;
  std::uint8_t method;
  std::size_t payload_length;
  Calls calls;
};

std::vector<std::uint8_t> TextBlock(std::size_t length) {
  std::vector<std::uint8_t> block(length);
  for (std::size_t i = 0; i < length; ++i) block[i] = static_cast<std::uint8_t>('a' + i % 26);
  return block;
}

class BlockWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_engine::Reset();
    platform::SetMemoryBudget(platform::kDefaultMemoryBudget);
  }
  testing_support::ScratchDir dir_;
};

TEST_F(BlockWriterTest, ChoosesTheMethodInItsFixedOrder) {
  const std::vector<ChoiceCase> cases = {
      {"coded one byte shorter wins", {.coded_delta = -1}, 100, packer::kMethodLzHuffman, 99,
       kLzOnly},
      {"coded exactly as long is not taken", {.coded_delta = 0}, 100, packer::kMethodRunLength,
       100, kLzThenRunLength},
      {"match pass failing", {.match_ok = false, .coded_delta = -50}, 100,
       packer::kMethodRunLength, 100, kMatchFailThenRunLength},
      {"Huffman pass failing", {.huffman_ok = false, .coded_delta = -50}, 100,
       packer::kMethodRunLength, 100, kLzThenRunLength},
      {"run-length 6123 bytes for a full block", {.run_length_output = 6123}, 6124,
       packer::kMethodRunLength, 6124, kLzThenRunLength},
      {"run-length of a whole block size is stored", {.run_length_output = 6124}, 6124,
       packer::kMethodStored, 6124, kLzThenRunLength},
      {"run-length longer than a short block still wins", {.run_length_output = 200}, 100,
       packer::kMethodRunLength, 201, kLzThenRunLength},
      {"run-length not finishing is stored", {.run_length_ok = false}, 100,
       packer::kMethodStored, 100, kLzThenRunLength},
      {"an empty block is stored, without a run-length trial", {.coded_delta = -1}, 0,
       packer::kMethodStored, 0, kLzOnly},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    fake_engine::Reset();
    fake_engine::script = c.script;
    const std::vector<std::uint8_t> block = TextBlock(c.block_length);
    const std::vector<std::uint8_t> packed = packer_test::PackInProcess(dir_, block);
    const auto record = static_cast<std::size_t>(
        packer::FirstRecordOffset(static_cast<std::int32_t>(c.block_length)));
    ASSERT_EQ(packed.size(), record + 3 + c.payload_length);
    EXPECT_EQ(packed[record], c.method);
    EXPECT_EQ(LittleEndianAt(packed, record + 1, 2), c.payload_length);
    EXPECT_EQ(fake_engine::calls, c.calls);

    const std::vector<std::uint8_t> payload(packed.begin() + record + 3, packed.end());
    if (c.method == packer::kMethodStored) {
      EXPECT_EQ(payload, block);
    } else if (c.method == packer::kMethodRunLength) {
      ASSERT_FALSE(payload.empty());
      EXPECT_EQ(payload[0], block[0]);  // the block's own first byte stays in front
      EXPECT_EQ(payload[1], 0xA0);
    } else {
      EXPECT_EQ(payload[0], 0xC0);
      EXPECT_EQ(payload.back(), static_cast<std::uint8_t>(0xC0 + payload.size() - 1));
    }
  }
}

struct LayoutCase {
  std::int32_t book_size;
  std::uint32_t index_count;
  std::uint32_t first_record;
};

TEST_F(BlockWriterTest, LaysOutHeaderIndexAndRecords) {
  const std::vector<LayoutCase> cases = {
      {0, 1, 29},      {1, 1, 29},        {6123, 1, 29},         {6124, 2, 33},
      {6125, 2, 33},   {12248, 3, 37},    {1567743, 256, 1049},
  };
  // Nothing shrinks: every block is stored and its record is 3 + its length.
  fake_engine::script.match_ok = false;
  fake_engine::script.run_length_ok = false;
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.book_size);
    std::vector<std::uint8_t> book(static_cast<std::size_t>(c.book_size));
    for (std::size_t i = 0; i < book.size(); ++i) book[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> packed = packer_test::PackInProcess(dir_, book);
    ASSERT_GE(packed.size(), c.first_record);

    EXPECT_TRUE(std::equal(packer::PackedHeader.begin(), packer::PackedHeader.end(),
                           packed.begin()));
    EXPECT_EQ(LittleEndianAt(packed, 19, 4), static_cast<std::uint32_t>(c.book_size));
    EXPECT_EQ(LittleEndianAt(packed, 23, 2), 6124u);
    EXPECT_EQ(packer::IndexCount(c.book_size), c.index_count);

    const std::size_t blocks = c.book_size == 0 ? 1 : (c.book_size + 6123) / 6124;
    std::size_t offset = c.first_record;
    for (std::size_t k = 0; k < blocks; ++k) {
      ASSERT_EQ(LittleEndianAt(packed, 25 + 4 * k, 4), offset) << "entry " << k;
      const std::size_t length = std::min<std::size_t>(6124, c.book_size - k * 6124);
      ASSERT_EQ(packed.at(offset), packer::kMethodStored);
      ASSERT_EQ(LittleEndianAt(packed, offset + 1, 2), length);
      ASSERT_TRUE(std::equal(packed.begin() + offset + 3, packed.begin() + offset + 3 + length,
                             book.begin() + k * 6124));
      offset += 3 + length;
    }
    if (c.index_count > blocks) {
      EXPECT_EQ(LittleEndianAt(packed, 25 + 4 * (c.index_count - 1), 4), 0u);
    }
    EXPECT_EQ(packed.size(), offset);
  }
}

// The console goes to standard error, where the death test looks for it.
void ConsoleToStandardError() { platform::SetConsoleDescriptors(0, 2); }

TEST_F(BlockWriterTest, TrialsRefuseToStartWithoutTheirMemory) {
  std::array<std::uint8_t, packer::BufferSize> buffer{};
  std::uint16_t length = 100;
  std::uint8_t method = packer::kMethodStored;
  const char* cancel = "\r\nDOS error: 8\\. Program cancelled\\.\r\n";

  EXPECT_EXIT(
      {
        ConsoleToStandardError();
        platform::SetMemoryBudget(91451);
        packer::TryLzHuffman(buffer, length, method);
      },
      ::testing::ExitedWithCode(8), cancel);
  EXPECT_EXIT(
      {
        ConsoleToStandardError();
        platform::SetMemoryBudget(packer::BufferSize - 1);
        packer::TryRunLength(buffer, length, method);
      },
      ::testing::ExitedWithCode(8), cancel);

  // Exactly enough is enough, and every byte comes back.
  platform::SetMemoryBudget(91452);
  fake_engine::script.coded_delta = -1;
  packer::TryLzHuffman(buffer, length, method);
  EXPECT_EQ(method, packer::kMethodLzHuffman);
  EXPECT_EQ(platform::LargestFreeBlock(), 91452u);
}

TEST_F(BlockWriterTest, ShortWriteCancelsWithWriteError) {
  EXPECT_EXIT(
      {
        ConsoleToStandardError();
        platform::File full;
        if (platform::Open(full, "/dev/full", platform::OpenMode::kCreate) != 0) std::_Exit(99);
        packer::WriteHeader(full);
      },
      ::testing::ExitedWithCode(29), "\r\nDOS error: 29\\. Program cancelled\\.\r\n");
}

}  // namespace
