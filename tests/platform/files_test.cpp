// files_test.cpp - byte files, case-blind names, search and attributes.
#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/faulty_files.h"
#include "tests/support/program_run.h"

namespace platform {
namespace {

using testing_support::ScratchDir;

// The span points into the text itself, so the text must stay alive while the span is used. A
// literal's closing zero is not part of it: "ab" gives 2 bytes.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Gives the permission bits, together with the set-id and sticky bits. stat follows links, so a
// link reports the mode of the file it points to. If stat fails, the expectation is recorded and
// the zeroed struct makes the result 0.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The direction is part of the case because one errno can stand for two codes: EIO is a read fault
// or a write fault depending on which way the bytes were going.
struct ErrnoCase {
  int err;
  Direction direction;
  Code expected;
};

// ENOSPC is only a general failure in this table. A full disk met while writing gets its own code
// from the transfer functions, as the /dev/full test below shows with kDiskWriteError.
TEST(CodeFromErrnoTest, MapsEveryErrnoOfTheTable) {
  const std::vector<ErrnoCase> cases = {
      {0, Direction::kNone, kOk},
      {ENOENT, Direction::kNone, kFileNotFound},
      {ENOTDIR, Direction::kNone, kPathNotFound},
      {ENAMETOOLONG, Direction::kNone, kPathNotFound},
      {ELOOP, Direction::kNone, kPathNotFound},
      {EMFILE, Direction::kNone, kTooManyOpenFiles},
      {ENFILE, Direction::kNone, kTooManyOpenFiles},
      {EBADF, Direction::kRead, kInvalidHandle},
      {ENOMEM, Direction::kNone, kNotEnoughMemory},
      {EACCES, Direction::kNone, kAccessDenied},
      {EPERM, Direction::kNone, kAccessDenied},
      {EISDIR, Direction::kNone, kAccessDenied},
      {EROFS, Direction::kWrite, kAccessDenied},
      {EBUSY, Direction::kNone, kSharingViolation},
      {ETXTBSY, Direction::kNone, kSharingViolation},
      {EEXIST, Direction::kNone, kFileExists},
      {EIO, Direction::kRead, kReadFault},
      {EIO, Direction::kWrite, kWriteFault},
      {EINVAL, Direction::kNone, kGeneralFailure},
      {ENOSPC, Direction::kNone, kGeneralFailure},
      {ESPIPE, Direction::kNone, kGeneralFailure},
  };
  // The cases share one expectation, so the errno in the message is what tells which row failed.
  for (const ErrnoCase& c : cases) {
    EXPECT_EQ(CodeFromErrno(c.err, c.direction), c.expected) << "errno " << c.err;
  }
}

// ENOENT alone does not say whether the file or its folder is missing, so the name is passed along
// and its folder part decides. A bare name such as "BOOK.VBK" has no folder part that could be
// missing and stays kFileNotFound.
TEST(CodeFromErrnoTest, MissingNameIsPathNotFoundWhenItsFolderIsMissing) {
  ScratchDir dir;
  EXPECT_EQ(CodeFromErrno(ENOENT, Direction::kNone, dir.File("BOOK.VBK").c_str()), kFileNotFound);
  EXPECT_EQ(CodeFromErrno(ENOENT, Direction::kNone, dir.File("NODIR/BOOK.VBK").c_str()),
            kPathNotFound);
  EXPECT_EQ(CodeFromErrno(ENOENT, Direction::kNone, "BOOK.VBK"), kFileNotFound);
}

// The test framework builds a new fixture object for each test, so each test starts with a scratch
// folder of its own.
class FilesTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
};

TEST_F(FilesTest, OpenFailuresGiveTheirCodes) {
  mkdir(dir_.File("folder").c_str(), 0755);
  File file;
  EXPECT_EQ(Open(file, dir_.File("MISSING.VBK"), OpenMode::kReadWrite), kFileNotFound);
  EXPECT_EQ(Open(file, dir_.File("NOWHERE/MISSING.VBK"), OpenMode::kReadWrite), kPathNotFound);
  // Creating makes the last name only; a missing folder above it is an error and is not created.
  EXPECT_EQ(Open(file, dir_.File("NOWHERE/NEW.VBK"), OpenMode::kCreate), kPathNotFound);
  EXPECT_EQ(Open(file, dir_.File("folder"), OpenMode::kReadWrite), kAccessDenied);
  EXPECT_EQ(Open(file, dir_.File("folder"), OpenMode::kCreate), kAccessDenied);
  // The system itself allows a folder to be opened for reading, so this refusal has to come from a
  // check in Open and not from an errno of the open call.
  EXPECT_EQ(Open(file, dir_.File("folder"), OpenMode::kReadOnly), kAccessDenied);
  // The same File went through all the failed opens, so none of them may have left a descriptor in
  // it.
  EXPECT_FALSE(IsOpen(file));
}

TEST_F(FilesTest, CountedAndWholeTransfersSizePositionAndSeek) {
  File file;
  ASSERT_EQ(Open(file, dir_.File("DATA.BIN"), OpenMode::kCreate), kOk);
  // Only the owner's bits are checked here, because the umask of the process may take away those
  // of group and others.
  EXPECT_EQ(ModeOf(dir_.File("DATA.BIN")) & 0600, 0600);
  std::size_t moved = 0;
  ASSERT_EQ(Write(file, Bytes("hello, world"), moved), kOk);
  EXPECT_EQ(moved, 12u);
  std::int32_t value = -1;
  ASSERT_EQ(Size(file, value), kOk);
  EXPECT_EQ(value, 12);
  ASSERT_EQ(Position(file, value), kOk);
  EXPECT_EQ(value, 12);

  // Offset 7 is the "w" of "hello, world". Of the 12 bytes 5 are left, so a read into 16 bytes
  // succeeds and reports 5.
  ASSERT_EQ(Seek(file, 7), kOk);
  std::uint8_t buffer[16] = {};
  ASSERT_EQ(Read(file, buffer, moved), kOk);
  EXPECT_EQ(moved, 5u);  // only the end of the file was left
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), moved), "world");

  ASSERT_EQ(Seek(file, 0), kOk);
  EXPECT_EQ(ReadAll(file, std::span(buffer, 5)), kOk);
  // The first 5 bytes are already read and 7 remain, fewer than the 16 asked for. ReadAll makes
  // that an error, where Read would report success with the smaller count.
  EXPECT_EQ(ReadAll(file, std::span(buffer, 16)), kDiskReadError);
  EXPECT_EQ(Seek(file, -1), kGeneralFailure);
  EXPECT_EQ(Close(file), kOk);
  EXPECT_EQ(dir_.Read("DATA.BIN"), "hello, world");

  // Reopened for reading and writing, the file keeps its bytes.
  ASSERT_EQ(Open(file, dir_.File("DATA.BIN"), OpenMode::kReadWrite), kOk);
  // A reopened file starts at position 0, so the one byte overwrites the "h" and leaves the other
  // 11 alone.
  ASSERT_EQ(WriteAll(file, Bytes("J")), kOk);
  EXPECT_EQ(Close(file), kOk);
  EXPECT_EQ(dir_.Read("DATA.BIN"), "Jello, world");

  // Creating over it cuts it to nothing.
  ASSERT_EQ(Open(file, dir_.File("DATA.BIN"), OpenMode::kCreate), kOk);
  ASSERT_EQ(Size(file, value), kOk);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(Close(file), kOk);
}

// Each call on a File that was never opened must answer with a code. Closing it is no error, even
// twice, so clean-up code may close without asking first.
TEST_F(FilesTest, ClosedFileIsHarmlessToCloseAndRefusesTransfers) {
  File file;
  EXPECT_EQ(Close(file), kOk);
  EXPECT_EQ(Close(file), kOk);
  std::uint8_t byte = 0;
  // Starts at a value no transfer here could give, so the 0 expected below proves that the refused
  // read has set the count itself.
  std::size_t moved = 99;
  EXPECT_EQ(Read(file, std::span(&byte, 1), moved), kInvalidHandle);
  EXPECT_EQ(moved, 0u);
  EXPECT_EQ(Write(file, Bytes("x"), moved), kInvalidHandle);
  std::int32_t value = 0;
  EXPECT_EQ(Size(file, value), kInvalidHandle);
  EXPECT_EQ(Seek(file, 0), kInvalidHandle);
}

// /dev/full answers every write with ENOSPC. Write reports this as success with 0 bytes moved, so
// its callers must compare the count; WriteAll does that for them and turns the shortage into
// kDiskWriteError.
TEST_F(FilesTest, FullDeviceGivesShortWriteNotAnError) {
  File file;
  ASSERT_EQ(Open(file, "/dev/full", OpenMode::kReadWrite), kOk);
  std::size_t moved = 99;
  EXPECT_EQ(Write(file, Bytes("abc"), moved), kOk);
  EXPECT_EQ(moved, 0u);
  EXPECT_EQ(WriteAll(file, Bytes("abc")), kDiskWriteError);
  EXPECT_EQ(Close(file), kOk);
}

// A plain read-only open of a pipe blocks until some writer appears, and here none ever does. The
// pipe is made as "st" and opened as "ST", so the case-blind lookup has to work for pipes too.
TEST_F(FilesTest, PipeWithNoWriterOpensWithoutWaiting) {
  ASSERT_EQ(mkfifo(dir_.File("st").c_str(), 0644), 0);
  File file;
  ASSERT_EQ(Open(file, dir_.File("ST"), OpenMode::kReadOnly), kOk);
  std::uint16_t attributes = 0;
  ASSERT_EQ(GetAttributes(dir_.File("ST"), attributes), kOk);
  // Equality, not a bit test: the pipe is a system entry and must be neither read-only nor hidden.
  EXPECT_EQ(attributes, kAttrSystem);
  std::int32_t position = 0;
  EXPECT_EQ(Position(file, position), kGeneralFailure);  // a pipe has no position
  EXPECT_EQ(Close(file), kOk);
}

TEST_F(FilesTest, ReadsFromAPipeNeverWaitAndWritesToOneWaitForItsReader) {
  alarm(20);  // a transfer that waits for ever ends the test
  ASSERT_EQ(mkfifo(dir_.File("pipe").c_str(), 0644), 0);
  File file;
  // Opened for reading and writing, this descriptor itself is the writer
  // that keeps the pipe open: nothing will ever come.
  ASSERT_EQ(Open(file, dir_.File("PIPE"), OpenMode::kReadWrite), kOk);
  std::uint8_t buffer[8] = {};
  std::size_t moved = 99;
  // The pipe is empty but still has a writer, so a blocking read would hang here. Read reports it
  // like the end of a file: success with 0 bytes.
  EXPECT_EQ(Read(file, buffer, moved), kOk);
  EXPECT_EQ(moved, 0u);

  // What a writer put there is read; then the read ends though the writer
  // still holds the pipe open.
  const int writer = open(dir_.File("pipe").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "abc", 3), 3);
  EXPECT_EQ(Read(file, buffer, moved), kOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), moved), "abc");
  close(writer);
  EXPECT_EQ(Close(file), kOk);

  // A write larger than the pipe holds waits for the reader to take it all.
  const int reader = open(dir_.File("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(Open(file, dir_.File("pipe"), OpenMode::kReadWrite), kOk);
  // Well above the 65536 bytes a Linux pipe holds by default, so WriteAll cannot finish until the
  // other thread has drained most of it.
  const std::string sent(300000, 'x');
  std::string received;
  std::thread drain([&] {
    // Clears O_NONBLOCK again. Otherwise a read that finds the pipe empty for a moment would
    // return -1 and end the loop before everything had arrived.
    fcntl(reader, F_SETFL, 0);
    char chunk[4096];
    // The loop stops by count and not at the end of the stream: the File keeps the writing end
    // open until after the join, so no end of stream would come.
    while (received.size() < sent.size()) {
      const ssize_t got = read(reader, chunk, sizeof chunk);
      if (got <= 0) break;
      received.append(chunk, static_cast<std::size_t>(got));
    }
  });
  EXPECT_EQ(WriteAll(file, Bytes(sent)), kOk);
  // The other thread appends to the received string, so it may be compared only after the join.
  drain.join();
  EXPECT_EQ(received, sent);
  EXPECT_EQ(Close(file), kOk);
  close(reader);
  // Cancels the pending alarm, which belongs to the whole process and would otherwise kill
  // whichever test is running when it expires.
  alarm(0);
}

TEST_F(FilesTest, SizeAndPositionPastTheSignedRangeAreFailures) {
  File file;
  ASSERT_EQ(Open(file, dir_.File("HUGE.BIN"), OpenMode::kCreate), kOk);
  // INT32_MAX is the last offset that a 32-bit result can hold. The two bytes written there end at
  // 2147483649, so position and size both must fail instead of wrapping to a negative number.
  ASSERT_EQ(Seek(file, INT32_MAX), kOk);
  std::int32_t value = 0;
  ASSERT_EQ(Position(file, value), kOk);
  EXPECT_EQ(value, INT32_MAX);
  ASSERT_EQ(WriteAll(file, Bytes("xy")), kOk);  // sparse: two bytes on the disk
  EXPECT_EQ(Position(file, value), kGeneralFailure);
  EXPECT_EQ(Size(file, value), kGeneralFailure);
  EXPECT_EQ(Close(file), kOk);
}

TEST_F(FilesTest, Size64TellsTheSizeThatDoesNotFitAndTheKindOfFile) {
  File file;
  ASSERT_EQ(Open(file, dir_.File("HUGE.BIN"), OpenMode::kCreate), kOk);
  EXPECT_TRUE(IsRegularFile(file));
  // 5 << 30 is 5368709120. Its low 32 bits are 1073741824, a believable positive size, so a plain
  // cut to 32 bits would go unnoticed; Size has to compare the full value.
  ASSERT_EQ(ftruncate(file.descriptor, std::int64_t{5} << 30), 0);  // sparse
  std::int64_t size = 0;
  ASSERT_EQ(Size64(file, size), kOk);
  EXPECT_EQ(size, std::int64_t{5} << 30);
  std::int32_t size32 = 0;
  EXPECT_EQ(Size(file, size32), kGeneralFailure);
  EXPECT_EQ(Close(file), kOk);
  // A closed file has no kind to ask for and counts as not regular, with no error of its own.
  EXPECT_FALSE(IsRegularFile(file));
  EXPECT_EQ(Size64(file, size), kInvalidHandle);

  ASSERT_EQ(mkfifo(dir_.File("pipe").c_str(), 0644), 0);
  for (const char* name : {"/dev/null", "PIPE"}) {
    // The device is taken by its absolute path and the pipe from the scratch folder, where "PIPE"
    // finds "pipe".
    const std::string path = name[0] == '/' ? std::string(name) : dir_.File(name);
    ASSERT_EQ(Open(file, path, OpenMode::kReadOnly), kOk) << name;
    EXPECT_FALSE(IsRegularFile(file)) << name;
    EXPECT_EQ(Close(file), kOk);
  }
}

TEST_F(FilesTest, TruncateCutsBackAndSyncKeepsTheBytes) {
  File file;
  ASSERT_EQ(Open(file, dir_.File("BOOK.VBK"), OpenMode::kCreate), kOk);
  ASSERT_EQ(WriteAll(file, Bytes("text and a half index")), kOk);
  // Only the size changes, from 21 bytes to 4. A caller that wants to go on writing at the new end
  // must seek there first, or the next write leaves a gap of zeros.
  ASSERT_EQ(Truncate(file, 4), kOk);
  std::int32_t value = 0;
  ASSERT_EQ(Position(file, value), kOk);
  EXPECT_EQ(value, 21);  // the position stays
  EXPECT_EQ(Truncate(file, -1), kGeneralFailure);
  EXPECT_EQ(Sync(file), kOk);
  EXPECT_EQ(Close(file), kOk);
  EXPECT_EQ(dir_.Read("BOOK.VBK"), "text");
  EXPECT_EQ(Sync(file), kInvalidHandle);
  EXPECT_EQ(Truncate(file, 0), kInvalidHandle);

  ASSERT_EQ(Open(file, "/dev/null", OpenMode::kReadWrite), kOk);
  // The system refuses fsync on a device like this one, and Sync must treat that refusal as
  // success.
  EXPECT_EQ(Sync(file), kOk);  // nothing to sync is no failure
  EXPECT_EQ(Close(file), kOk);
}

// Fixes the umask at 022 so that exact modes can be expected, such as 0666 becoming 0644 for a new
// file. The umask belongs to the whole process, so the earlier one is put back after each test.
class ReplaceTest : public FilesTest {
 protected:
  void SetUp() override { old_umask_ = umask(022); }
  void TearDown() override { umask(old_umask_); }

  // Creates a temporary beside `target`, fills it and renames it over the
  // target; gives the temporary's name.
  std::string Replace(const std::string& target, std::string_view bytes) {
    // The steps follow the order a replacement needs: the bytes are written, synced and closed
    // before the rename, so the target's name leads to the old content or to the complete new one.
    // File.name must survive Close, as the rename and the returned value use it. After the rename
    // no file of that name is left.
    File file;
    EXPECT_EQ(CreateTemporaryBeside(file, target), kOk) << target;
    EXPECT_TRUE(IsOpen(file));
    std::int64_t size = -1;
    EXPECT_EQ(Size64(file, size), kOk);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(WriteAll(file, Bytes(bytes)), kOk);
    EXPECT_EQ(Sync(file), kOk);
    EXPECT_EQ(Close(file), kOk);
    EXPECT_EQ(ReplaceFile(file.name, target), kOk);
    return file.name;
  }

  // The names in the scratch folder and its "books" folder that are ours.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    for (const std::string& folder : {std::string(), std::string("books/")}) {
      DIR* dir = opendir(dir_.File(folder).c_str());
      // Not every test makes the "books" folder; a missing one simply holds no temporaries.
      if (dir == nullptr) continue;
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Goes by the ending alone. No test here makes a file of its own that ends in ".tmp", so
        // whatever is found is a leftover.
        if (name.size() > 4 && name.ends_with(".tmp")) found.push_back(folder + name);
      }
      closedir(dir);
    }
    return found;
  }

  // Holds the umask from before the test, which umask() returned when the new one was set.
  mode_t old_umask_ = 0;
};

TEST_F(ReplaceTest, TemporaryIsHiddenBesideTheTargetAndTakesItsMode) {
  mkdir(dir_.File("books").c_str(), 0755);
  dir_.Write("books/out.pkd", "old packed book");
  chmod(dir_.File("books/out.pkd").c_str(), 0640);
  File file;
  ASSERT_EQ(CreateTemporaryBeside(file, dir_.File("BOOKS/OUT.PKD")), kOk);
  const std::string name = file.name;
  // rfind with position 0 tests for a prefix. The target was given in capitals, yet the temporary
  // carries the spelling on the disk. It lies in the target's own folder because a rename cannot
  // cross from one file system to another.
  EXPECT_EQ(name.rfind(dir_.File("books/.out.pkd."), 0), 0u) << name;
  EXPECT_TRUE(name.ends_with(".tmp")) << name;
  EXPECT_EQ(ModeOf(name), 0640u);
  EXPECT_EQ(dir_.Read("books/out.pkd"), "old packed book");  // untouched so far

  // A second temporary for the same target gets a name of its own.
  File second;
  // The first temporary still exists at this point, so the same target must lead to a different
  // name without disturbing the first file.
  ASSERT_EQ(CreateTemporaryBeside(second, dir_.File("books/out.pkd")), kOk);
  EXPECT_NE(second.name, name);
  EXPECT_EQ(Close(second), kOk);
  EXPECT_EQ(RemoveFile(second.name), kOk);
  EXPECT_EQ(Close(file), kOk);
  EXPECT_EQ(RemoveFile(name), kOk);
  EXPECT_TRUE(Temporaries().empty());
  EXPECT_EQ(RemoveFile(name), kFileNotFound);

  // The existing file is found in spite of the capitals, and the result keeps both its lower-case
  // name and its mode 0640. A new "OUT.PKD" beside it would mean that the rename had used the name
  // as given.
  Replace(dir_.File("BOOKS/OUT.PKD"), "new packed book");
  EXPECT_EQ(dir_.Read("books/out.pkd"), "new packed book");
  EXPECT_EQ(ModeOf(dir_.File("books/out.pkd")), 0640u);
  EXPECT_FALSE(dir_.Exists("books/OUT.PKD"));
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(ReplaceTest, NewTargetGetsTheUsualModeAndAReadOnlyOneKeepsItsBits) {
  Replace(dir_.File("NEW.PKD"), "fresh");
  EXPECT_EQ(dir_.Read("NEW.PKD"), "fresh");
  EXPECT_EQ(ModeOf(dir_.File("NEW.PKD")), 0644u);

  // Open refuses to write to a read-only file, but replacing one is allowed: the old file is never
  // written, and the new one takes over the mode 0444.
  chmod(dir_.File("NEW.PKD").c_str(), 0444);
  Replace(dir_.File("NEW.PKD"), "again");  // the temporary is writable all the same
  EXPECT_EQ(dir_.Read("NEW.PKD"), "again");
  EXPECT_EQ(ModeOf(dir_.File("NEW.PKD")), 0444u);
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(ReplaceTest, TheTemporaryOfTheLongestNameIsWithinTheLimitToo) {
  const std::string folder = dir_.File("");
  // Padded so that the whole path is exactly 255 characters. Wrapping the full name in a leading
  // dot and a ".tmp" ending would go past that, so the temporary must use a shorter name.
  const std::string longest = folder + std::string(255 - folder.size(), 'p');
  dir_.Write(longest.substr(folder.size()), "old");
  const std::string temporary = Replace(longest, "new");
  EXPECT_LE(temporary.size(), 255u);
  EXPECT_EQ(dir_.Read(longest.substr(folder.size())), "new");
  EXPECT_TRUE(Temporaries().empty());

  File file;
  ASSERT_EQ(CreateTemporaryBeside(file, longest), kOk);
  EXPECT_EQ(Close(file), kOk);
  EXPECT_EQ(RemoveTemporary(file.name), kOk);  // a temporary can always be removed by its name
  EXPECT_TRUE(Temporaries().empty());
}

// A folder whose path leaves no room for a temporary's name within 255
// characters: the temporary's path is longer, and it is made, put in place
// and removed all the same.
TEST_F(ReplaceTest, ATargetInAFolderOfLongPathStillGetsATemporary) {
  const std::string folder = dir_.File("");
  // The folder's path comes to 247 characters and "/old.pkd" adds 8, which makes the target
  // exactly 255. After the slash only 7 characters remain for a temporary, too few to keep its
  // path within the limit.
  const std::string books(247 - folder.size(), 'b');
  ASSERT_EQ(mkdir(dir_.File(books).c_str(), 0755), 0);
  const std::string target = dir_.File(books + "/old.pkd");
  ASSERT_LE(target.size(), 255u);
  dir_.Write(books + "/old.pkd", "old");
  const std::string temporary = Replace(target, "new");
  // ReplaceFile must therefore accept an overlong temporary as its source, while an overlong
  // target is still refused.
  EXPECT_GT(temporary.size(), 255u);
  EXPECT_EQ(dir_.Read(books + "/old.pkd"), "new");
  EXPECT_FALSE(dir_.Exists(temporary.substr(folder.size())));

  File file;
  ASSERT_EQ(CreateTemporaryBeside(file, target), kOk);
  EXPECT_EQ(Close(file), kOk);
  // RemoveFile refuses names over 255 characters, so a temporary has to be removed with
  // RemoveTemporary, which takes them.
  EXPECT_EQ(RemoveTemporary(file.name), kOk);
  EXPECT_FALSE(dir_.Exists(file.name.substr(folder.size())));
}

TEST_F(ReplaceTest, LinksAreFollowedToTheFileTheyPointTo) {
  mkdir(dir_.File("books").c_str(), 0755);
  dir_.Write("books/real.pkd", "old");
  chmod(dir_.File("books/real.pkd").c_str(), 0600);
  ASSERT_EQ(symlink("books/real.pkd", dir_.File("LINK.PKD").c_str()), 0);
  // The chain runs from chain.pkd to LINK.PKD to books/real.pkd. Both links are relative and are
  // read from the folder the link is in.
  ASSERT_EQ(symlink("LINK.PKD", dir_.File("chain.pkd").c_str()), 0);
  const std::string temporary = Replace(dir_.File("CHAIN.PKD"), "through the links");
  // The temporary belongs beside the final file and not beside the link, since that is where the
  // rename happens.
  EXPECT_EQ(temporary.rfind(dir_.File("books/.real.pkd."), 0), 0u) << temporary;
  EXPECT_EQ(dir_.Read("books/real.pkd"), "through the links");
  EXPECT_EQ(ModeOf(dir_.File("books/real.pkd")), 0600u);
  struct stat info {};
  // lstat looks at the link itself. A rename onto the link's name would have turned it into a
  // regular file and left books/real.pkd with its old content.
  ASSERT_EQ(lstat(dir_.File("LINK.PKD").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(lstat(dir_.File("chain.pkd").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));

  // A link to a file not there yet: the file appears where it points.
  ASSERT_EQ(symlink("books/later.pkd", dir_.File("LATER.PKD").c_str()), 0);
  Replace(dir_.File("LATER.PKD"), "made");
  EXPECT_EQ(dir_.Read("books/later.pkd"), "made");

  // A link that points to itself can never be resolved; the system's ELOOP for it is kPathNotFound
  // in the errno table.
  ASSERT_EQ(symlink("LOOP.PKD", dir_.File("LOOP.PKD").c_str()), 0);
  File file;
  EXPECT_EQ(CreateTemporaryBeside(file, dir_.File("LOOP.PKD")), kPathNotFound);
  EXPECT_EQ(CreateTemporaryBeside(file, dir_.File("NODIR/OUT.PKD")), kPathNotFound);
  EXPECT_TRUE(Temporaries().empty());
}

// Root passes the system's permission check whatever the mode says, so Open has to look at the
// write bits itself.
TEST_F(FilesTest, ReadOnlyFileRefusesWritingOpensEvenForRoot) {
  dir_.Write("BOOK.VBK", "text");
  chmod(dir_.File("BOOK.VBK").c_str(), 0444);
  File file;
  EXPECT_EQ(Open(file, dir_.File("BOOK.VBK"), OpenMode::kReadWrite), kAccessDenied);
  EXPECT_EQ(Open(file, dir_.File("BOOK.VBK"), OpenMode::kCreate), kAccessDenied);
  // Creating cuts an existing file to nothing, so the refusal must come before the cut; the text
  // still being there shows that it does.
  EXPECT_EQ(dir_.Read("BOOK.VBK"), "text");
  ASSERT_EQ(Open(file, dir_.File("BOOK.VBK"), OpenMode::kReadOnly), kOk);
  EXPECT_EQ(Close(file), kOk);
}

TEST_F(FilesTest, ReadOnlyAttributeRoundTrip) {
  const std::string book = dir_.File("BOOK.VBK");
  dir_.Write("BOOK.VBK", "text");
  chmod(book.c_str(), 0444);
  // Starts with all bits set, so the exact comparison below shows that the whole value is replaced
  // and not merely added to.
  std::uint16_t attributes = 0xFFFF;
  ASSERT_EQ(GetAttributes(book, attributes), kOk);
  EXPECT_EQ(attributes, kAttrReadOnly);

  ASSERT_EQ(SetAttributes(book, 0), kOk);
  // Clearing the attribute gives back the owner's write bit only: 0444 becomes 0644, not 0666.
  EXPECT_EQ(ModeOf(book), 0644u);
  ASSERT_EQ(GetAttributes(book, attributes), kOk);
  EXPECT_EQ(attributes, 0);
  File file;
  ASSERT_EQ(Open(file, book, OpenMode::kReadWrite), kOk);
  EXPECT_EQ(Close(file), kOk);

  ASSERT_EQ(SetAttributes(book, kAttrReadOnly), kOk);
  EXPECT_EQ(ModeOf(book), 0444u);
  ASSERT_EQ(GetAttributes(book, attributes), kOk);
  EXPECT_EQ(attributes, kAttrReadOnly);
}

TEST_F(FilesTest, AttributesOfHiddenSystemAndFolderEntries) {
  dir_.Write(".hidden", "");
  mkdir(dir_.File("folder").c_str(), 0755);
  std::uint16_t attributes = 0;
  ASSERT_EQ(GetAttributes(dir_.File(".hidden"), attributes), kOk);
  // The leading dot of the name is what makes the file hidden; the comparison is exact, so no
  // other bit may be set for it.
  EXPECT_EQ(attributes, kAttrHidden);
  ASSERT_EQ(GetAttributes(dir_.File("folder"), attributes), kOk);
  EXPECT_EQ(attributes, kAttrDirectory);
  ASSERT_EQ(GetAttributes("/dev/null", attributes), kOk);
  EXPECT_EQ(attributes, kAttrSystem);
  EXPECT_EQ(GetAttributes(dir_.File("MISSING"), attributes), kFileNotFound);
  EXPECT_EQ(GetAttributes(dir_.File("NODIR/MISSING"), attributes), kPathNotFound);
  // Clearing the attributes of a device that has write bits changes nothing.
  EXPECT_EQ(SetAttributes("/dev/null", 0), kOk);
}

TEST_F(FilesTest, UpperCaseNamesFindLowerCaseFilesAndFolders) {
  mkdir(dir_.File("books").c_str(), 0755);
  dir_.Write("books/garden.vbk", "roses");
  File file;
  ASSERT_EQ(Open(file, dir_.File("BOOKS/GARDEN.VBK"), OpenMode::kReadWrite), kOk);
  std::uint8_t buffer[5] = {};
  EXPECT_EQ(ReadAll(file, buffer), kOk);
  EXPECT_EQ(Close(file), kOk);
  // Two spellings exist side by side: file.name stays as the caller wrote it, while ResolveName
  // gives the one on the disk. Code that needs the real name must ask for it.
  EXPECT_EQ(file.name, dir_.File("BOOKS/GARDEN.VBK"));  // bound as given
  EXPECT_EQ(ResolveName(dir_.File("BOOKS/GARDEN.VBK")), dir_.File("books/garden.vbk"));

  std::uint16_t attributes = 0xFFFF;
  EXPECT_EQ(GetAttributes(dir_.File("Books/Garden.VBK"), attributes), kOk);
  EXPECT_TRUE(FindFirst(dir_.File("BOOKS/GARDEN.VBK"), kSearchFiles));
  EXPECT_TRUE(SameFile(dir_.File("BOOKS/GARDEN.VBK"), dir_.File("books/../books/garden.vbk")));
}

// The folder exists and is found under its own spelling, while the new file has nothing to match
// and keeps its capitals. Both halves of one path are thus treated differently.
TEST_F(FilesTest, NewFileKeepsTheSpellingGivenInsideAResolvedFolder) {
  mkdir(dir_.File("books").c_str(), 0755);
  File file;
  ASSERT_EQ(Open(file, dir_.File("BOOKS/GARDEN.PKD"), OpenMode::kCreate), kOk);
  EXPECT_EQ(Close(file), kOk);
  EXPECT_TRUE(dir_.Exists("books/GARDEN.PKD"));
  EXPECT_FALSE(dir_.Exists("BOOKS"));
}

// An exact match is taken even when other spellings exist, and a single other spelling is
// accepted. Two or more candidates without an exact match count as missing, so that no call works
// on a file picked by chance.
TEST_F(FilesTest, ExactSpellingWinsAndSeveralOtherSpellingsAreNotFound) {
  dir_.Write("Book", "1");
  dir_.Write("bOOK", "2");
  dir_.Write("single.vbk", "3");
  mkdir(dir_.File("drafts").c_str(), 0755);
  mkdir(dir_.File("Drafts").c_str(), 0755);
  dir_.Write("drafts/x", "4");

  EXPECT_EQ(ResolveName(dir_.File("bOOK")), dir_.File("bOOK"));
  EXPECT_EQ(ResolveName(dir_.File("SINGLE.VBK")), dir_.File("single.vbk"));
  File file;
  ASSERT_EQ(Open(file, dir_.File("bOOK"), OpenMode::kReadOnly), kOk);
  std::uint8_t byte = 0;
  EXPECT_EQ(ReadAll(file, std::span(&byte, 1)), kOk);
  EXPECT_EQ(byte, '2');
  EXPECT_EQ(Close(file), kOk);

  // "BOOK" could be either file, "DRAFTS" either folder: neither is chosen.
  struct Case {
    std::string name;
    Code expected;
  };
  // An ambiguous name gives the same codes as a missing one: kFileNotFound when the last part is
  // in doubt, kPathNotFound when a folder is.
  for (const Case& c : {Case{"BOOK", kFileNotFound}, Case{"DRAFTS/X", kPathNotFound}}) {
    const std::string name = dir_.File(c.name);
    for (const OpenMode mode : {OpenMode::kReadOnly, OpenMode::kReadWrite, OpenMode::kCreate}) {
      EXPECT_EQ(Open(file, name, mode), c.expected) << c.name;
      EXPECT_FALSE(IsOpen(file));
    }
    std::uint16_t attributes = 0;
    EXPECT_EQ(GetAttributes(name, attributes), c.expected) << c.name;
    EXPECT_EQ(SetAttributes(name, kAttrReadOnly), c.expected) << c.name;
    EXPECT_EQ(CreateTemporaryBeside(file, name), c.expected) << c.name;
    // The source exists and is unambiguous, so the code can only come from the target. The source
    // must still be there afterwards, which is checked below.
    EXPECT_EQ(ReplaceFile(dir_.File("single.vbk"), name), c.expected) << c.name;
    EXPECT_EQ(RemoveFile(name), c.expected) << c.name;
    EXPECT_FALSE(FindFirst(name, kSearchFiles)) << c.name;
    // Even a name compared with itself is not the same file when it leads to no file.
    EXPECT_FALSE(SameFile(name, name)) << c.name;
  }
  EXPECT_TRUE(FindFirst(dir_.File("B*"), kSearchFiles));  // a pattern is no name
  EXPECT_EQ(dir_.Read("Book"), "1");
  EXPECT_EQ(dir_.Read("bOOK"), "2");
  EXPECT_EQ(dir_.Read("single.vbk"), "3");
  EXPECT_EQ(dir_.Read("drafts/x"), "4");
  EXPECT_EQ(ModeOf(dir_.File("Book")) & 0200, 0200u);
  // kCreate was among the modes tried, and it must not settle the doubt by making a third
  // spelling.
  EXPECT_FALSE(dir_.Exists("BOOK"));
  EXPECT_FALSE(dir_.Exists("DRAFTS"));
}

TEST_F(FilesTest, NamesLongerThan255AreRefusedBeforeAnySystemCall) {
  const std::string folder = dir_.File("");
  // Keeps the subtraction below from wrapping around and leaves at least 56 characters for the
  // file's name.
  ASSERT_LT(folder.size(), 200u);
  const std::string longest = folder + std::string(255 - folder.size(), 'a');
  File file;
  ASSERT_EQ(Open(file, longest, OpenMode::kCreate), kOk);
  EXPECT_EQ(Close(file), kOk);

  const std::string too_long = longest + "a";
  // No fault is armed, so this table only counts the calls that pass through it.
  testing_support::FaultyFiles counting;
  counting.Install();
  EXPECT_EQ(Open(file, too_long, OpenMode::kCreate), kPathNotFound);
  EXPECT_EQ(Open(file, too_long, OpenMode::kReadOnly), kPathNotFound);
  std::uint16_t attributes = 0;
  EXPECT_EQ(GetAttributes(too_long, attributes), kPathNotFound);
  EXPECT_EQ(SetAttributes(too_long, 0), kPathNotFound);
  EXPECT_EQ(CreateTemporaryBeside(file, too_long), kPathNotFound);
  EXPECT_EQ(ReplaceFile(longest, too_long), kPathNotFound);
  EXPECT_EQ(RemoveFile(too_long), kPathNotFound);
  EXPECT_FALSE(FindFirst(too_long, kSearchFiles));
  EXPECT_FALSE(SameFile(too_long, longest));
  // The kinds are numbered from 0 without a gap in this loop, so one count of zero is demanded for
  // each; the limit must be checked on the text of the name alone.
  for (int kind = 0; kind < testing_support::kFileCallKinds; ++kind) {
    EXPECT_EQ(counting.Calls(static_cast<testing_support::FileCall>(kind)), 0) << kind;
  }
  counting.Remove();
  // The longest name was the source of the refused replacement and must not have been moved.
  EXPECT_EQ(access(longest.c_str(), F_OK), 0);
}

TEST_F(FilesTest, FindFirstMatchesWildcardsWithoutRegardToCase) {
  dir_.Write("garden.vbk", "");
  dir_.Write(".secret", "");
  mkdir(dir_.File("drafts").c_str(), 0755);
  mkdir(dir_.File("folder.vbk").c_str(), 0755);
  dir_.Write("drafts/one.txt", "");

  struct Case {
    std::string pattern;
    bool found;
  };
  // A pattern must cover the whole name, so "GARDEN.VB" finds nothing, and "?" stands for exactly
  // one character, so "?GARDEN.VBK" fails too. In "g*n.v?k" the star takes "arde" and the question
  // mark "b". Folders do not count as files: "D*" meets only drafts, and "FOLDER.VBK" names a
  // folder.
  const std::vector<Case> cases = {
      {"*.VBK", true},          {"GARDEN.VBK", true},   {"G?RDEN.*", true},
      {"g*n.v?k", true},        {"*", true},            {"GARDEN.VB", false},
      {"?GARDEN.VBK", false},   {"DRAFTS", false},      {"D*", false},
      {"FOLDER.VBK", false},    {".*", true},           {"DRAFTS/*.TXT", true},
      {"DRAFTS/*.VBK", false},  {"NODIR/*.VBK", false}, {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindFirst(dir_.File(c.pattern), kSearchFiles), c.found) << c.pattern;
  }
  EXPECT_TRUE(FindFirst("/dev/full", kSearchFiles));
  EXPECT_FALSE(FindFirst("/dev/full", 0));  // a system file needs the system bit
  // Hidden files are held back in the same way, even when the name is given in full without a
  // wildcard.
  EXPECT_FALSE(FindFirst(dir_.File(".SECRET"), 0));
}

// The answer depends on the file reached, not on the name: a hard link and a symbolic link both
// lead to ONE, and "one" finds it without regard to case. A missing file is the same as no other.
TEST_F(FilesTest, SameFileSeesLinksAndTellsFilesApart) {
  dir_.Write("ONE", "1");
  dir_.Write("TWO", "2");
  ASSERT_EQ(link(dir_.File("ONE").c_str(), dir_.File("HARD").c_str()), 0);
  ASSERT_EQ(symlink("ONE", dir_.File("SOFT").c_str()), 0);
  EXPECT_TRUE(SameFile(dir_.File("ONE"), dir_.File("HARD")));
  EXPECT_TRUE(SameFile(dir_.File("one"), dir_.File("SOFT")));
  EXPECT_FALSE(SameFile(dir_.File("ONE"), dir_.File("TWO")));
  EXPECT_FALSE(SameFile(dir_.File("ONE"), dir_.File("MISSING")));
}

}  // namespace
}  // namespace platform
