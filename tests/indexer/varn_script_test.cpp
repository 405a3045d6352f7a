// varn_script_test.cpp - varn driven by a script: one answer line per
// question, no waits for Enter, and an exit status that tells the truth.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/indexer/varn_screens.h"
#include "tests/support/program_run.h"

namespace {

using namespace varn_test;
using testing_support::RunPiped;
using testing_support::ScratchDir;

// What varn shows for the one-keyword book NAME.VBK, from its opening to
// the end of its index written to NAME.VRN.
std::string OneKeywordBookToNewFile(const std::string& name) {
  // The callers compare whole runs with this text, so it must match byte for byte. The bare \r
  // after the page and topic lines goes back to the start of the line, so on a terminal the next
  // piece overwrites it; the last \r\n closes the scan. The index is taken in its shown form, with
  // a line end after each piece, while the saved files are compared with the written form.
  return Opening(name + ".VBK") + ">Page: t\r>Topic:t  Word: k\r\r\n" + kQuestion + kAnswerW +
         "\n" + Opening(name + ".VRN") + OneKeywordIndex(1, true) + ">" + name +
         ".VRN is saved.\n\r\n";
}

TEST(VarnScript, AWaitForEnterReadsNoAnswer) {
  ScratchDir dir;
  dir.Write("B.VBK", kOneKeywordBook);
  // The input is one line without a line end. A wait that read a line after the failed open would
  // swallow both letters, and the question about B.VBK would meet the end of the input instead of
  // a W.
  const auto run = RunPiped(kVarn, {"MISSING.VBK", "B.VBK"}, dir.path(), "WW");
  EXPECT_EQ(run.output, kBanner + Opening("MISSING.VBK") +
                            Report("File could not be opened", false) + "\n\r\n" +
                            OneKeywordBookToNewFile("B") + kDone);
  EXPECT_EQ(run.exit_code, 2);  // the missing book failed
  EXPECT_EQ(dir.Read("B.VBK"), kOneKeywordBook);
  EXPECT_EQ(dir.Read("B.VRN"), OneKeywordIndex(1, false));
}

TEST(VarnScript, EntriesRunningOutNeitherReadAnAnswerNorPassForSuccess) {
  // 1090 occurrences of k under t: the pool of 1087 entries holds k and
  // 1086 of them.
  std::string book = ":t\r\n";
  std::string scan = ">Page: t\r";
  for (int n = 1; n <= 1090; ++n) {
    book += "!k!\r\n";
    scan += ">Topic:t  Word: k\r";
    // The first occurrence takes two entries, one for k and one for its topic, and each later one
    // takes one more. So 1086 occurrences fill the pool of 1087 and number 1087 is the first
    // refused. The scan still shows the words up to 1090, but the report comes once.
    if (n == 1087) scan += Report("Too many topics or keys", false) + "\n\r\n";
  }
  ScratchDir dir;
  dir.Write("LARGE.VBK", book);
  const auto run = RunPiped(kVarn, {"LARGE.VBK"}, dir.path(), "W");
  EXPECT_EQ(run.output, kBanner + Opening("LARGE.VBK") + scan + "\r\n" + kQuestion + kAnswerW +
                            "\n" + Opening("LARGE.VRN") + OneKeywordIndex(1086, true) +
                            ">LARGE.VRN is saved.\n\r\n" + kDone);
  // The entries that did fit are indexed and saved, yet the run counts as failed.
  EXPECT_EQ(run.exit_code, 8);
  EXPECT_EQ(dir.Read("LARGE.VBK"), book);
  EXPECT_EQ(dir.Read("LARGE.VRN"), OneKeywordIndex(1086, false));
}

TEST(VarnScript, YesWWritesANewFileForEveryBook) {
  ScratchDir dir;
  for (const char* name : {"B1.VBK", "B2.VBK", "B3.VBK"}) dir.Write(name, kOneKeywordBook);
  // The shell returns the status of the last command in a pipeline, so the code checked below is
  // varn's and not that of yes.
  const auto run = RunPiped("/bin/sh", {"-c", "yes W | '" + kVarn + "' B1 B2 B3"}, dir.path(), "");
  EXPECT_EQ(run.output, kBanner + OneKeywordBookToNewFile("B1") + OneKeywordBookToNewFile("B2") +
                            OneKeywordBookToNewFile("B3") + kDone);
  EXPECT_EQ(run.exit_code, 0);
  for (const char* name : {"B1", "B2", "B3"}) {
    EXPECT_EQ(dir.Read(std::string(name) + ".VBK"), kOneKeywordBook) << name;
    EXPECT_EQ(dir.Read(std::string(name) + ".VRN"), OneKeywordIndex(1, false)) << name;
  }
}

TEST(VarnScript, RunningOutOfAnswersChangesNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string output;
  };
  const std::string b1_scan = Opening("B1.VBK") + ">Page: t\r>Topic:t  Word: k\r\r\n";
  const Case cases[] = {
      // at the name prompt
      {{}, "", kBanner + std::string(kHelp) + "\r\n"},
      // at the first book's question
      {{"B1", "B2"}, "", kBanner + b1_scan + kQuestion},
      // at the second book's question: the first book's index is whole
      {{"B1", "B2"}, "W\n",
       kBanner + OneKeywordBookToNewFile("B1") + Opening("B2.VBK") +
           ">Page: t\r>Topic:t  Word: k\r\r\n" + kQuestion},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("B1.VBK", kOneKeywordBook);
    dir.Write("B2.VBK", kOneKeywordBook);
    const auto run = RunPiped(kVarn, c.args, dir.path(), c.input);
    EXPECT_EQ(run.exit_code, 255) << c.input;
    // The expected texts stop at the unanswered prompt without kDone, so a run that went on to
    // another book or to its closing line fails here.
    EXPECT_EQ(run.output, c.output) << c.input;
    EXPECT_EQ(dir.Read("B1.VBK"), kOneKeywordBook);
    EXPECT_EQ(dir.Read("B2.VBK"), kOneKeywordBook);
    // The last case alone supplies an answer, so B1.VRN may exist there and nowhere else.
    EXPECT_EQ(dir.Exists("B1.VRN"), !c.input.empty()) << c.input;
    EXPECT_FALSE(dir.Exists("B2.VRN"));
  }
}

TEST(VarnScript, ExitStatusIsTheLastFailedBooksCode) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // Books that fail before the question use up no answer. With LONG, GOOD, LOCKED, GOOD the two
    // W lines go to the two GOOD books, and the 5 of LOCKED replaces the 11 of LONG and outlasts
    // the success after it.
    const char* answers;
    int exit_code;
  };
  const Case cases[] = {
      {"every book indexed", {"GOOD", "GOOD"}, "A\nW\n", 0},
      {"missing", {"MISSING"}, "", 2},
      {"read-only", {"LOCKED"}, "", 5},
      {"not a regular file", {"FIFO"}, "", 5},
      {"line too long", {"LONG"}, "", 11},
      {"new file with the book's own name", {"GOOD.VRN"}, "W\n", 2},
      {"disk full", {"FULL"}, "W\n", 101},
      {"entries ran out", {"MANY"}, "W\n", 8},
      {"the last failure counts", {"LONG", "GOOD", "LOCKED", "GOOD"}, "W\nW\n", 5},
      {"a failure then success", {"MISSING", "GOOD"}, "W\n", 2},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("GOOD.VBK", kOneKeywordBook);
    // For the book GOOD.VRN this file is also the target of W, which has to fail with 2.
    dir.Write("GOOD.VRN", kOneKeywordBook);
    dir.Write("LOCKED.VBK", kOneKeywordBook);
    ASSERT_EQ(chmod(dir.File("LOCKED.VBK").c_str(), 0444), 0);
    ASSERT_EQ(mkfifo(dir.File("FIFO.VBK").c_str(), 0644), 0);
    dir.Write("LONG.VBK", ":t\r\n" + std::string(300, 'x') + "\r\n");
    dir.Write("FULL.VBK", kOneKeywordBook);
    // Writes to /dev/full fail for lack of space, so the link acts as a full disk under the name
    // of the new index.
    ASSERT_EQ(symlink("/dev/full", dir.File("FULL.VRN").c_str()), 0);
    std::string many = ":t\r\n";
    for (int n = 0; n < 1100; ++n) many += "!k!\r\n";
    dir.Write("MANY.VBK", many);

    const auto run = RunPiped(kVarn, c.args, dir.path(), c.answers);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what << "\n" << run.output;
  }
}

}  // namespace
