// parallel_pack_test.cpp - the pack loop with the LZ-Huffman trials coded
// ahead on threads gives the serial loop's bytes, and stops where it stops.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "packer/block_pool.h"
#include "packer/block_writer.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "tests/compress/engine_helpers.h"
#include "tests/support/faulty_files.h"
#include "tests/support/program_run.h"

namespace {

using engine_test::Bytes;
using testing_support::FaultyFiles;
using testing_support::FileCall;

struct Outcome {
  packer::PackStatus status;
  std::string packed;
};

// Packs `book` with `threads` threads; `arm` may arm faults before the pack.
template <typename Arm>
Outcome Pack(const testing_support::ScratchDir& dir, const Bytes& book, unsigned threads,
             Arm arm) {
  dir.Write("BOOK", std::string(book.begin(), book.end()));
  platform::File book_file;
  platform::File packed_file;
  EXPECT_EQ(platform::Open(book_file, dir.File("BOOK"), platform::OpenMode::kReadOnly), 0);
  EXPECT_EQ(platform::Open(packed_file, dir.File("PACKED"), platform::OpenMode::kCreate), 0);
  packer::PackJob job;
  job.Threads = threads;
  Outcome outcome;
  {
    FaultyFiles faults;
    arm(faults);
    faults.Install();
    outcome.status =
        packer::PackBook(job, book_file, packed_file, static_cast<std::int32_t>(book.size()));
  }
  (void)platform::Close(book_file);
  (void)platform::Close(packed_file);
  outcome.packed = dir.Read("PACKED");
  return outcome;
}

Outcome Pack(const testing_support::ScratchDir& dir, const Bytes& book, unsigned threads) {
  return Pack(dir, book, threads, [](FaultyFiles&) {});
}

std::vector<Bytes> Books() {
  using namespace engine_test;
  std::vector<Bytes> books;
  for (const std::size_t size : {0u, 1u, 6123u, 6124u, 6125u, 12248u, 12249u, 30000u}) {
    books.push_back(EnglishText(static_cast<std::uint32_t>(size), size));
  }
  books.push_back(RepeatedPattern("ab", 100000));
  books.push_back(RandomBytes(7, 50000));
  books.push_back(LongRuns(3, 70000));
  books.push_back(Concat({SourceCode(5, 40000), Repeat(0x90, 9000), RandomBytes(9, 7000)}));
  books.push_back(EnglishText(11, 1567743));
  return books;
}

TEST(ParallelPackTest, EveryThreadCountGivesTheSerialBytes) {
  testing_support::ScratchDir dir;
  for (const Bytes& book : Books()) {
    const Outcome serial = Pack(dir, book, 1);
    ASSERT_TRUE(serial.status.done());
    for (const unsigned threads : {2u, 3u, 16u}) {
      const Outcome parallel = Pack(dir, book, threads);
      EXPECT_TRUE(parallel.status.done());
      EXPECT_TRUE(parallel.packed == serial.packed)
          << book.size() << " bytes with " << threads << " threads";
    }
  }
}

// A failure at any call leaves what the serial loop leaves: the same status
// and the same packed bytes, the blocks before the failing one written.
TEST(ParallelPackTest, AFailureStopsWhereTheSerialLoopStops) {
  testing_support::ScratchDir dir;
  const Bytes book = engine_test::EnglishText(21, 8 * 6124 + 100);
  struct Case {
    FileCall call;
    int nth;
    int err;  // 0: the call moves no bytes
  };
  const Case cases[] = {
      {FileCall::kRead, 1, EIO}, {FileCall::kRead, 4, EIO},   {FileCall::kRead, 9, 0},
      {FileCall::kWrite, 5, EIO}, {FileCall::kWrite, 12, ENOSPC}, {FileCall::kWrite, 20, 0},
      {FileCall::kSeek, 4, EIO},
  };
  for (const Case& c : cases) {
    const auto arm = [&](FaultyFiles& faults) {
      if (c.err == 0) {
        faults.ShortNth(c.call, c.nth, 0);
      } else {
        faults.FailNth(c.call, c.nth, c.err);
      }
    };
    const Outcome serial = Pack(dir, book, 1, arm);
    ASSERT_FALSE(serial.status.done()) << static_cast<int>(c.call) << " #" << c.nth;
    const Outcome parallel = Pack(dir, book, 4, arm);
    EXPECT_EQ(parallel.status, serial.status) << static_cast<int>(c.call) << " #" << c.nth;
    EXPECT_TRUE(parallel.packed == serial.packed) << static_cast<int>(c.call) << " #" << c.nth;
  }
}

// The memory checks are the serial loop's, block by block.
TEST(ParallelPackTest, ALackOfMemoryIsFoundAtTheSameBlock) {
  testing_support::ScratchDir dir;
  const Bytes book = engine_test::EnglishText(5, 5 * 6124);
  platform::SetMemoryBudget(91451 + 12248);  // the block buffer, then too little for a trial
  const Outcome serial = Pack(dir, book, 1);
  const Outcome parallel = Pack(dir, book, 4);
  platform::SetMemoryBudget(platform::kDefaultMemoryBudget);
  EXPECT_EQ(serial.status, (packer::PackStatus{packer::PackEnd::kCancelled, 8}));
  EXPECT_EQ(parallel.status, serial.status);
  EXPECT_TRUE(parallel.packed == serial.packed);
}

}  // namespace
