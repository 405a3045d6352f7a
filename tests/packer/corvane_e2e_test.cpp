// corvane_e2e_test.cpp - corvane and vbkcheck as a user meets them: in a
// pseudo-terminal or with piped answers, in a scratch folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace {

using testing_support::Mode;
using testing_support::NewFileMode;
using testing_support::PtySession;
using testing_support::RunPiped;
using testing_support::ScratchDir;
using testing_support::TextBook;
using namespace std::chrono_literals;

// Expected screens start with this text, so a changed banner is mended in this one place. The line
// feed stands before the carriage return at its start and after it at its end, and the comparisons
// are byte for byte.
const std::string kBanner = "\n\rCorvane 0.26  text compression program\r\n";
// The three shades are single characters of three UTF-8 bytes each. The trailing bytes 91, 92 and
// 93 run from light to dark.
const std::string kLight = "\xE2\x96\x91";
const std::string kMedium = "\xE2\x96\x92";
const std::string kDark = "\xE2\x96\x93";
// Each backspace sets the cursor back on the glyph just written, so a block takes one cell on the
// screen that darkens twice. The captured output keeps all five characters, and a finished
// 10000-byte book shows this sequence twice.
const std::string kOneBlock = kLight + "\b" + kMedium + "\b" + kDark;
// Besides closing a successful run, this text serves as a negative check: a run hit by a signal
// must not have it on its screen.
const std::string kDone = " Done.\r\n";

// The process id of this process's one child (the program a PtySession
// started, found at once, whether or not it has begun to run it), or -1.
pid_t OnlyChild() {
  // With several children the last one listed would win, so call this while a single PtySession is
  // alive and no earlier child is left to be waited for.
  pid_t found = -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    // Entries of /proc that are no processes give no line here and are skipped, as is a process
    // that ends between the listing and the open. /proc/self does no harm: it describes this test,
    // whose parent is another process.
    std::ifstream stat_file(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat_file, line)) continue;
    // pid (comm) state ppid ...
    const std::size_t close = line.rfind(')');
    // The search for the parenthesis runs from the right because a program's name may itself hold
    // spaces and parentheses. In "41 (a) b) S 7" the last one is the one after b, and what follows
    // it has a fixed form.
    int parent = 0;
    // The npos test has to come first, since the second half computes a pointer from it. Adding 2
    // steps over the parenthesis and the space; the scan then drops the state letter and reads the
    // parent's id, 7 in the example above.
    if (close == std::string::npos ||
        std::sscanf(line.c_str() + close + 2, "%*c %d", &parent) != 1) {
      continue;
    }
    // stoi stops at the first character that is no digit, so a line beginning "4211 (corvane)"
    // gives 4211.
    if (parent == getpid()) found = std::stoi(line);
  }
  return found;
}

// Whether the process `pid` is stopped.
bool Stopped(pid_t pid) {
  // A process that is gone has no stat file, and the answer is then false, not an error.
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat_file, line)) return false;
  const std::size_t close = line.rfind(')');
  // The state letter stands two places after the last parenthesis. The length is tested before the
  // index, so a line cut short reads as not stopped.
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

// Whether `signal` waits, undelivered, for the stopped process `pid`.
bool SignalPending(pid_t pid, int signal) {
  // The kernel keeps two sets of pending signals, SigPnd for the thread and ShdPnd for the whole
  // process. One sent with kill() goes to the shared set, but a hit in either counts.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("SigPnd:") && !line.starts_with("ShdPnd:")) continue;
    // Both labels are seven characters long, so substr(7) leaves the tab and the hexadecimal mask;
    // stoull skips the tab.
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    // Signal n is bit n - 1 of the mask: SIGINT, 2, shows as 0x2 and SIGTERM, 15, as 0x4000.
    if ((mask >> (signal - 1)) & 1) return true;
  }
  return false;
}

// corvane run whole by the fault probe with every read of the book cut to 8
// bytes: the same packed book, but one that takes long to make.
std::vector<std::string> SlowReads(const std::vector<std::string>& args) {
  // The probe takes the program's name, then the faults, and after "--" the program's own
  // arguments. At 8 bytes a read, the 1,200,000-byte books of the signal tests need at least
  // 150,000 reads.
  std::vector<std::string> probe_args = {"corvane", "read:1+:short=8", "--"};
  probe_args.insert(probe_args.end(), args.begin(), args.end());
  return probe_args;
}

// Once the program's first glyph shows, holds it still with SIGSTOP, has
// `signal` wait for it (0: Ctrl-C typed at its terminal), and lets it go on:
// the signal lands in the middle of the pack, however fast the machine.
void SignalWhilePacking(PtySession& run, pid_t pid, const std::string& first_glyph, int signal) {
  // A failed ASSERT returns from this function alone, and the calling test goes on to its own
  // checks. Waiting for the glyph makes sure that packing has begun before the program is stopped.
  ASSERT_TRUE(run.WaitFor(first_glyph));
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  // kill() returns before the stop need have taken effect, so the state is polled, for at most
  // 1000 times 10 ms, about ten seconds.
  for (int i = 0; i < 1000 && !Stopped(pid); ++i) usleep(10'000);
  ASSERT_TRUE(Stopped(pid));
  if (signal == 0) {
    // The byte 3 goes to the terminal and not to the process, so the path from key to signal is
    // tested too. From here on the signal to look for is the SIGINT that the terminal makes of it.
    run.Type("\x03");
    signal = SIGINT;
  } else {
    ASSERT_EQ(kill(pid, signal), 0);
  }
  // The terminal hands a typed Ctrl-C on in its own time. SIGKILL acts at
  // once, even on a stopped process.
  for (int i = 0; i < 1000 && signal != SIGKILL && !SignalPending(pid, signal); ++i) {
    // Letting the program go on before the signal is pending would give it time to pack further,
    // perhaps to the end.
    usleep(10'000);
  }
  // SIGKILL is let through unchecked, because it has already ended the process and never shows as
  // waiting.
  EXPECT_TRUE(signal == SIGKILL || SignalPending(pid, signal));
  // Continuing the process delivers the waiting signal. After SIGKILL the call still succeeds,
  // since a dead child keeps its process id until it is waited for, and the callers do that
  // afterwards.
  ASSERT_EQ(kill(pid, SIGCONT), 0);
}

class CorvaneTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so each starts with a scratch folder of its own
  // holding this one book. Its 10000 bytes make two blocks, which is why the expected screens have
  // kOneBlock twice.
  void SetUp() override { dir_.Write("book.txt", TextBook(10000)); }

  // vbkcheck on a packed book in the scratch folder, against `book`.
  int Check(const std::string& packed, const std::string& book) {
    // The exit code is 0 when the packed book is sound and holds the same bytes as the book, and 1
    // for damage or a difference. Names are taken relative to the scratch folder.
    return RunPiped(VBKCHECK_PATH, {packed, book}, dir_.path(), "").exit_code;
  }

  ScratchDir dir_;
};

// What a folder holds: each entry's mode and, for a regular file, its bytes.
struct Entry {
  // The permission bits alone. It stays 0 for a symbolic link, which is recorded by its target.
  unsigned mode = 0;
  std::string bytes;
  friend bool operator==(const Entry&, const Entry&) = default;
};
using Listing = std::map<std::string, Entry>;

// The listing does not go into subfolders: one counts by its name and mode, and a file made inside
// it goes unnoticed. Tests that write into a subfolder check it separately.
Listing ListFolder(const ScratchDir& dir) {
  Listing listing;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    struct stat info {};
    // lstat describes a link itself and not the file behind it, so a link replaced by a regular
    // file shows up as a difference.
    if (lstat(entry.path().c_str(), &info) != 0) continue;
    if (S_ISLNK(info.st_mode)) {
      // The arrow keeps the target in the bytes field, so two listings with different link targets
      // compare unequal.
      listing[name].bytes = "-> " + std::filesystem::read_symlink(entry.path()).string();
      continue;
    }
    Entry& e = listing[name];
    e.mode = info.st_mode & 0777;
    // Reading is limited to regular files, since opening a fifo could block for want of a writer.
    // Files of 16 MiB and more keep empty bytes, which spares the test from reading the 3 GiB
    // sparse book; for those just the mode is compared.
    if (S_ISREG(info.st_mode) && info.st_size < (1 << 24)) e.bytes = dir.Read(name);
  }
  return listing;
}

// One run with both names on the command line, at a terminal: its screen,
// its exit code, and the folder afterwards: every file that was there
// unchanged, bytes and mode, and nothing new but the packed book.
struct CommandLineCase {
  const char* name;
  // A std::function and not a plain function pointer, because the setups with long folder names
  // capture those names.
  std::function<void(const ScratchDir&)> setup;
  std::vector<std::string> args;
  int exit_code;
  std::string screen;  // after the banner
  // The new entry of the folder and the packed book in it, checked against
  // `book`; null: nothing new.
  const char* new_entry;
  // Given without new_entry when the packed book lands in a subfolder: the listing of the scratch
  // folder does not change then, and vbkcheck alone shows that the book was written.
  const char* packed;
  const char* book;
};

// The mode is set by chmod after the writing, so the umask has no say in it and a read-only book
// can still be filled.
void WriteBook(const ScratchDir& dir, const char* name, std::size_t size, unsigned mode) {
  dir.Write(name, TextBook(size));
  ASSERT_EQ(chmod(dir.File(name).c_str(), mode), 0);
}

// Each case runs in a folder of its own, which is listed before and after the run. The table gives
// the whole screen, so a stray prompt or a missing glyph fails a case as surely as a wrong exit
// code.
TEST(CorvaneCommandLineTest, PacksOrRefusesAndLeavesTheFilesAsTheyShouldBe) {
  const std::string access_denied = "\r\nSorry, dos error (5): File access denied.\r\n";
  const std::string path_not_found = "\r\nSorry, dos error (3): Path not found.\r\n";
  const std::string long_folder(90, 'f');
  const std::string long_packed = long_folder + "/out.pkd";
  const std::string upper_long_packed = std::string(90, 'F') + "/OUT.PKD";
  // 247 characters and the 8 of "/out.pkd" make 255, the longest name accepted. The folder's name
  // also stays within the 255 characters that Linux file systems commonly allow for one part of a
  // path.
  const std::string longest_folder(247, 'f');
  const std::string longest_packed = longest_folder + "/out.pkd";
  const std::string upper_longest_packed = std::string(247, 'F') + "/OUT.PKD";
  const std::vector<CommandLineCase> cases = {
      {"a two-block book, a third word ignored",
       [](const ScratchDir& d) { WriteBook(d, "book.txt", 10000, 0644); },
       {"book.txt", "book.pkd", "ignored"}, 0,
       "BOOK.TXT -> BOOK.PKD " + kOneBlock + kOneBlock + kDone, "BOOK.PKD", "BOOK.PKD",
       "book.txt"},
      {"a read-only book packs and stays read-only",
       [](const ScratchDir& d) { WriteBook(d, "book.txt", 10000, 0444); },
       {"book.txt", "out.pkd"}, 0, "BOOK.TXT -> OUT.PKD " + kOneBlock + kOneBlock + kDone,
       "OUT.PKD", "OUT.PKD", "book.txt"},
      {"a packed name in a missing folder",
       [](const ScratchDir& d) { WriteBook(d, "book.txt", 10000, 0444); },
       {"book.txt", "nodir/out.pkd"}, 3, "BOOK.TXT -> NODIR/OUT.PKD " + path_not_found, nullptr,
       nullptr, nullptr},
      // A name beginning with "." is a hidden file: found, but not plain, so
      // its attributes are not cleared; a read-only one cannot be opened.
      {"a hidden read-only book", [](const ScratchDir& d) { WriteBook(d, ".hidden", 100, 0444); },
       {".hidden", "out.pkd"}, 5, ".HIDDEN -> OUT.PKD " + access_denied, nullptr, nullptr,
       nullptr},
      {"a hidden writable book", [](const ScratchDir& d) { WriteBook(d, ".hidden", 100, 0644); },
       {".hidden", "out.pkd"}, 0, ".HIDDEN -> OUT.PKD " + kOneBlock + kDone, "OUT.PKD", "OUT.PKD",
       ".hidden"},
      {"a fifo is not a book",
       [](const ScratchDir& d) { ASSERT_EQ(mkfifo(d.File("fifo").c_str(), 0444), 0); },
       {"fifo", "out.pkd"}, 5, "FIFO -> OUT.PKD " + access_denied, nullptr, nullptr, nullptr},
      {"nor is a device", [](const ScratchDir&) {}, {"/dev/zero", "out.pkd"}, 5,
       "/DEV/ZERO -> OUT.PKD " + access_denied, nullptr, nullptr, nullptr},
      {"a long packed name is kept whole",
       [&](const ScratchDir& d) {
         // Both long-name cases use a 100-byte book, a single block, so the screen stays short
         // beside the name.
         WriteBook(d, "book.txt", 100, 0644);
         ASSERT_EQ(mkdir(d.File(long_folder).c_str(), 0755), 0);
       },
       {"book.txt", long_packed}, 0, "BOOK.TXT -> " + upper_long_packed + " " + kOneBlock + kDone,
       nullptr, long_packed.c_str(), "book.txt"},
      {"a packed name of 255 characters, most of them its folder's",
       [&](const ScratchDir& d) {
         WriteBook(d, "book.txt", 100, 0644);
         ASSERT_EQ(mkdir(d.File(longest_folder).c_str(), 0755), 0);
       },
       {"book.txt", longest_packed}, 0,
       "BOOK.TXT -> " + upper_longest_packed + " " + kOneBlock + kDone, nullptr,
       longest_packed.c_str(), "book.txt"},
      {"a folder as the packed name is refused at the open",
       [](const ScratchDir& d) {
         WriteBook(d, "book.txt", 100, 0644);
         // The folder exists, yet no Replace question is expected: the screen goes straight to the
         // names and then to the refusal.
         ASSERT_EQ(mkdir(d.File("folder").c_str(), 0755), 0);
       },
       {"book.txt", "folder"}, 5, "BOOK.TXT -> FOLDER " + access_denied, nullptr, nullptr,
       nullptr},
      {"a name longer than 255 characters is no path",
       [](const ScratchDir& d) { WriteBook(d, "book.txt", 100, 0644); },
       {"book.txt", std::string(256, 'p')}, 3, path_not_found, nullptr, nullptr, nullptr},
      {"a book too large for any 32-bit size",
       [](const ScratchDir& d) {
         d.Write("huge.txt", "");
         // The size is 3221225472 bytes, above the 2147483647 that a signed 32-bit number holds.
         // The LL makes the shift a 64-bit one, and truncate sets the length without writing any
         // data.
         ASSERT_EQ(truncate(d.File("huge.txt").c_str(), 3LL << 30), 0);  // sparse
       },
       {"huge.txt", "huge.pkd"}, 13,
       "HUGE.TXT -> HUGE.PKD \r\nSorry, book too large to pack (at most 1567743 bytes).\r\n",
       nullptr, nullptr, nullptr},
      {"a new packed book goes into the folder as spelled",
       [](const ScratchDir& d) {
         // With both "sub" and "SUB" present, a program that upper-cased the whole path would
         // write into the wrong one. The file is looked for as sub/OUT.PKD: the folder as typed,
         // the new name in capitals.
         WriteBook(d, "book.txt", 100, 0644);
         ASSERT_EQ(mkdir(d.File("sub").c_str(), 0755), 0);
         ASSERT_EQ(mkdir(d.File("SUB").c_str(), 0755), 0);
       },
       {"book.txt", "sub/out.pkd"}, 0, "BOOK.TXT -> SUB/OUT.PKD " + kOneBlock + kDone, nullptr,
       "sub/OUT.PKD", "book.txt"},
      {"the exact spelling wins among names that differ in case",
       [](const ScratchDir& d) {
         // The two sizes tell which book was read: 100 bytes show one block on the screen, 7000
         // would show two. The comparison by vbkcheck afterwards confirms it.
         WriteBook(d, "book.vbk", 100, 0644);
         WriteBook(d, "BOOK.VBK", 7000, 0644);
       },
       {"book.vbk", "out.pkd"}, 0, "BOOK.VBK -> OUT.PKD " + kOneBlock + kDone, "OUT.PKD",
       "OUT.PKD", "book.vbk"},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    c.setup(dir);
    // Taken after the setup, so whatever the case has put there must still be there, unchanged, at
    // the end.
    Listing expected = ListFolder(dir);
    PtySession run(CORVANE_PATH, c.args, dir.path());
    EXPECT_EQ(run.Wait(), c.exit_code);
    EXPECT_EQ(run.Screen(), kBanner + c.screen);
    // Checked after the exit, because a program that left the terminal raw would spoil the user's
    // shell.
    EXPECT_TRUE(run.TerminalInCookedMode());
    Listing left = ListFolder(dir);
    if (c.new_entry != nullptr) {
      // This must hold before the entry is used, because operator[] on the map would quietly add
      // an empty one.
      ASSERT_EQ(left.count(c.new_entry), 1u);
      EXPECT_EQ(left[c.new_entry].mode, NewFileMode());
      // The new file's entry is copied into the expected listing, so the comparison below is about
      // everything else. Its mode is checked above and its bytes by vbkcheck further down.
      expected[c.new_entry] = left[c.new_entry];
    }
    EXPECT_EQ(left, expected);
    if (c.packed != nullptr) {
      EXPECT_EQ(RunPiped(VBKCHECK_PATH, {c.packed, c.book}, dir.path(), "").exit_code, 0);
    }
  }
}

TEST_F(CorvaneTest, AsksForBothNamesAndAgainForAMissingBook) {
  PtySession run(CORVANE_PATH, {}, dir_.path());
  ASSERT_TRUE(run.WaitFor(kBanner + "Name of book to pack: "));
  run.Type("nothere.txt\r");
  // The message repeats the name as it was typed; the capitals appear in the line with the arrow.
  ASSERT_TRUE(run.WaitFor("Sorry, nothere.txt not found.\r\nName of book to pack: "));
  run.Type("book.txt\r");
  ASSERT_TRUE(run.WaitFor("Name for packed book: "));
  run.Type("out.pkd\r");
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_NE(run.Screen().find("BOOK.TXT -> OUT.PKD " + kOneBlock + kOneBlock + kDone),
            std::string::npos)
      << run.Screen();
  // The answer was "out.pkd", but the new file is made under the upper-cased name.
  EXPECT_EQ(Check("OUT.PKD", "book.txt"), 0);
}

TEST_F(CorvaneTest, KeepsTheGivenPackedNameWhenTheBookIsAskedAgain) {
  PtySession run(CORVANE_PATH, {"nothere.txt", "out.pkd"}, dir_.path());
  ASSERT_TRUE(run.WaitFor("Sorry, nothere.txt not found.\r\nName of book to pack: "));
  run.Type("book.txt\r");
  EXPECT_EQ(run.Wait(), 0);
  // The name from the command line survives the second question about the book, so its own prompt
  // must not appear at any time.
  EXPECT_EQ(run.Screen().find("Name for packed book: "), std::string::npos);
  EXPECT_TRUE(dir_.Exists("OUT.PKD"));
}

TEST_F(CorvaneTest, RefusesTwoNamesOfOneFile) {
  ASSERT_EQ(symlink("book.txt", dir_.File("link.txt").c_str()), 0);
  // A hard link is the hardest of these names to catch: no path leads from one name to the other,
  // so only the identity of the file itself shows that they are one.
  ASSERT_EQ(link(dir_.File("book.txt").c_str(), dir_.File("hard.txt").c_str()), 0);
  const std::vector<std::string> packed_names = {"BOOK.TXT", "./book.txt", dir_.File("book.txt"),
                                                 "link.txt", "hard.txt"};
  for (const std::string& packed_name : packed_names) {
    SCOPED_TRACE(packed_name);
    PtySession run(CORVANE_PATH, {"book.txt", packed_name}, dir_.path());
    // After the refusal both names are asked for again, the book first. The empty answer to the
    // second prompt then ends the run with 2.
    ASSERT_TRUE(run.WaitFor("-> Sorry, names must be different.\r\nName of book to pack: "));
    run.Type("book.txt\r");
    ASSERT_TRUE(run.WaitFor("Name for packed book: "));
    run.Type("\r");
    EXPECT_EQ(run.Wait(), 2);
    // Read again after each name, since opening the book for writing as the packed file would have
    // emptied it.
    EXPECT_EQ(dir_.Read("book.txt"), TextBook(10000));
  }
}

TEST_F(CorvaneTest, AnswersTheReplaceQuestion) {
  const std::string question = "-> Replace existing OLD.PKD [N]\b\b";
  struct Case {
    // Keys other than y, n and Enter are passed over at the question, Ctrl-C among them: "xq",
    // Ctrl-C, a space and "y" leave just the "Y" on the screen. Enter takes the default, no.
    const char* keys;      // typed at the question
    const char* answer;    // what the program writes for it
    bool replaced;
  };
  const std::vector<Case> cases = {
      {"xq\x03 y", "Y\r\n", true},
      {"Y", "Y\r\n", true},
      {"a\r", "\r\r\n", false},
      {"n", "N\r\n", false},
      {"N", "N\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Written anew for each case, because the cases answered with yes replace it.
    dir_.Write("OLD.PKD", "old");
    PtySession run(CORVANE_PATH, {"book.txt", "old.pkd"}, dir_.path());
    ASSERT_TRUE(run.WaitFor(question));
    ASSERT_TRUE(run.TypeKeys(c.keys));
    if (c.replaced) {
      EXPECT_EQ(run.Wait(), 0);
      EXPECT_EQ(run.Screen(), kBanner + question + c.answer + "BOOK.TXT -> OLD.PKD " +
                                  kOneBlock + kOneBlock + kDone);
      EXPECT_EQ(Check("OLD.PKD", "book.txt"), 0);
    } else {
      // A no leads back to the prompt for the packed name and does not end the program; the empty
      // answer does that, with code 2.
      ASSERT_TRUE(run.WaitFor(question + c.answer + "Name for packed book: "));
      run.Type("\r");
      EXPECT_EQ(run.Wait(), 2);
      EXPECT_EQ(dir_.Read("OLD.PKD"), "old");
    }
  }
}

TEST_F(CorvaneTest, EndsWithCode255OnCtrlCWhileANameIsTyped) {
  PtySession run(CORVANE_PATH, {"book.txt"}, dir_.path());
  ASSERT_TRUE(run.WaitFor("Name for packed book: "));
  run.Type("out\x03");
  EXPECT_EQ(run.Wait(), 255);
  EXPECT_TRUE(run.Screen().ends_with("^C\r\n")) << run.Screen();
  // The part of the name typed before Ctrl-C must not be taken as an answer.
  EXPECT_FALSE(dir_.Exists("OUT"));
  EXPECT_TRUE(run.TerminalInCookedMode());
}

TEST_F(CorvaneTest, CtrlCWhilePackingEndsWith255AndPutsTheReadOnlyBitBack) {
  // Long enough to be still packing when the signal comes, but below the 1567743 bytes that
  // corvane accepts.
  std::string book;
  while (book.size() < 1'200'000) book += "ab";
  dir_.Write("slow.txt", book);
  ASSERT_EQ(chmod(dir_.File("slow.txt").c_str(), 0444), 0);
  PtySession run(FAULT_PROBE_PATH, SlowReads({"slow.txt", "out.pkd"}), dir_.path());
  const pid_t pid = OnlyChild();
  ASSERT_GT(pid, 0);
  // The light shade is the first glyph of the first block, so the program is caught at the start
  // of its work.
  SignalWhilePacking(run, pid, "SLOW.TXT -> OUT.PKD " + kLight, 0);
  EXPECT_EQ(run.Wait(), 255);
  // Without this, a run that finished before the signal came could pass for an interrupted one.
  EXPECT_EQ(run.Screen().find(kDone), std::string::npos);
  EXPECT_EQ(Mode(dir_.File("slow.txt")), 0444u);
  EXPECT_EQ(dir_.Read("slow.txt"), book);
  EXPECT_TRUE(run.TerminalInCookedMode());
}

TEST_F(CorvaneTest, EndsWithCodeTwoOnAnEmptyAnswer) {
  const std::vector<std::vector<std::string>> command_lines = {{}, {"book.txt"}};
  const std::vector<std::string> prompts = {"Name of book to pack: ", "Name for packed book: "};
  // The two lists go together by index: the command line without names stops at the first prompt,
  // the one with the book at the second.
  for (std::size_t i = 0; i < command_lines.size(); ++i) {
    SCOPED_TRACE(prompts[i]);
    PtySession run(CORVANE_PATH, command_lines[i], dir_.path());
    ASSERT_TRUE(run.WaitFor(kBanner + prompts[i]));
    run.Type("\r");
    EXPECT_EQ(run.Wait(), 2);
  }
}

TEST_F(CorvaneTest, FinishesOnPipedOrClosedInput) {
  struct Case {
    std::vector<std::string> args;
    const char* input;
    int exit_code;
  };
  // The cases share one folder and run in order. The fourth must leave OLD.PKD alone and the fifth
  // replaces it, which the check after the loop relies on.
  dir_.Write("OLD.PKD", "old");
  const std::vector<Case> cases = {
      {{}, "", 2},
      {{}, "book.txt\n", 2},
      {{}, "book.txt\npiped.pkd\n", 0},
      {{"book.txt", "old.pkd"}, "", 255},  // no answer to the Replace question
      {{"book.txt", "old.pkd"}, "y", 0},
      {{"nothere.txt", "x.pkd"}, "", 2},
  };
  // Input that runs out counts as an empty answer at a name, code 2, but at the Replace question
  // it ends the run with 255.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(RunPiped(CORVANE_PATH, c.args, dir_.path(), c.input).exit_code, c.exit_code);
  }
  EXPECT_EQ(Check("PIPED.PKD", "book.txt"), 0);
  EXPECT_EQ(Check("OLD.PKD", "book.txt"), 0);

  // A typed name is kept whole up to 255 characters; a longer one is no
  // path at all.
  testing_support::PipedResult result =
      RunPiped(CORVANE_PATH, {}, dir_.path(), std::string(255, 'x') + "\n");
  // The name of 255 characters is looked for and not found, the book is asked for again, and the
  // end of the input then gives code 2.
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.output.find("Sorry, " + std::string(255, 'x') + " not found.\r\n"),
            std::string::npos)
      << result.output;
  result = RunPiped(CORVANE_PATH, {"book.txt"}, dir_.path(), std::string(256, 'x') + "\n");
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.output, kBanner + "Name for packed book: \r\n" +
                               "Sorry, dos error (3): Path not found.\r\n");
}

TEST_F(CorvaneTest, CancelsOnAFullDisk) {
  ASSERT_EQ(chmod(dir_.File("book.txt").c_str(), 0444), 0);
  // /dev/full is the Linux device on which each write fails for lack of space. It exists, so the
  // Replace question comes first.
  PtySession run(CORVANE_PATH, {"book.txt", "/dev/full"}, dir_.path());
  ASSERT_TRUE(run.WaitFor("-> Replace existing /DEV/FULL [N]\b\b"));
  ASSERT_TRUE(run.TypeKeys("y"));
  EXPECT_EQ(run.Wait(), 29);
  // No glyph is expected: this failure comes before the first block is shown.
  EXPECT_EQ(run.Screen(), kBanner + "-> Replace existing /DEV/FULL [N]\b\bY\r\n" +
                              "BOOK.TXT -> /DEV/FULL \r\nDOS error: 29. Program cancelled.\r\n");
  // A cancelled run must leave the book read-only, as it was.
  EXPECT_EQ(Mode(dir_.File("book.txt")), 0444u);
}

TEST_F(CorvaneTest, RefusesABookTooLargeForTheIndex) {
  // One byte more than the limit that the message names.
  dir_.Write("big.txt", std::string(1567744, 'b'));
  dir_.Write("BIG.PKD", "keep");
  {
    PtySession run(CORVANE_PATH, {"big.txt", "big.pkd"}, dir_.path());
    ASSERT_TRUE(run.WaitFor("[N]\b\b"));
    ASSERT_TRUE(run.TypeKeys("y"));
    EXPECT_EQ(run.Wait(), 13);
    EXPECT_NE(run.Screen().find("BIG.TXT -> BIG.PKD \r\n"
                                "Sorry, book too large to pack (at most 1567743 bytes).\r\n"),
              std::string::npos)
        << run.Screen();
  }
  // The refusal comes after the user has agreed to the replacement, so this shows that the old
  // file was not opened for writing in the meantime. The second run shows that no new file is made
  // either.
  EXPECT_EQ(dir_.Read("BIG.PKD"), "keep");
  {
    PtySession run(CORVANE_PATH, {"big.txt", "new.pkd"}, dir_.path());
    EXPECT_EQ(run.Wait(), 13);
  }
  EXPECT_FALSE(dir_.Exists("NEW.PKD"));
}

TEST_F(CorvaneTest, PacksTheLargestAndTheEmptyBook) {
  // Exactly the largest size accepted, the counterpart of the 1567744 bytes refused in the test
  // before.
  dir_.Write("large.txt", TextBook(1567743));
  dir_.Write("empty.txt", "");
  {
    PtySession run(CORVANE_PATH, {"large.txt", "large.pkd"}, dir_.path());
    // A book of this size gets a longer limit than the default wait.
    EXPECT_EQ(run.Wait(60s), 0);
  }
  EXPECT_EQ(Check("LARGE.PKD", "large.txt"), 0);
  PtySession run(CORVANE_PATH, {"empty.txt", "empty.pkd"}, dir_.path());
  EXPECT_EQ(run.Wait(), 0);
  // An empty book still counts as one block, on the screen as well as in the packed file.
  EXPECT_EQ(run.Screen(), kBanner + "EMPTY.TXT -> EMPTY.PKD " + kOneBlock + kDone);
  EXPECT_EQ(dir_.Read("EMPTY.PKD").size(), 32u);  // header area, one empty stored record
  EXPECT_EQ(Check("EMPTY.PKD", "empty.txt"), 0);
}

TEST_F(CorvaneTest, VbkcheckListsBlocksAndFindsFaults) {
  ASSERT_EQ(RunPiped(CORVANE_PATH, {"book.txt", "book.pkd"}, dir_.path(), "").exit_code, 0);
  testing_support::PipedResult result =
      RunPiped(VBKCHECK_PATH, {"BOOK.PKD", "book.txt"}, dir_.path(), "");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.output.find("block 0: offset 33, method "), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("block 1: offset "), std::string::npos);
  EXPECT_NE(result.output.find("BOOK.PKD: 2 blocks, 10000 book bytes in "), std::string::npos);
  EXPECT_NE(result.output.find("BOOK.PKD: sound, the same bytes as book.txt\n"),
            std::string::npos);

  std::string packed = dir_.Read("BOOK.PKD");
  // Five bytes off the end damage the last record, so the fault must be reported for block 1 while
  // block 0 is still good.
  dir_.Write("short.pkd", packed.substr(0, packed.size() - 5));
  // The same length as book.txt with another last byte: the first difference is at offset 9999,
  // which lies in the second of the two blocks.
  dir_.Write("other.txt", TextBook(9999) + "!");
  // One byte above the largest packed size that vbkcheck accepts, so it is refused by its size and
  // not for its contents.
  dir_.Write("huge.pkd", std::string(1569562, 'x'));
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{}, 2, "usage: vbkcheck PACKED [BOOK]\n"},
      {{"a", "b", "c"}, 2, "usage: vbkcheck PACKED [BOOK]\n"},
      {{"missing.pkd"}, 1, "vbkcheck: missing.pkd: cannot read it: dos error 2, File not found"},
      {{"short.pkd"}, 1, "vbkcheck: short.pkd: block 1 at offset "},
      {{"book.txt"}, 1, "vbkcheck: book.txt: not a packed book"},
      {{"huge.pkd"}, 1, "vbkcheck: huge.pkd: 1569562 bytes, more than 1569561\n"},
      {{"BOOK.PKD", "other.txt"}, 1, "the books differ first at offset 9999 (block 1)"},
  };
  for (const Case& c : cases) {
    result = RunPiped(VBKCHECK_PATH, c.args, dir_.path(), "");
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    // The expected text is searched for and not compared whole, since some messages go on with
    // details that the table leaves out.
    EXPECT_NE(result.output.find(c.text), std::string::npos) << result.output;
  }
}

// Replacing an old packed book: every failure leaves the folder as it was,
// the old packed book whole and no temporary behind.
class CorvaneReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override { Prepare(); }
  // The book, the old packed book, and the listing they make.
  void Prepare() {
    // Kept apart from SetUp so that a test with several cases can call it again: it puts both
    // files back and then takes the listing.
    dir_.Write("book.txt", TextBook(10000));
    dir_.Write("OLD.PKD", "the old packed book");
    // 0640 differs from the 0644 that a new file gets under the common umask of 022, so a
    // replacement that did not carry the old mode over would be seen.
    ASSERT_EQ(chmod(dir_.File("OLD.PKD").c_str(), 0640), 0);
    before_ = ListFolder(dir_);
  }
  ScratchDir dir_;
  Listing before_;
};

TEST_F(CorvaneReplaceTest, APackedBookIsReplacedWholeKeepingItsModeOrNotAtAll) {
  const std::string cancelled = "\r\nDOS error: 29. Program cancelled.\r\n";
  // All that comes before the first glyph, the same for each case, since the question is answered
  // with yes each time.
  const std::string start = kBanner + "-> Replace existing OLD.PKD [N]\b\bY\r\nBOOK.TXT -> OLD.PKD ";
  // The glyphs tell how far a run came. A failed read leaves the light shade, a failed write the
  // medium one, while a failed sync, close or rename comes after both blocks are complete.
  const std::string two_blocks = kOneBlock + kOneBlock;
  struct Case {
    const char* name;
    std::vector<std::string> faults;  // as the fault probe takes them
    int exit_code;
    std::string output;
  };
  // The case without a fault has to stay last: it replaces OLD.PKD, and before_ is not taken again
  // within the loop.
  const std::vector<Case> cases = {
      {"a full disk at the first record", {"write:5:ENOSPC"}, 29,
       start + kLight + "\b" + kMedium + "\b" + cancelled},
      {"a read error", {"read:1:EIO"}, 30,
       start + kLight + "\b\r\nDOS error: 30. Program cancelled.\r\n"},
      {"a failed sync", {"sync:1:EIO"}, 29, start + two_blocks + cancelled},
      {"a failed close", {"close:2:EIO"}, 29, start + two_blocks + cancelled},
      {"a failed rename", {"rename:1:EIO"}, 29, start + two_blocks + cancelled},
      {"no fault", {}, 0, start + two_blocks + kDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.faults;
    // For the read error this builds "corvane read:1:EIO -- book.txt old.pkd".
    args.insert(args.begin(), "corvane");
    args.insert(args.end(), {"--", "book.txt", "old.pkd"});
    const testing_support::PipedResult run = RunPiped(FAULT_PROBE_PATH, args, dir_.path(), "y\n");
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.output, c.output);
    if (c.exit_code != 0) {
      // Comparing the whole folder catches a temporary left behind as well as a damaged old book
      // or a changed mode.
      EXPECT_EQ(ListFolder(dir_), before_);
      continue;
    }
    const Listing after = ListFolder(dir_);
    // Two entries, the book and the packed book, mean that the temporary has taken the old file's
    // place and is gone under its own name.
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after.at("OLD.PKD").mode, 0640u);
    EXPECT_EQ(RunPiped(VBKCHECK_PATH, {"OLD.PKD", "book.txt"}, dir_.path(), "").exit_code, 0);
  }
}

// A file size limit (the shell's ulimit -f) is a full disk to corvane: it
// ignores SIGXFSZ, so the write past the limit fails and the run ends
// through its report and its exit steps, leaving no temporary behind.
TEST_F(CorvaneReplaceTest, AFileSizeLimitIsAFullDisk) {
  dir_.Write("big.txt", TextBook(300000));  // packs to more than 2048 bytes
  // The fixture's listing was taken before big.txt existed, so it has to be taken again.
  before_ = ListFolder(dir_);
  // The limit is counted in units of 512 bytes, so 4 allows 2048. exec puts corvane in the shell's
  // place: it inherits the limit, and the exit code is its own.
  const testing_support::PipedResult run = RunPiped(
      "/bin/sh", {"-c", std::string("ulimit -f 4; exec ") + CORVANE_PATH + " big.txt old.pkd"},
      dir_.path(), "y\n");
  EXPECT_EQ(run.exit_code, 29);
  EXPECT_TRUE(run.output.ends_with("\r\nDOS error: 29. Program cancelled.\r\n")) << run.output;
  EXPECT_EQ(ListFolder(dir_), before_);
}

TEST_F(CorvaneReplaceTest, APackedNameThatCannotBeWrittenIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    const char* packed;  // as given, and upper-cased on the screen
    const char* shown;
    void (*make)(const ScratchDir&);
  };
  const Case cases[] = {
      {"a read-only packed book", "old.pkd", "OLD.PKD",
       [](const ScratchDir& d) { ASSERT_EQ(chmod(d.File("OLD.PKD").c_str(), 0444), 0); }},
      // A socket is found like a device, but no file stands behind it.
      {"a socket", "sock.pkd", "SOCK.PKD",
       [](const ScratchDir& d) { ASSERT_TRUE(d.MakeSocket("sock.pkd")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case instead of the fixture's, so that the read-only mode or the socket of
    // one case does not carry over to the next.
    ScratchDir dir;
    dir.Write("book.txt", TextBook(10000));
    dir.Write("OLD.PKD", "the old packed book");
    ASSERT_EQ(chmod(dir.File("OLD.PKD").c_str(), 0640), 0);
    c.make(dir);
    const Listing before = ListFolder(dir);
    const testing_support::PipedResult run =
        RunPiped(CORVANE_PATH, {"book.txt", c.packed}, dir.path(), "y\n");
    EXPECT_EQ(run.exit_code, 5);
    // The question is still asked and answered with yes; the refusal follows the line with the
    // names and stands where the first glyph would.
    EXPECT_EQ(run.output, kBanner + "-> Replace existing " + c.shown + " [N]\b\bY\r\n" +
                              "BOOK.TXT -> " + c.shown +
                              " \r\nSorry, dos error (5): File access denied.\r\n");
    EXPECT_EQ(ListFolder(dir), before);
  }
}

// The temporary beside a packed name of 255 characters has a longer path
// than any name the user may give; it is made and removed all the same.
TEST_F(CorvaneReplaceTest, AFailedReplacementInAFolderOfLongNameLeavesNoTemporary) {
  const std::string folder(247, 'f');
  ASSERT_EQ(mkdir(dir_.File(folder).c_str(), 0755), 0);
  dir_.Write(folder + "/OLD.PKD", "the old packed book");
  const testing_support::PipedResult run = RunPiped(
      FAULT_PROBE_PATH, {"corvane", "write:5:ENOSPC", "--", "book.txt", folder + "/old.pkd"},
      dir_.path(), "y\n");
  EXPECT_EQ(run.exit_code, 29) << run.output;
  // ListFolder would show the subfolder by its mode alone, so the names inside it are gathered
  // here.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.File(folder))) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"OLD.PKD"});
  EXPECT_EQ(dir_.Read(folder + "/OLD.PKD"), "the old packed book");
}

TEST_F(CorvaneReplaceTest, ALinkedPackedNameReplacesTheFileTheLinkPointsTo) {
  ASSERT_EQ(symlink("OLD.PKD", dir_.File("link.pkd").c_str()), 0);
  const testing_support::PipedResult run =
      RunPiped(CORVANE_PATH, {"book.txt", "link.pkd"}, dir_.path(), "y\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const Listing after = ListFolder(dir_);
  // Renaming the temporary onto the link's own name would have turned the link into a regular file
  // and left OLD.PKD old.
  EXPECT_EQ(after.at("link.pkd").bytes, "-> OLD.PKD");
  EXPECT_EQ(after.at("OLD.PKD").mode, 0640u);
  // The book, the packed book and the link, with no temporary beside them.
  EXPECT_EQ(after.size(), 3u);
  EXPECT_EQ(RunPiped(VBKCHECK_PATH, {"OLD.PKD", "book.txt"}, dir_.path(), "").exit_code, 0);
}

// A signal in the middle of a pack: the program is held still from its
// first glyph on, so the signal lands mid-pack however fast the machine.
TEST_F(CorvaneReplaceTest, ASignalWhilePackingLeavesTheOldPackedBookAndTheBookAsTheyWere) {
  std::string book;
  while (book.size() < 1'200'000) book += "ab";
  dir_.Write("slow.txt", book);
  ASSERT_EQ(chmod(dir_.File("slow.txt").c_str(), 0444), 0);
  // Taken again with slow.txt in place and read-only, so the comparison in the loop covers its
  // bytes and its mode too.
  before_ = ListFolder(dir_);
  struct Case {
    const char* name;
    int signal;  // 0: Ctrl-C typed at the terminal
    int exit_code;
  };
  // 128 plus the signal's number is the shell's way of reporting a death by signal: 143 for
  // SIGTERM, 137 for SIGKILL. SIGKILL comes last because its temporary stays in the folder and
  // would upset the listing of a later case.
  const std::vector<Case> cases = {
      {"Ctrl-C", 0, 255}, {"SIGTERM", SIGTERM, 128 + SIGTERM}, {"SIGKILL", SIGKILL, 128 + SIGKILL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession run(FAULT_PROBE_PATH, SlowReads({"slow.txt", "old.pkd"}), dir_.path());
    // A dead child that nobody has waited for would be found here as well; the Wait() at the end
    // of each round sees to it that the new program is the one found.
    const pid_t pid = OnlyChild();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(run.TypeKeys("y"));
    SignalWhilePacking(run, pid, "SLOW.TXT -> OLD.PKD " + kLight, c.signal);
    EXPECT_EQ(run.Wait(), c.exit_code);
    EXPECT_EQ(run.Screen().find(kDone), std::string::npos);
    Listing after = ListFolder(dir_);
    if (c.signal == SIGKILL) {
      // Nothing can act on SIGKILL: the temporary stays, plainly named, but
      // the book and the old packed book are untouched.
      for (auto it = after.begin(); it != after.end();) {
        // erase() returns the entry after the one removed, so the loop advances either by it or by
        // ++it and has no step of its own. The temporary is dropped from this copy of the listing,
        // not from the folder.
        it = it->first.starts_with(".") && it->first.ends_with(".tmp") ? after.erase(it) : ++it;
      }
    }
    EXPECT_EQ(after, before_);
  }
}

// Scripts answer one line per question: the first byte of the line is the
// key, an empty line is Enter, and a script that runs out of answers at a
// question ends the program with 255 and changes nothing.
TEST_F(CorvaneReplaceTest, ScriptsAnswerOneLinePerQuestion) {
  std::string yes;
  // Far more answers than the program asks for: it must finish without reading them all.
  for (int i = 0; i < 1000; ++i) yes += "y\n";  // yes y
  const std::string question = kBanner + "-> Replace existing OLD.PKD [N]\b\b";
  // Piped answers are not echoed, so in the expected output the prompt for the second name runs
  // straight on into the line with the arrow.
  const std::string packed = kOneBlock + kOneBlock + kDone;
  struct Case {
    const char* name;
    // A std::string, because one of the inputs begins with a NUL byte, where a plain C string
    // would end; that case gives its length of 3.
    std::string input;
    int exit_code;
    std::string output;
    const char* packed;  // the packed book written; null: the folder unchanged
  };
  const std::vector<Case> cases = {
      {"yes y replaces", yes, 0, question + "Y\r\nBOOK.TXT -> OLD.PKD " + packed, "OLD.PKD"},
      {"the rest of the line is dropped", "yes please\nnot read\n", 0,
       question + "Y\r\nBOOK.TXT -> OLD.PKD " + packed, "OLD.PKD"},
      {"no, then another name", "n\nnew.pkd\n", 0,
       question + "N\r\nName for packed book: BOOK.TXT -> NEW.PKD " + packed, "NEW.PKD"},
      {"out of answers at the question", "", 255, question, nullptr},
      {"a NUL ends the answers", std::string("\0y\n", 3), 255, question, nullptr},
      {"an empty line is Enter: no, then no name", "\n", 2,
       question + "\r\r\nName for packed book: ", nullptr},
      {"no, then out of answers at the name", "n\n", 2,
       question + "N\r\nName for packed book: ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the old packed book back after a case that replaced it, and takes the listing that the
    // unchanged cases are compared with.
    Prepare();
    const testing_support::PipedResult run =
        RunPiped(CORVANE_PATH, {"book.txt", "old.pkd"}, dir_.path(), c.input);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.output, c.output);
    if (c.packed == nullptr) {
      EXPECT_EQ(ListFolder(dir_), before_);
    } else {
      EXPECT_EQ(RunPiped(VBKCHECK_PATH, {c.packed, "book.txt"}, dir_.path(), "").exit_code, 0);
      // The book itself must come through a successful run unchanged, which vbkcheck alone could
      // not show: it compares the packed book with whatever the file holds now.
      EXPECT_EQ(dir_.Read("book.txt"), TextBook(10000));
      (void)std::remove(dir_.File("NEW.PKD").c_str());
    }
  }
}

}  // namespace
