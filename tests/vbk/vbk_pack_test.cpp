// vbk_pack_test.cpp - vbk pack and vbk unpack through the real binary.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/vbk/vbk_books.h"
#include "tests/vbk/vbk_run.h"

namespace vbk_test {
namespace {

using testing_support::PtySession;
using testing_support::ScratchDir;

// Packs and unpacks books with vbk and checks the files, their modes, the messages and what is
// left in the folder. The parameterised test takes corvane's output as the expected bytes and then
// makes the round trip back to the book. PackTest gives its tests a folder with garden.vbk, and
// UnpackTest builds on it by adding garden.pkd. Many tests use "check -q" with the packed book and
// the original to confirm the contents, and compare Listing with the exact names expected, so a
// forgotten temporary file would show.
class PackBookTest : public ::testing::TestWithParam<TestBook> {};

// The same packed bytes as corvane, and unpacking gives the book back.
TEST_P(PackBookTest, SameBytesAsCorvaneAndUnpacksToTheBook) {
  const TestBook& book = GetParam();
  ScratchDir dir;
  dir.Write(book.name + ".VBK", book.bytes);

  const Outcome corvane = Program(CORVANE_PATH, {book.name + ".VBK", "CORVANE.PKD"}, dir.path());
  ASSERT_EQ(corvane.exit_code, 0) << corvane.out;
  const Outcome pack = Vbk({"pack", book.name + ".VBK", "-o", "vbk.pkd"}, dir.path());
  ASSERT_EQ(pack.exit_code, 0) << pack.err;
  EXPECT_EQ(pack.err, "");
  // Equal bytes, not merely equal contents after unpacking: vbk has to make the same choices as
  // corvane in packing.
  EXPECT_EQ(dir.Read("vbk.pkd"), dir.Read("CORVANE.PKD"));

  const Outcome unpack = Vbk({"unpack", "vbk.pkd", "-o", "back.vbk"}, dir.path());
  ASSERT_EQ(unpack.exit_code, 0) << unpack.err;
  EXPECT_EQ(dir.Read("back.vbk"), book.bytes);
  // The result must have the mode of an ordinary new file, and not the tighter one that temporary
  // files are often made with.
  EXPECT_EQ(Mode(dir.File("back.vbk")), NewFileMode());
}

// The book's name ends up in the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(EveryTestBook, PackBookTest, ::testing::ValuesIn(PackTestBooks()),
                         [](const auto& book) { return book.param.name; });

class PackTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Write("garden.vbk", ExampleBook()); }
  ScratchDir dir_;
};

TEST_F(PackTest, NamesThePackedBookAfterTheBookBesideIt) {
  const Outcome run = Vbk({"pack", "garden.vbk"}, dir_.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "garden.vbk -> garden.PKD: 880 bytes into 604, 68.6% of the book\n");
  // Just these two names: a temporary file left beside the packed book would fail here.
  EXPECT_EQ(Listing(dir_.path()), (std::vector<std::string>{"garden.PKD", "garden.vbk"}));
  EXPECT_EQ(Mode(dir_.File("garden.PKD")), NewFileMode());
}

TEST_F(PackTest, WritesToStandardOutputWithNothingElseThere) {
  const Outcome run = Vbk({"pack", "garden.vbk", "-o", "-"}, dir_.path());
  EXPECT_EQ(run.exit_code, 0);
  // The same book packed to a file gives the bytes to compare with, so a summary line mixed into
  // standard output would show up as a difference.
  ASSERT_EQ(Vbk({"pack", "garden.vbk", "-o", "file.pkd"}, dir_.path()).exit_code, 0);
  EXPECT_EQ(run.out, dir_.Read("file.pkd"));
  EXPECT_EQ(run.err, "");
}

TEST_F(PackTest, ReplacesAnExistingPackedBookOnlyWithForceKeepingItsMode) {
  dir_.Write("garden.PKD", "old");
  // 0600 differs from what the common umask gives a new file, so the check after the forced run
  // can tell a kept mode from a fresh one.
  ASSERT_EQ(::chmod(dir_.File("garden.PKD").c_str(), 0600), 0);
  const Outcome refused = Vbk({"pack", "garden.vbk"}, dir_.path());
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "vbk: garden.PKD: already exists (use -f to replace it)\n");
  EXPECT_EQ(dir_.Read("garden.PKD"), "old");

  const Outcome forced = Vbk({"pack", "-f", "garden.vbk"}, dir_.path());
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  // The old content was not a packed book at all, so a sound result means it was replaced as a
  // whole.
  EXPECT_EQ(Vbk({"check", "-q", "garden.PKD", "garden.vbk"}, dir_.path()).exit_code, 0);
  EXPECT_EQ(Mode(dir_.File("garden.PKD")), 0600u);
  EXPECT_EQ(Listing(dir_.path()), (std::vector<std::string>{"garden.PKD", "garden.vbk"}));
}

// Each failure is named; the other books are still packed; nothing partial
// is left and no input changes.
TEST_F(PackTest, FailuresAreNamedAndLeaveNothingBehind) {
  // One byte over the limit; the LARGEST book of PackTestBooks, with 1567743 bytes, is still
  // packed.
  dir_.Write("BIG.VBK", std::string(1567744, 'a'));
  // Opening a FIFO for reading normally blocks until someone writes to it, so vbk has to recognise
  // it and refuse, or the run would hang.
  ASSERT_EQ(::mkfifo(dir_.File("fifo.vbk").c_str(), 0644), 0);
  const Outcome run = Vbk({"pack", "-q", "-d", ".", "missing.vbk", "BIG.VBK", "fifo.vbk", "garden.vbk"},
                      dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  // The messages are searched for one by one, which leaves their order open. They must appear in
  // spite of -q, which silences only the normal output.
  EXPECT_NE(run.err.find("vbk: missing.vbk: cannot open: No such file or directory\n"),
            std::string::npos) << run.err;
  EXPECT_NE(run.err.find("vbk: BIG.VBK: book too large to pack (at most 1567743 bytes)\n"),
            std::string::npos) << run.err;
  EXPECT_NE(run.err.find("vbk: fifo.vbk: not a regular file\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  // garden.PKD is there although the three books named before it failed.
  EXPECT_EQ(Listing(dir_.path()),
            (std::vector<std::string>{"BIG.VBK", "fifo.vbk", "garden.PKD", "garden.vbk"}));
  EXPECT_EQ(dir_.Read("garden.vbk"), ExampleBook());
}

TEST_F(PackTest, WriteFailureIsReported) {
  // /dev/full is a Linux device that fails writes with "No space left on device", which stands in
  // for a full disk.
  const Outcome run = Vbk({"pack", "-f", "garden.vbk", "-o", "/dev/full"}, dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "vbk: /dev/full: cannot write: No space left on device\n");
}

// Names are taken as given: spaces, long names and lower case stay; a name
// is found without regard to case only when its exact spelling is absent.
TEST_F(PackTest, NamesAreTakenAsGiven) {
  const std::string name = "a book with a long name, longer than the old limit of 79 characters.vbk";
  dir_.Write(name, "text");
  dir_.Write("Other.VBK", "other");
  // There is no other.vbk, only Other.VBK, so this name has to be found without regard to case.
  // The packed book still follows the spelling that was typed and becomes other.PKD.
  EXPECT_EQ(Vbk({"pack", "-q", name, "other.vbk", "-d", "."}, dir_.path()).exit_code, 0);
  // Drops the four characters of ".vbk" and puts the packed book's extension in their place.
  const std::string packed = name.substr(0, name.size() - 4) + ".PKD";
  EXPECT_EQ(Vbk({"check", "-q", packed, name}, dir_.path()).exit_code, 0);
  EXPECT_EQ(Vbk({"check", "-q", "other.PKD", "Other.VBK"}, dir_.path()).exit_code, 0);

  // Of two names that differ in case alone, the one spelled as given.
  dir_.Write("GARDEN.VBK", "upper");
  // Two different books now match apart from case, which needs a file system that tells case
  // apart. Had "upper" been packed, the check against garden.vbk would fail.
  const Outcome exact = Vbk({"pack", "garden.vbk", "-o", "-"}, dir_.path());
  dir_.Write("exact.pkd", exact.out);
  EXPECT_EQ(Vbk({"check", "-q", "exact.pkd", "garden.vbk"}, dir_.path()).exit_code, 0);
}

TEST_F(PackTest, RefusesToPackABookOntoItself) {
  // The "./" makes the output name differ from the book's as text, so comparing the names alone
  // would miss that they are one file. With -f given, the refusal cannot come from the file
  // already existing.
  const Outcome run = Vbk({"pack", "-f", "garden.vbk", "-o", "./garden.vbk"}, dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "vbk: garden.vbk: the packed book would replace the book itself\n");
  EXPECT_EQ(dir_.Read("garden.vbk"), ExampleBook());
}

// Forty books with long names, packed in parallel by one run; every packed
// book is sound and holds its book.
TEST_F(PackTest, FortyBooksWithLongNamesInParallel) {
  ::mkdir(dir_.File("out").c_str(), 0755);
  std::vector<std::string> args = {"pack", "-j", "4", "-d", "out"};
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    names.push_back("the garden book, volume " + std::to_string(i) +
                    ", with a name far past the old limit of seventy-nine characters.vbk");
    // Seed and size both change with i, from 20000 bytes up to 20000 + 997 * 39 = 58883, so
    // contents swapped between parallel jobs would be caught by the check below.
    dir_.Write(names.back(), Text(engine_test::EnglishText(static_cast<std::uint32_t>(i), 20000 + 997 * static_cast<std::size_t>(i))));
    args.push_back(names.back());
  }
  const Outcome run = Vbk(args, dir_.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Listing(dir_.File("out")).size(), 40u);
  for (const std::string& name : names) {
    const std::string packed = "out/" + name.substr(0, name.size() - 4) + ".PKD";
    const Outcome check = Vbk({"check", "-q", packed, name}, dir_.path());
    EXPECT_EQ(check.exit_code, 0) << packed;
  }
}

// At a terminal, several books show one progress line, cleared at the end;
// -q shows nothing at all.
TEST_F(PackTest, ProgressLineAtATerminal) {
  dir_.Write("b.vbk", "b");
  ::mkdir(dir_.File("out").c_str(), 0755);
  // One job at a time keeps the progress lines in a fixed order, so the whole screen can be
  // compared.
  PtySession run(VBK_PATH, {"pack", "-j", "1", "-d", "out", "garden.vbk", "b.vbk"}, dir_.path());
  // Wait also reads the screen until the program ends, so it must come before Screen.
  EXPECT_EQ(run.Wait(), 0);
  // "\r\x1b[K" goes back to the start of the line and erases it. The progress text has no line
  // end, so the next such sequence wipes it before the result is printed. The one-byte book takes
  // 33 bytes packed, hence 3300.0%.
  EXPECT_EQ(run.Screen(),
            "\r\x1b[K[1/2] garden.vbk\r\x1b[Kgarden.vbk -> out/garden.PKD: 880 bytes into 604, "
            "68.6% of the book\n\r\x1b[K[2/2] b.vbk\r\x1b[Kb.vbk -> out/b.PKD: 1 bytes into 33, "
            "3300.0% of the book\n");

  // -f is needed because the first run left both packed books in out.
  PtySession quiet(VBK_PATH, {"pack", "-q", "-f", "-d", "out", "garden.vbk", "b.vbk"},
                   dir_.path());
  EXPECT_EQ(quiet.Wait(), 0);
  EXPECT_EQ(quiet.Screen(), "");
}

// SIGTERM while the packed book waits to go out on a full pipe: the run
// ends by the signal and its temporary file is gone.
TEST_F(PackTest, SignalRemovesTheTemporaryFile) {
  // Random bytes hardly shrink, so the packed book is far larger than a pipe holds and vbk cannot
  // finish writing while nobody reads.
  dir_.Write("big.vbk", Text(engine_test::RandomBytes(9, 1500000)));
  ::mkdir(dir_.File("tmp").c_str(), 0755);
  // The parent keeps the reading end open until the child has ended. Closed earlier, it would make
  // the child's write fail with EPIPE or SIGPIPE, and the run would not end by SIGTERM.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t pid = ::fork();
  // The child leaves only through execl or _exit. A normal return would run the fixture's
  // destructor in the child and remove the folder that the parent is still using.
  if (pid == 0) {
    ::dup2(pipe_ends[1], 1);
    ::close(pipe_ends[0]);
    ::setenv("TMPDIR", dir_.File("tmp").c_str(), 1);
    if (::chdir(dir_.path().c_str()) != 0) ::_exit(127);
    ::execl(VBK_PATH, VBK_PATH, "pack", "big.vbk", "-o", "-", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  // Waits up to 5000 * 2 ms = 10 s for the temporary file, so that the signal is not sent before
  // there is something to remove.
  for (int i = 0; i < 5000 && Listing(dir_.File("tmp")).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(Listing(dir_.File("tmp")).size(), 1u);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(pipe_ends[0]);
  // Cleaning up and then exiting with a plain status would not do: the parent must see a death by
  // SIGTERM, as shells and scripts do.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(Listing(dir_.File("tmp")).empty());
  EXPECT_EQ(Listing(dir_.path()), (std::vector<std::string>{"big.vbk", "garden.vbk", "tmp"}));
}

class UnpackTest : public PackTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, as it writes the book that is packed next.
    PackTest::SetUp();
    ASSERT_EQ(Vbk({"pack", "-q", "garden.vbk", "-o", "garden.pkd"}, dir_.path()).exit_code, 0);
  }
};

TEST_F(UnpackTest, ToStandardOutputAndBesideThePackedBook) {
  const Outcome stream = Vbk({"unpack", "garden.pkd", "-o", "-"}, dir_.path());
  EXPECT_EQ(stream.exit_code, 0);
  // Exact equality also shows that no message is mixed into the book on standard output.
  EXPECT_EQ(stream.out, ExampleBook());
  EXPECT_EQ(stream.err, "");

  // garden.VBK beside it is garden.vbk, found without regard to case.
  const Outcome beside = Vbk({"unpack", "garden.pkd"}, dir_.path());
  EXPECT_EQ(beside.exit_code, 1);
  EXPECT_EQ(beside.err, "vbk: garden.VBK: already exists (use -f to replace it)\n");

  ::mkdir(dir_.File("out").c_str(), 0755);
  const Outcome into = Vbk({"unpack", "garden.pkd", "-d", "out"}, dir_.path());
  EXPECT_EQ(into.exit_code, 0) << into.err;
  EXPECT_EQ(into.out, "garden.pkd -> out/garden.VBK: 880 bytes\n");
  EXPECT_EQ(dir_.Read("out/garden.VBK"), ExampleBook());
}

// A damaged packed book is refused with the fault vbkcheck names, and
// nothing is written.
TEST_F(UnpackTest, DamagedPackedBookIsRefused) {
  std::string packed = dir_.Read("garden.pkd");
  // Offset 40 is inside the stored data of block 0, which begins after offset 29. XOR with a value
  // other than zero is sure to change the byte.
  packed[40] = static_cast<char>(packed[40] ^ 0x5A);
  dir_.Write("bad.pkd", packed);
  const Outcome vbkcheck = Program(VBKCHECK_PATH, {"bad.pkd"}, dir_.path());
  // 19 is the length of "vbkcheck: bad.pkd: ". The rest is kept with its line end, so it can be
  // joined to vbk's own prefix and compared in full.
  const std::string fault = vbkcheck.out.substr(vbkcheck.out.find("vbkcheck: bad.pkd: ") + 19);

  const Outcome run = Vbk({"unpack", "bad.pkd", "-o", "bad.vbk"}, dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "vbk: bad.pkd: " + fault);
  EXPECT_FALSE(dir_.Exists("bad.vbk"));
  // No bad.vbk and no temporary file may remain, even if the damage is found only after unpacking
  // has begun.
  EXPECT_EQ(Listing(dir_.path()),
            (std::vector<std::string>{"bad.pkd", "garden.pkd", "garden.vbk"}));
}

TEST_F(UnpackTest, NeverReplacesWithoutForce) {
  // The existing garden.vbk holds the very bytes that unpacking would give, and even so it is not
  // replaced without -f.
  const Outcome run = Vbk({"unpack", "garden.pkd", "-o", "garden.vbk"}, dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "vbk: garden.vbk: already exists (use -f to replace it)\n");
}

}  // namespace
}  // namespace vbk_test
