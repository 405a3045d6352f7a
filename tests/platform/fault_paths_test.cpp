// fault_paths_test.cpp - corvane and varn on a disk that fails: EIO on read
// and on write, a failed size query or seek (the abnormal end, after the
// exit steps), a read cut short, a disk that fills part way. The programs run
// whole in a process of their own with the faulty file table in place
// (fault_probe), and each case checks the screen, the exit code and the
// files left behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace {

using testing_support::RunPiped;
using testing_support::ScratchDir;

const std::string kProbe = FAULT_PROBE_PATH;

const std::string kLight = "\xE2\x96\x91";
const std::string kMedium = "\xE2\x96\x92";
const std::string kDark = "\xE2\x96\x93";
const std::string kOneBlock = kLight + "\b" + kMedium + "\b" + kDark;
const std::string kNames = "BOOK.TXT -> BOOK.PKD ";

std::string TextBook(std::size_t size) {
  const std::string line = "The path leads down to the quiet pond, where the frogs sing.\r\n";
  std::string book;
  while (book.size() < size) book += line;
  book.resize(size);
  return book;
}

unsigned Mode(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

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

struct FaultCase {
  std::vector<std::string> faults;
  int exit_code;
  std::string screen_end;  // what follows the names on corvane's line
};

// A read-only book of two blocks: corvane packs it all the same, and its
// mode tells afterwards whether the exit steps ran.
TEST(CorvaneFaults, EveryFailureEndsAsTheUserIsToldAndTheBookIsUntouched) {
  const std::vector<FaultCase> cases = {
      {{"read:1:EIO"}, 30, kLight + "\b\r\nDOS error: 30. Program cancelled.\r\n"},
      {{"write:1:EIO"}, 29, "\r\nDOS error: 29. Program cancelled.\r\n"},
      // The disk fills at the third write and stays full.
      {{"write:3+:ENOSPC"}, 29, "\r\nDOS error: 29. Program cancelled.\r\n"},
      {{"write:3:short=5", "write:4+:ENOSPC"}, 29, "\r\nDOS error: 29. Program cancelled.\r\n"},
      // The book ends early: after 100 bytes, and after its first block.
      {{"read:1:short=100", "read:2+:short=0"}, 100,
       kLight + "\b\r\nDOS error: 100. Program cancelled.\r\n"},
      {{"read:2+:short=0"}, 100,
       kOneBlock + kLight + "\b\r\nDOS error: 100. Program cancelled.\r\n"},
      // The size query, the position of the first record, the seek back.
      {{"size:1:EIO"}, 31, "\r\nRuntime error 31\r\n"},
      {{"seek:1:EINVAL"}, 31, kLight + "\b" + kMedium + "\b\r\nRuntime error 31\r\n"},
      {{"seek:2:EBADF"}, 6,
       kOneBlock + kLight + "\b" + kMedium + "\b\r\nRuntime error 6\r\n"},
  };
  const std::string book = TextBook(10000);
  for (const FaultCase& c : cases) {
    const std::string what = ::testing::PrintToString(c.faults);
    ScratchDir dir;
    dir.Write("book.txt", book);
    ASSERT_EQ(chmod(dir.File("book.txt").c_str(), 0444), 0);
    std::vector<std::string> args = {"corvane"};
    args.insert(args.end(), c.faults.begin(), c.faults.end());
    args.insert(args.end(), {"--", "book.txt", "book.pkd"});
    const auto run = RunPiped(kProbe, args, dir.path(), "");
    EXPECT_EQ(run.exit_code, c.exit_code) << what;
    EXPECT_TRUE(run.output.ends_with(kNames + c.screen_end)) << what << "\n" << run.output;
    EXPECT_EQ(dir.Read("book.txt"), book) << what;
    EXPECT_EQ(Mode(dir.File("book.txt")), 0444u) << what;
    EXPECT_TRUE(Temporaries(dir.path()).empty()) << what;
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

const std::string kVarnBook =
    ":intro\r\nWelcome\r\n!garden!\r\n:fruit\r\n!apple! !plum!\r\nText\r\n";

// varn's size query and seek of the book end the program, in either mode,
// and leave the book as it was.
TEST(VarnFaults, AFailedSizeQueryOrSeekOfTheBookIsTheAbnormalEnd) {
  for (const char* fault : {"size:1:EIO", "seek:1:EIO"}) {
    for (const char* answer : {"A", "W"}) {
      ScratchDir dir;
      dir.Write("BOOK.VBK", kVarnBook);
      const auto run = RunPiped(kProbe, {"varn", fault, "--", "BOOK"}, dir.path(), answer);
      EXPECT_EQ(run.exit_code, 31) << fault << answer;
      EXPECT_TRUE(run.output.ends_with("\r\nRuntime error 31\r\n")) << fault << run.output;
      EXPECT_EQ(run.output.find(">Varn is done."), std::string::npos) << fault;
      EXPECT_EQ(dir.Read("BOOK.VBK"), kVarnBook) << fault << answer;
      EXPECT_FALSE(dir.Exists("BOOK.VRN")) << fault << answer;
    }
  }
}

// A read error in the book is shown, nothing is written, and varn goes on.
TEST(VarnFaults, AReadErrorInTheBookIsShownAndNothingIsWritten) {
  ScratchDir dir;
  dir.Write("BOOK.VBK", kVarnBook);
  const auto run = RunPiped(kProbe, {"varn", "read:1:EIO", "--", "BOOK"}, dir.path(), "W");
  EXPECT_NE(run.output.find(">Opening .. BOOK.VBK\n\r\n\xC2\xBB .. Dos error code: 30 .."),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(run.output.ends_with(">Varn is done.\r\n")) << run.output;
  EXPECT_EQ(dir.Read("BOOK.VBK"), kVarnBook);
  EXPECT_FALSE(dir.Exists("BOOK.VRN"));
}

}  // namespace
