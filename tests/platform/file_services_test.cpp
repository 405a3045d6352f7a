// file_services_test.cpp - the table under the file services: a fault put
// into it reaches the caller as the code the errno table gives.
#include "platform/file_services.h"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/support/faulty_files.h"
#include "tests/support/program_run.h"

namespace platform {
namespace {

using testing_support::FaultyFiles;
using testing_support::FileCall;
using testing_support::ScratchDir;

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class FileServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("DATA.BIN", "0123456789");
    ASSERT_EQ(Open(file_, dir_.File("DATA.BIN"), OpenMode::kReadWrite), kOk);
  }
  void TearDown() override { (void)Close(file_); }

  ScratchDir dir_;
  File file_;
};

TEST_F(FileServicesTest, EachKindOfFaultReachesTheCallerAsItsCode) {
  std::uint8_t buffer[4] = {};
  std::size_t moved = 0;
  std::int32_t value = 0;
  struct Case {
    const char* what;
    FileCall call;
    int err;
    std::function<Code()> run;
    Code expected;
  };
  const std::vector<Case> cases = {
      {"read EIO", FileCall::kRead, EIO, [&] { return Read(file_, buffer, moved); }, kReadFault},
      {"write EIO", FileCall::kWrite, EIO, [&] { return WriteAll(file_, Bytes("ab")); },
       kWriteFault},
      {"write ENOSPC", FileCall::kWrite, ENOSPC, [&] { return WriteAll(file_, Bytes("ab")); },
       kDiskWriteError},
      {"size EIO", FileCall::kSize, EIO, [&] { return Size(file_, value); }, kGeneralFailure},
      {"position EBADF", FileCall::kSeek, EBADF, [&] { return Position(file_, value); },
       kInvalidHandle},
      {"seek EINVAL", FileCall::kSeek, EINVAL, [&] { return Seek(file_, 3); }, kGeneralFailure},
      {"open EMFILE", FileCall::kOpen, EMFILE,
       [&] {
         File other;
         return Open(other, dir_.File("DATA.BIN"), OpenMode::kReadOnly);
       },
       kTooManyOpenFiles},
      {"sync EIO", FileCall::kSync, EIO, [&] { return Sync(file_); }, kWriteFault},
      {"sync ENOSPC", FileCall::kSync, ENOSPC, [&] { return Sync(file_); }, kWriteFault},
      {"truncate EIO", FileCall::kTruncate, EIO, [&] { return Truncate(file_, 0); },
       kWriteFault},
      {"rename EACCES", FileCall::kRename, EACCES,
       [&] { return ReplaceFile(dir_.File("DATA.BIN"), dir_.File("OTHER.BIN")); }, kAccessDenied},
      {"unlink EBUSY", FileCall::kUnlink, EBUSY,
       [&] { return RemoveFile(dir_.File("DATA.BIN")); }, kSharingViolation},
      {"close EIO", FileCall::kClose, EIO, [&] { return Close(file_); }, kWriteFault},
  };
  for (const Case& c : cases) {
    FaultyFiles faults;
    faults.FailNth(c.call, 1, c.err);
    faults.Install();
    EXPECT_EQ(c.run(), c.expected) << c.what;
    EXPECT_EQ(faults.Calls(c.call), 1) << c.what;
  }
  EXPECT_FALSE(IsOpen(file_));  // a failed close lets the descriptor go all the same
  EXPECT_EQ(dir_.Read("DATA.BIN"), "0123456789");  // nothing cut, renamed or removed

  // The name is resolved first; the last query of a clean run is the one
  // whose failure the caller sees.
  std::uint16_t attributes = 0;
  FaultyFiles counting;
  counting.Install();
  ASSERT_EQ(GetAttributes(dir_.File("DATA.BIN"), attributes), kOk);
  const int queries = counting.Calls(FileCall::kNameInfo);
  counting.Remove();
  FaultyFiles failing;
  failing.FailNth(FileCall::kNameInfo, queries, EACCES);
  failing.Install();
  EXPECT_EQ(GetAttributes(dir_.File("DATA.BIN"), attributes), kAccessDenied);
}

TEST_F(FileServicesTest, OnlyTheNthCallFailsAndRemovePutsThePosixTableBack) {
  FaultyFiles faults;
  faults.FailNth(FileCall::kRead, 2, EIO);
  faults.Install();
  std::uint8_t byte = 0;
  EXPECT_EQ(ReadAll(file_, std::span(&byte, 1)), kOk);
  EXPECT_EQ(ReadAll(file_, std::span(&byte, 1)), kReadFault);
  EXPECT_EQ(ReadAll(file_, std::span(&byte, 1)), kOk);
  EXPECT_EQ(byte, '1');  // the failed read moved nothing
  faults.Remove();
  EXPECT_EQ(&CurrentFileServices(), &PosixFileServices());

  // From the second write on, the disk stays full.
  FaultyFiles full;
  full.FailFrom(FileCall::kWrite, 2, ENOSPC);
  full.Install();
  EXPECT_EQ(WriteAll(file_, Bytes("a")), kOk);
  EXPECT_EQ(WriteAll(file_, Bytes("b")), kDiskWriteError);
  EXPECT_EQ(WriteAll(file_, Bytes("c")), kDiskWriteError);
  full.Remove();
  EXPECT_EQ(Close(file_), kOk);
  EXPECT_EQ(dir_.Read("DATA.BIN"), "01a3456789");
}

TEST_F(FileServicesTest, SizeQueriesAndKindQueriesAreCountedApart) {
  FaultyFiles faults;
  faults.FailNth(FileCall::kKind, 1, EIO);
  faults.Install();
  EXPECT_FALSE(IsRegularFile(file_));  // a kind that cannot be told is not "regular"
  std::int64_t size = 0;
  EXPECT_EQ(Size64(file_, size), kOk);
  EXPECT_EQ(size, 10);
  EXPECT_TRUE(IsRegularFile(file_));
  EXPECT_EQ(faults.Calls(FileCall::kSize), 1);
  EXPECT_EQ(faults.Calls(FileCall::kKind), 2);
}

TEST_F(FileServicesTest, ShortTransfersAreContinuedUntilTheEndOrAFullDisk) {
  // A read cut to 3 bytes is followed up; one that moves nothing is the end.
  FaultyFiles reads;
  reads.ShortNth(FileCall::kRead, 1, 3);
  reads.ShortNth(FileCall::kRead, 3, 0);
  reads.Install();
  std::uint8_t buffer[8] = {};
  std::size_t moved = 0;
  EXPECT_EQ(Read(file_, buffer, moved), kOk);
  EXPECT_EQ(moved, 8u);
  EXPECT_EQ(Read(file_, buffer, moved), kOk);
  EXPECT_EQ(moved, 0u);
  EXPECT_EQ(ReadAll(file_, std::span(buffer, 2)), kOk);  // "89"
  EXPECT_EQ(buffer[1], '9');

  // A write that stores part and then finds the disk full.
  reads.Remove();
  FaultyFiles writes;
  writes.ShortNth(FileCall::kWrite, 1, 2);
  writes.FailNth(FileCall::kWrite, 2, ENOSPC);
  writes.Install();
  ASSERT_EQ(Seek(file_, 0), kOk);
  EXPECT_EQ(Write(file_, Bytes("abcdef"), moved), kOk);
  EXPECT_EQ(moved, 2u);
  writes.Remove();
  EXPECT_EQ(Close(file_), kOk);
  EXPECT_EQ(dir_.Read("DATA.BIN"), "ab23456789");
}

}  // namespace
}  // namespace platform
