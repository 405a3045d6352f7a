// fault_paths_test.cpp - corvane and varn on a disk that fails: EIO on read
// and on write, a failed size query or seek (the abnormal end, after the
// exit steps), a read cut short, a disk that fills part way. The pack loop
// and the indexing of one book are driven in this process with the faulty
// file table in place; the programs run whole in a process of their own
// (fault_probe), and each case checks the screen, the exit code and the
// files left behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "indexer/index_book.h"
#include "packer/block_writer.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "tests/compress/engine_helpers.h"
#include "tests/support/faulty_files.h"
#include "tests/support/program_run.h"

namespace {

using testing_support::FaultyFiles;
using testing_support::FileCall;
using testing_support::Mode;
using testing_support::RunPiped;
using testing_support::ScratchDir;
using testing_support::TextBook;

const std::string kProbe = FAULT_PROBE_PATH;

const std::string kLight = "\xE2\x96\x91";
const std::string kMedium = "\xE2\x96\x92";
const std::string kDark = "\xE2\x96\x93";
const std::string kOneBlock = kLight + "\b" + kMedium + "\b" + kDark;
const std::string kNames = "BOOK.TXT -> BOOK.PKD ";
const std::string kVarnBook =
    ":intro\r\nWelcome\r\n!garden!\r\n:fruit\r\n!apple! !plum!\r\nText\r\n";

// Names in `folder` that a replacement in progress would leave.
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.ends_with(".tmp")) found.push_back(name);
  }
  closedir(dir);
  return found;
}

// One fault: the call of a kind, counted from 1, and how it fails (an
// errno, or a short transfer of `bytes` when err is 0), on that call alone
// or from it on.
struct Fault {
  FileCall call;
  int nth;
  int err;
  std::size_t bytes = 0;
  bool onward = false;
};

void Arm(FaultyFiles& faults, const std::vector<Fault>& list) {
  for (const Fault& f : list) {
    if (f.err != 0) {
      f.onward ? faults.FailFrom(f.call, f.nth, f.err) : faults.FailNth(f.call, f.nth, f.err);
    } else {
      f.onward ? faults.ShortFrom(f.call, f.nth, f.bytes) : faults.ShortNth(f.call, f.nth, f.bytes);
    }
  }
}

// BOOK in `dir`, with `text`, open to read, and PACKED created beside it.
void OpenForPacking(const ScratchDir& dir, const std::string& text, platform::File& book,
                    platform::File& packed) {
  dir.Write("BOOK", text);
  ASSERT_EQ(platform::Open(book, dir.File("BOOK"), platform::OpenMode::kReadOnly), 0);
  ASSERT_EQ(platform::Open(packed, dir.File("PACKED"), platform::OpenMode::kCreate), 0);
}

void CountWritten(void* context, packer::PackStep step) {
  if (step == packer::PackStep::kWritten) ++*static_cast<int*>(context);
}

// The pack loop gives every failure back as its end and code, after the
// records of the blocks before the failing one, and gives its memory back.
TEST(PackBookFaults, EachFailureComesBackAfterTheBlocksBeforeIt) {
  struct Case {
    const char* what;
    std::vector<Fault> faults;
    packer::PackStatus status;
    int blocks_written;
  };
  using packer::PackEnd;
  const std::vector<Case> cases = {
      {"read EIO in block 1", {{FileCall::kRead, 2, EIO}}, {PackEnd::kCancelled, 30}, 1},
      {"write EIO", {{FileCall::kWrite, 1, EIO}}, {PackEnd::kCancelled, 29}, 0},
      // The header in one write, the header area in three, then each block's
      // record in three (method, length, payload).
      {"disk full in the record of block 1",
       {{FileCall::kWrite, 9, 0, 1}, {FileCall::kWrite, 10, ENOSPC, 0, true}},
       {PackEnd::kCancelled, 29}, 1},
      {"book cut short in block 1", {{FileCall::kRead, 2, 0, 0, true}},
       {PackEnd::kCancelled, 100}, 1},
      {"position of block 0", {{FileCall::kSeek, 1, EINVAL}}, {PackEnd::kAbnormal, 31}, 0},
      {"seek back to the header area", {{FileCall::kSeek, 4, EBADF}}, {PackEnd::kAbnormal, 6}, 3},
  };
  const std::string book = TextBook(3 * 6124 - 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    platform::File book_file;
    platform::File packed_file;
    ASSERT_NO_FATAL_FAILURE(OpenForPacking(dir, book, book_file, packed_file));
    const std::uint32_t budget = platform::LargestFreeBlock();
    FaultyFiles faults;
    Arm(faults, c.faults);
    faults.Install();
    packer::PackJob job;
    int written = 0;
    const packer::PackStatus status =
        packer::PackBook(job, book_file, packed_file, static_cast<std::int32_t>(book.size()),
                         {CountWritten, &written});
    faults.Remove();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(written, c.blocks_written);
    EXPECT_EQ(platform::LargestFreeBlock(), budget);
    EXPECT_EQ(platform::Close(book_file), 0);
    EXPECT_EQ(platform::Close(packed_file), 0);
    EXPECT_EQ(dir.Read("BOOK"), book);
  }
}

// The records go on to the disk as the pack goes (a write-back every so
// many bytes, so that the sync at the end waits for little); a write-back
// that fails is a hint not taken and changes nothing.
TEST(PackBookFaults, AFailedWriteBackChangesNothing) {
  // Random letters, which pack to more than half their size.
  const engine_test::Bytes letters =
      engine_test::RandomOver(1, "abcdefghijklmnopqrstuvwxyz", 100 * 6124);
  const std::string book(letters.begin(), letters.end());
  std::vector<std::string> packed;
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failing" : "working");
    ScratchDir dir;
    platform::File book_file;
    platform::File packed_file;
    ASSERT_NO_FATAL_FAILURE(OpenForPacking(dir, book, book_file, packed_file));
    FaultyFiles faults;
    if (fail) faults.FailFrom(FileCall::kWriteBack, 1, EIO);
    faults.Install();
    packer::PackJob job;
    const packer::PackStatus status =
        packer::PackBook(job, book_file, packed_file, static_cast<std::int32_t>(book.size()), {});
    faults.Remove();
    EXPECT_EQ(status, packer::PackStatus{});
    EXPECT_GE(faults.Calls(FileCall::kWriteBack), 2);
    EXPECT_EQ(platform::Close(book_file), 0);
    EXPECT_EQ(platform::Close(packed_file), 0);
    packed.push_back(dir.Read("PACKED"));
  }
  EXPECT_GT(packed[0].size(), 2u * 128 * 1024);
  EXPECT_EQ(packed[0], packed[1]);
}

struct FaultCase {
  std::vector<std::string> faults;
  int exit_code;
  std::string screen_end;  // what follows the names on corvane's line
};

// A read-only book of two blocks, packed to a new name and over an old
// packed book: every failure ends as the user is told, the book is never
// changed, and no packed book (nor a temporary) is left but the old one,
// whole and with its mode.
TEST(CorvaneFaults, EveryFailureEndsAsTheUserIsToldAndLeavesNoPartialPackedBook) {
  const std::string cancelled_29 = "\r\nDOS error: 29. Program cancelled.\r\n";
  const std::vector<FaultCase> cases = {
      {{"read:1:EIO"}, 30, kLight + "\b\r\nDOS error: 30. Program cancelled.\r\n"},
      {{"write:1:EIO"}, 29, cancelled_29},
      // The disk fills at the third write and stays full.
      {{"write:3+:ENOSPC"}, 29, cancelled_29},
      {{"write:3:short=5", "write:4+:ENOSPC"}, 29, cancelled_29},
      // The book ends early: after 100 bytes, and after its first block.
      {{"read:1:short=100", "read:2+:short=0"}, 100,
       kLight + "\b\r\nDOS error: 100. Program cancelled.\r\n"},
      {{"read:2+:short=0"}, 100,
       kOneBlock + kLight + "\b\r\nDOS error: 100. Program cancelled.\r\n"},
      // The size query, the positions of the records, the seek back to the
      // header area: the abnormal end.
      {{"size:1:EIO"}, 31, "\r\nRuntime error 31\r\n"},
      {{"seek:1:EINVAL"}, 31, kLight + "\b" + kMedium + "\b\r\nRuntime error 31\r\n"},
      {{"seek:2:EBADF"}, 6,
       kOneBlock + kLight + "\b" + kMedium + "\b\r\nRuntime error 6\r\n"},
      {{"seek:3:EIO"}, 31, kOneBlock + kOneBlock + "\r\nRuntime error 31\r\n"},
      // The new packed book complete, then not stored, not closed (every
      // close fails, as on a broken network file system), not renamed.
      {{"sync:1:EIO"}, 29, kOneBlock + kOneBlock + cancelled_29},
      {{"close:1+:EIO"}, 29, kOneBlock + kOneBlock + cancelled_29},
      {{"rename:1:EIO"}, 29, kOneBlock + kOneBlock + cancelled_29},
  };
  const std::string book = TextBook(10000);
  const std::string old_packed = "an old packed book";
  for (const FaultCase& c : cases) {
    for (const bool replacing : {false, true}) {
      const std::string what =
          ::testing::PrintToString(c.faults) + (replacing ? " replacing" : " new");
      ScratchDir dir;
      dir.Write("book.txt", book);
      ASSERT_EQ(chmod(dir.File("book.txt").c_str(), 0444), 0);
      if (replacing) {
        dir.Write("BOOK.PKD", old_packed);
        ASSERT_EQ(chmod(dir.File("BOOK.PKD").c_str(), 0640), 0);
      }
      std::vector<std::string> args = {"corvane"};
      args.insert(args.end(), c.faults.begin(), c.faults.end());
      args.insert(args.end(), {"--", "book.txt", "book.pkd"});
      const auto run = RunPiped(kProbe, args, dir.path(), replacing ? "Y" : "");
      EXPECT_EQ(run.exit_code, c.exit_code) << what;
      EXPECT_TRUE(run.output.ends_with(kNames + c.screen_end)) << what << "\n" << run.output;
      EXPECT_EQ(dir.Read("book.txt"), book) << what;
      EXPECT_EQ(Mode(dir.File("book.txt")), 0444u) << what;
      EXPECT_TRUE(Temporaries(dir.path()).empty()) << what;
      if (replacing) {
        EXPECT_EQ(dir.Read("BOOK.PKD"), old_packed) << what;
        EXPECT_EQ(Mode(dir.File("BOOK.PKD")), 0640u) << what;
      } else {
        EXPECT_FALSE(dir.Exists("BOOK.PKD")) << what;
      }
    }
  }
}

TEST(CorvaneFaults, WithoutAFaultTheProbePacksAsCorvaneDoes) {
  ScratchDir dir;
  dir.Write("book.txt", TextBook(10000));
  const auto run = RunPiped(kProbe, {"corvane", "--", "book.txt", "book.pkd"}, dir.path(), "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.output.ends_with(kNames + kOneBlock + kOneBlock + " Done.\r\n")) << run.output;
  EXPECT_TRUE(dir.Exists("BOOK.PKD"));
}

// varn's size query of the book ends the program, in either mode; a failed
// seek (the reader reads the book straight through; only an append seeks,
// to the book's end) is that book's failure, reported with its code. Either
// way the book is left as it was and no index file stays.
TEST(VarnFaults, AFailedSizeQueryEndsTheProgramAndAFailedSeekFailsTheBook) {
  for (const char* answer : {"A", "W"}) {
    ScratchDir dir;
    dir.Write("BOOK.VBK", kVarnBook);
    auto run = RunPiped(kProbe, {"varn", "size:1:EIO", "--", "BOOK"}, dir.path(), answer);
    EXPECT_EQ(run.exit_code, 31) << answer;
    EXPECT_TRUE(run.output.ends_with("\r\nRuntime error 31\r\n")) << run.output;
    EXPECT_EQ(run.output.find(">Varn is done."), std::string::npos);
    EXPECT_EQ(dir.Read("BOOK.VBK"), kVarnBook) << answer;
    EXPECT_FALSE(dir.Exists("BOOK.VRN")) << answer;

    if (std::string_view(answer) == "W") continue;
    run = RunPiped(kProbe, {"varn", "seek:1:EIO", "--", "BOOK"}, dir.path(), answer);
    EXPECT_EQ(run.exit_code, 31) << answer;
    EXPECT_TRUE(run.output.ends_with("Dos error code: 31 .. Press <Enter> ..\r\n\r\n"
                                     ">Varn is done.\r\n"))
        << run.output;
    EXPECT_EQ(dir.Read("BOOK.VBK"), kVarnBook) << answer;
    EXPECT_FALSE(dir.Exists("BOOK.VRN")) << answer;
  }
}

// A read error in the book, a write error or a full disk while the index is
// written: the message is shown, the book is as it was, no index file is
// left, and varn goes on to its end.
TEST(VarnFaults, AFailedReadOrWriteIsShownAndLeavesTheBookAsItWas) {
  struct Case {
    const char* fault;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"read:1:EIO", "Dos error code: 30"},
      {"write:3:EIO", "Dos error code: 29"},
      {"write:2+:ENOSPC", "Error while saving file"},
  };
  for (const Case& c : cases) {
    for (const char* answer : {"A", "W"}) {
      SCOPED_TRACE(std::string(c.fault) + " " + answer);
      ScratchDir dir;
      dir.Write("BOOK.VBK", kVarnBook);
      const auto run = RunPiped(kProbe, {"varn", c.fault, "--", "BOOK"}, dir.path(), answer);
      EXPECT_NE(run.output.find(std::string("\xC2\xBB .. ") + c.message + " .. Press <Enter> .."),
                std::string::npos)
          << run.output;
      EXPECT_EQ(run.output.find(" is saved."), std::string::npos) << run.output;
      EXPECT_TRUE(run.output.ends_with(">Varn is done.\r\n")) << run.output;
      EXPECT_EQ(dir.Read("BOOK.VBK"), kVarnBook);
      EXPECT_FALSE(dir.Exists("BOOK.VRN"));
    }
  }
}

// A book indexed in process on a failing disk: the failure comes back as
// its code, and the book only ever gains a complete index; an index file
// that could not be written in full is not left.
TEST(IndexBookFaults, AFailureLeavesTheBookAsItWasAndNoPartialIndexFile) {
  struct Case {
    const char* what;
    std::vector<Fault> faults;
    indexer::OutputMode mode;
    platform::Code status;
  };
  using indexer::OutputMode;
  const std::vector<Case> cases = {
      {"read EIO", {{FileCall::kRead, 1, EIO}}, OutputMode::kAppend, 30},
      {"size query", {{FileCall::kSize, 1, EIO}}, OutputMode::kAppend, 31},
      {"write EIO, appending", {{FileCall::kWrite, 3, EIO}}, OutputMode::kAppend, 29},
      {"write EIO, new file", {{FileCall::kWrite, 3, EIO}}, OutputMode::kNewFile, 29},
      {"disk full part way, appending",
       {{FileCall::kWrite, 2, 0, 5}, {FileCall::kWrite, 3, ENOSPC, 0, true}},
       OutputMode::kAppend, 101},
      {"disk full part way, new file", {{FileCall::kWrite, 4, ENOSPC, 0, true}},
       OutputMode::kNewFile, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("BOOK.VBK", kVarnBook);
    indexer::VarnState state;
    indexer::IndexOptions options;
    options.mode = c.mode;
    FaultyFiles faults;
    Arm(faults, c.faults);
    faults.Install();
    const indexer::IndexResult result = indexer::IndexBook(state, dir.File("BOOK.VBK"), options);
    faults.Remove();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(dir.Read("BOOK.VBK"), kVarnBook);
    EXPECT_FALSE(dir.Exists("BOOK.VRN"));
  }
}

}  // namespace
