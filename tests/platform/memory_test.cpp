// memory_test.cpp - the memory budget and the interrupt table.
#include "platform/memory.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/interrupts.h"

namespace platform {
namespace {

// The budget is one value shared by the whole process, so a test that shrinks it must not pass the
// small budget on. TearDown also runs after a failed ASSERT, and by then a test's own blocks are
// destroyed.
class MemoryTest : public ::testing::Test {
 protected:
  void TearDown() override { SetMemoryBudget(kDefaultMemoryBudget); }
};

TEST_F(MemoryTest, DefaultBudgetHoldsEveryBlockARunTakes) {
  // The packer's largest moment: its block buffer and both work areas of a
  // coder trial.
  MemoryBlock buffer = AllocateZeroed(12248);
  MemoryBlock coder = AllocateZeroed(42460);
  MemoryBlock first = AllocateZeroed(24496);
  MemoryBlock second = AllocateZeroed(24496);
  // All five blocks are alive together, so the default budget must cover their sum, 169235 bytes,
  // not just the largest.
  MemoryBlock largest = AllocateZeroed(65535);
  EXPECT_FALSE(buffer.empty() || coder.empty() || first.empty() || second.empty() ||
               largest.empty());
}

TEST_F(MemoryTest, BudgetRefusesABlockPastWhatIsLeft) {
  SetMemoryBudget(1000);
  EXPECT_EQ(LargestFreeBlock(), 1000u);
  MemoryBlock block = AllocateZeroed(600);
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(block.size(), 600u);
  EXPECT_TRUE(std::all_of(block.span().begin(), block.span().end(),
                          [](std::uint8_t byte) { return byte == 0; }));
  EXPECT_EQ(LargestFreeBlock(), 400u);
  // One byte more than the 400 left. A refusal comes back as an empty block, so callers must check
  // empty() before using the bytes.
  EXPECT_TRUE(AllocateZeroed(401).empty());
  EXPECT_EQ(LargestFreeBlock(), 400u);  // a refusal takes nothing
  // The temporary block dies at the end of this statement and returns its 400 bytes, which is why
  // the release below reaches 1000 again.
  EXPECT_FALSE(AllocateZeroed(400).empty());
  EXPECT_TRUE(AllocateZeroed(0).empty());

  block.Release();
  EXPECT_TRUE(block.empty());
  EXPECT_EQ(LargestFreeBlock(), 1000u);
}

TEST_F(MemoryTest, AReservedBlockTakesTheBudgetWithTheSameRefusalsButNoBytes) {
  SetMemoryBudget(1000);
  MemoryBlock reserved = ReserveBudget(600);
  ASSERT_FALSE(reserved.empty());
  EXPECT_EQ(reserved.size(), 600u);
  // A reserved block is not empty although its data pointer is null, so empty() and data() answer
  // different questions.
  EXPECT_EQ(reserved.data(), nullptr);
  EXPECT_EQ(LargestFreeBlock(), 400u);
  EXPECT_TRUE(ReserveBudget(401).empty());
  EXPECT_TRUE(AllocateZeroed(401).empty());
  EXPECT_TRUE(ReserveBudget(0).empty());
  EXPECT_EQ(LargestFreeBlock(), 400u);
  reserved.Release();
  EXPECT_EQ(LargestFreeBlock(), 1000u);
}

TEST_F(MemoryTest, BlocksGiveTheirBytesBackOnceWhenMovedOrDestroyed) {
  SetMemoryBudget(1000);
  {
    MemoryBlock first = AllocateZeroed(300);
    MemoryBlock second = std::move(first);
    // A moved-from block must own nothing, or its destructor would return the same 300 bytes a
    // second time.
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(LargestFreeBlock(), 700u);
    MemoryBlock third = AllocateZeroed(200);
    third = std::move(second);  // third's own 200 bytes go back
    EXPECT_EQ(LargestFreeBlock(), 700u);
  }
  EXPECT_EQ(LargestFreeBlock(), 1000u);
}

TEST_F(MemoryTest, SmallerBudgetKeepsBlocksTakenCounted) {
  MemoryBlock block = AllocateZeroed(500);
  SetMemoryBudget(300);
  // 500 bytes are held against a budget of 300. The answer stops at 0 instead of wrapping round to
  // a huge unsigned number.
  EXPECT_EQ(LargestFreeBlock(), 0u);
  EXPECT_TRUE(AllocateZeroed(1).empty());
  block.Release();
  EXPECT_EQ(LargestFreeBlock(), 300u);
}

std::uint16_t AnswerOne() { return 1; }
std::uint16_t AnswerTwo() { return 2; }

TEST_F(MemoryTest, ThreadsTakingBlocksAtOnceNeverExceedTheBudgetTogether) {
  constexpr std::uint16_t kBlock = 1000;
  SetMemoryBudget(4 * kBlock);
  std::atomic<int> held{0};
  std::atomic<int> most_held{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        MemoryBlock block = AllocateZeroed(kBlock);
        if (block.empty()) continue;
        // Counted only while the block is alive, and taken off before its destructor runs, so held
        // never exceeds the blocks really out.
        const int now = ++held;
        int most = most_held.load();
        // A failed exchange reloads most, so the loop ends once this count is stored or another
        // thread has stored one at least as large.
        while (now > most && !most_held.compare_exchange_weak(most, now)) {
        }
        --held;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_LE(most_held.load(), 4);
  EXPECT_EQ(LargestFreeBlock(), 4u * kBlock);  // every block given back, none lost
}

TEST(InterruptsTest, EntryCanBeSavedSetIssuedAndPutBack) {
  constexpr std::uint8_t kEntry = 0x7E;
  const InterruptHandler saved = GetInterruptVector(kEntry);
  EXPECT_EQ(saved, nullptr);
  EXPECT_EQ(IssueInterrupt(kEntry, 0x1234), 0x1234);  // empty entry: AX unchanged

  SetInterruptVector(kEntry, AnswerOne);
  EXPECT_EQ(IssueInterrupt(kEntry), 1);
  SetInterruptVector(0xFF, AnswerTwo);
  EXPECT_EQ(IssueInterrupt(0xFF), 2);
  EXPECT_EQ(IssueInterrupt(kEntry), 1);

  // The table outlives the test, so both entries are put back.
  SetInterruptVector(kEntry, saved);
  SetInterruptVector(0xFF, nullptr);
  EXPECT_EQ(GetInterruptVector(kEntry), nullptr);
  EXPECT_EQ(IssueInterrupt(kEntry, 7), 7);
}

}  // namespace
}  // namespace platform
