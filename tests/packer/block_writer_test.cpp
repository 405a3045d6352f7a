// block_writer_test.cpp - the block writer over a scripted engine: the
// choice of method, the layout of the packed book, and the cancels.
#include "packer/block_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/memory.h"
#include "tests/packer/fake_engine.h"
#include "tests/packer/pack_helpers.h"
#include "tests/support/program_run.h"

namespace {

using packer_test::LittleEndianAt;
using Calls = std::vector<std::string>;

// These are the engine calls expected in order. The run-length trial comes second and is absent
// when the coded block wins; a failed match pass skips the Huffman pass and goes straight to it.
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
  // This is the length stored in the record, without the 3 bytes in front. For run-length it
  // counts the block's first byte, kept as it is, plus the engine's output: 200 bytes of output
  // make 201. The limit is the full block size of 6124, not the block's own length, so 6123 bytes
  // of output still fit and 6124 do not.
  std::size_t payload_length;
  Calls calls;
};

std::vector<std::uint8_t> TextBlock(std::size_t length) {
  std::vector<std::uint8_t> block(length);
  // Lowercase letters cannot be mistaken for the 0xA0 and 0xC0 marks that the scripted engine puts
  // into its output, so the payload shows which method produced it.
  for (std::size_t i = 0; i < length; ++i) block[i] = static_cast<std::uint8_t>('a' + i % 26);
  return block;
}

class BlockWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine's script and call list and the memory budget are global, so a test would
    // otherwise inherit what the one before it left.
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
    // A 100-byte book has one index entry, so its record starts at 25 + 4 = 29: the method at 29,
    // the length at 30 and 31, the payload from 32.
    const auto record = static_cast<std::size_t>(
        packer::FirstRecordOffset(static_cast<std::int32_t>(c.block_length)));
    ASSERT_EQ(packed.size(), record + 3 + c.payload_length);
    EXPECT_EQ(packed[record], c.method);
    EXPECT_EQ(LittleEndianAt(packed, record + 1, 2), c.payload_length);
    EXPECT_EQ(fake_engine::calls, c.calls);

    const auto tail = std::span(packed).subspan(record + 3);
    const std::vector<std::uint8_t> payload(tail.begin(), tail.end());
    if (c.method == packer::kMethodStored) {
      EXPECT_EQ(payload, block);
    } else if (c.method == packer::kMethodRunLength) {
      ASSERT_FALSE(payload.empty());
      EXPECT_EQ(payload[0], block[0]);  // the block's own first byte stays in front
      EXPECT_EQ(payload[1], 0xA0);
    } else {
      EXPECT_EQ(payload[0], 0xC0);
      // The scripted coder's bytes count up from 0xC0 and wrap at 256. For 99 bytes the last is
      // 192 + 98 = 290, stored as 34, so a lost or doubled byte at the end shows.
      EXPECT_EQ(payload.back(), static_cast<std::uint8_t>(0xC0 + payload.size() - 1));
    }
  }
}

struct LayoutCase {
  std::int32_t book_size;
  // The index has size / 6124 + 1 entries, and the first record follows it at 25 + 4 * entries. A
  // size of 6124 gives 2 entries and 33; 1567743 gives 256 entries and 1049.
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
    // The pattern repeats every 256 bytes, which does not divide 6124, so neighbouring blocks
    // differ: the first starts with 0 and the second with 116. A block stored in its neighbour's
    // place is caught.
    for (std::size_t i = 0; i < book.size(); ++i) book[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> packed = packer_test::PackInProcess(dir_, book);
    ASSERT_GE(packed.size(), c.first_record);

    EXPECT_TRUE(std::equal(packer::PackedHeader.begin(), packer::PackedHeader.end(),
                           packed.begin()));
    // Numbers are little-endian: the book size at 19, the block size at 23, and the index from 25
    // on.
    EXPECT_EQ(LittleEndianAt(packed, 19, 4), static_cast<std::uint32_t>(c.book_size));
    EXPECT_EQ(LittleEndianAt(packed, 23, 2), 6124u);
    EXPECT_EQ(packer::IndexCount(c.book_size), c.index_count);

    const auto size = static_cast<std::size_t>(c.book_size);
    // This rounds up, so 6124 bytes make one block and 6125 make two. An empty book still gets one
    // block, a record of 3 bytes with length 0.
    const std::size_t blocks = size == 0 ? 1 : (size + 6123) / 6124;
    std::size_t offset = c.first_record;
    for (std::size_t k = 0; k < blocks; ++k) {
      // Each entry holds the position of its record from the start of the packed file, so the
      // running offset checks the index and the records against each other.
      ASSERT_EQ(LittleEndianAt(packed, 25 + 4 * k, 4), offset) << "entry " << k;
      const std::size_t length = std::min<std::size_t>(6124, size - k * 6124);
      ASSERT_EQ(packed.at(offset), packer::kMethodStored);
      ASSERT_EQ(LittleEndianAt(packed, offset + 1, 2), length);
      ASSERT_TRUE(std::ranges::equal(std::span(packed).subspan(offset + 3, length),
                                     std::span(book).subspan(k * 6124, length)));
      offset += 3 + length;
    }
    // A size that is a nonzero multiple of 6124 has one entry more than it has blocks, and that
    // entry must be zero. For 6124 the entries sit at 25 and 29, and the one at 29 is the spare.
    if (c.index_count > blocks) {
      EXPECT_EQ(LittleEndianAt(packed, 25 + 4 * (c.index_count - 1), 4), 0u);
    }
    EXPECT_EQ(packed.size(), offset);
  }
}

TEST_F(BlockWriterTest, TrialsRefuseToStartWithoutTheirMemory) {
  std::array<std::uint8_t, packer::BufferSize> buffer{};
  std::uint16_t length = 100;
  std::uint8_t method = packer::kMethodStored;

  // One byte short of what the trial needs. A refusal must come before any engine call and leave
  // length and method as they were, as the checks below require.
  platform::SetMemoryBudget(91451);
  EXPECT_EQ(packer::TryLzHuffman(buffer, length, method), platform::kNotEnoughMemory);
  platform::SetMemoryBudget(packer::BufferSize - 1);
  EXPECT_EQ(packer::TryRunLength(buffer, length, method), platform::kNotEnoughMemory);
  EXPECT_EQ(method, packer::kMethodStored);
  EXPECT_EQ(length, 100u);
  EXPECT_TRUE(fake_engine::calls.empty());

  // Exactly enough is enough, and every byte comes back.
  platform::SetMemoryBudget(91452);
  fake_engine::script.coded_delta = -1;
  EXPECT_EQ(packer::TryLzHuffman(buffer, length, method), platform::kOk);
  EXPECT_EQ(method, packer::kMethodLzHuffman);
  EXPECT_EQ(platform::LargestFreeBlock(), 91452u);
}

TEST_F(BlockWriterTest, ShortWriteCancelsWithWriteError) {
  platform::File full;
  // Opening /dev/full succeeds and the failure comes with the write, so it is WriteHeader that has
  // to report it.
  ASSERT_EQ(platform::Open(full, "/dev/full", platform::OpenMode::kCreate), platform::kOk);
  EXPECT_EQ(packer::WriteHeader(full), platform::kWriteFault);
  (void)platform::Close(full);
}

// What the progress hook saw, one letter per step: R reading, C coding, W
// written.
void Record(void* context, packer::PackStep step) {
  *static_cast<std::string*>(context) += step == packer::PackStep::kReading  ? 'R'
                                         : step == packer::PackStep::kCoding ? 'C'
                                                                             : 'W';
}

// Packs `announced` bytes of the folder's BOOK into its PACKED.
packer::PackStatus PackWithSteps(const std::string& folder, std::int32_t announced,
                                 std::string& steps) {
  platform::File book_file;
  platform::File packed_file;
  // EXPECT is used here because the ASSERT macros return without a value and so cannot stand in a
  // function that returns a status.
  EXPECT_EQ(platform::Open(book_file, folder + "/BOOK", platform::OpenMode::kReadOnly), 0);
  // The cases of a test share one PACKED, and a later case may expect a shorter file than the one
  // before, so creating it has to drop the old contents.
  EXPECT_EQ(platform::Open(packed_file, folder + "/PACKED", platform::OpenMode::kCreate), 0);
  packer::PackJob job;
  // The announced size is passed on without a look at the file, which lets a case claim more or
  // fewer bytes than BOOK holds.
  const packer::PackStatus status =
      packer::PackBook(job, book_file, packed_file, announced, {Record, &steps});
  (void)platform::Close(book_file);
  (void)platform::Close(packed_file);
  return status;
}

TEST_F(BlockWriterTest, ABookThatComesUpShortCancelsAfterTheBlocksBeforeIt) {
  fake_engine::script.match_ok = false;
  fake_engine::script.run_length_ok = false;
  const std::vector<std::uint8_t> book = TextBlock(2 * packer::BlockSize + 10);
  struct Case {
    const char* name;
    // The book holds 12258 bytes. Announcing 12259 makes the third read want 11 bytes and get 10;
    // announcing 18382 makes it want 6124 and get 10. Both stop at that R, with no C after it and
    // no fourth read.
    std::int32_t announced;
    packer::PackStatus status;
    const char* steps;
    std::size_t records;  // records written, all of them complete
  };
  const std::vector<Case> cases = {
      {"the size as found", 2 * packer::BlockSize + 10, {}, "RCWRCWRCW", 3},
      {"one byte more than the book holds", 2 * packer::BlockSize + 11,
       {packer::PackEnd::kCancelled, platform::kDiskReadError}, "RCWRCWR", 2},
      {"a whole block more", 3 * packer::BlockSize + 10,
       {packer::PackEnd::kCancelled, platform::kDiskReadError}, "RCWRCWR", 2},
      {"a book that grew keeps the announced bytes", packer::BlockSize, {}, "RCW", 1},
  };
  dir_.Write("BOOK", std::string(book.begin(), book.end()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string steps;
    EXPECT_EQ(PackWithSteps(dir_.path(), c.announced, steps), c.status);
    EXPECT_EQ(steps, c.steps);
    const std::string packed = dir_.Read("PACKED");
    // The index is sized from the announced bytes even when the run is cancelled: 12259 gives 3
    // entries and a start of 37, 18382 gives 4 entries and 41.
    const std::size_t records_start =
        static_cast<std::size_t>(packer::FirstRecordOffset(c.announced));
    // Two complete records after a start of 37 give 37 + 6 + 12248 = 12291 bytes. The min matters
    // for the full book, whose third block is short: 37 + 9 + 12258 = 12304.
    EXPECT_EQ(packed.size(), records_start + c.records * 3 +
                                 std::min<std::size_t>(c.records * packer::BlockSize,
                                                       static_cast<std::size_t>(c.announced)));
  }
  // Checked after completed and cancelled runs alike, so a cancel that kept its buffer would show
  // here.
  EXPECT_EQ(platform::LargestFreeBlock(), platform::kDefaultMemoryBudget);
}

TEST_F(BlockWriterTest, PackBookReportsEachFailureAsItsEnd) {
  const std::vector<std::uint8_t> book = TextBlock(100);
  dir_.Write("BOOK", std::string(book.begin(), book.end()));
  struct Case {
    const char* name;
    // One byte under the block buffer refuses the job before any step. With BufferSize + 91451 the
    // buffer is granted and leaves the trial one byte short of 91452, so the block is read and the
    // coding step reported before the cancel.
    std::uint32_t budget;
    packer::PackStatus status;
    const char* steps;
  };
  const std::vector<Case> cases = {
      {"no block buffer", packer::BufferSize - 1,
       {packer::PackEnd::kRefused, platform::kNotEnoughMemory}, ""},
      {"no room for the trial", packer::BufferSize + 91451,
       {packer::PackEnd::kCancelled, platform::kNotEnoughMemory}, "RC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::SetMemoryBudget(c.budget);
    std::string steps;
    EXPECT_EQ(PackWithSteps(dir_.path(), 100, steps), c.status);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(platform::LargestFreeBlock(), c.budget);  // the block buffer is given back
  }
}

}  // namespace
