// varn_e2e_test.cpp - varn run as a user meets it: in a terminal, typing
// keys, and with answers piped on standard input.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/indexer/varn_screens.h"
#include "tests/support/program_run.h"

namespace {

using namespace varn_test;
using testing_support::PtySession;
using testing_support::RunPiped;
using testing_support::ScratchDir;

// Binary mode keeps CR LF as it stands. A file that cannot be opened gives an empty string, not an
// error.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The length is tested first, because the subtraction would wrap round for a text shorter than its
// ending.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Waits until `needle` appears on the screen after the first `anchor`.
bool WaitForAfter(PtySession& session, const std::string& anchor, const std::string& needle) {
  // The inner WaitFor asks for text that is not expected, so it acts as a pause of up to 100 ms
  // while the session goes on; a hundred rounds give about ten seconds. Searching from the anchor
  // matters when the needle already stands on the screen from an earlier book.
  for (int i = 0; i < 100; ++i) {
    const std::size_t at = session.Screen().find(anchor);
    if (at != std::string::npos && session.Screen().find(needle, at) != std::string::npos) {
      return true;
    }
    (void)session.WaitFor("\x01 never shown", std::chrono::milliseconds(100));
  }
  return false;
}

// The seven-line garden book and its index, line by line.
const char* const kGardenLines[] = {
    ":intro", "Welcome to the garden book.", "!apple pear plum!", ":Colours",
    "!'light blue' Apple!", ":fruit", "!apple cherry pear!",
};

// Keywords stand four to a line, so "plum", the fifth, opens a second one. "Apple" in the second
// keyword line joins the "apple" of the first, and its topics come in order without regard to
// case: Colours, fruit, intro.
const char* const kGardenIndex[] = {
    "",
    "!",
    "! --> INDEX BEGINS",
    "!",
    "",
    ":{..Index..}",
    "",
    "|** INDEX **",
    "|choose indice, or",
    "|press <BkSp> to return",
    "?\"apple\"?\"cherry\"?\"light blue\"?\"pear\"",
    "?\"plum\"",
    "*",
    "",
    ":\"apple\"",
    "",
    "|\"apple\"",
    "|choose any label",
    "|press <BkSp> to return",
    "?\"Colours\"?\"fruit\"?\"intro\"",
    "*",
    "",
    ":\"cherry\"",
    "",
    "|\"cherry\"",
    "|choose any label",
    "|press <BkSp> to return",
    "?\"fruit\"",
    "*",
    "",
    ":\"light blue\"",
    "",
    "|\"light blue\"",
    "|choose any label",
    "|press <BkSp> to return",
    "?\"Colours\"",
    "*",
    "",
    ":\"pear\"",
    "",
    "|\"pear\"",
    "|choose any label",
    "|press <BkSp> to return",
    "?\"fruit\"?\"intro\"",
    "*",
    "",
    ":\"plum\"",
    "",
    "|\"plum\"",
    "|choose any label",
    "|press <BkSp> to return",
    "?\"intro\"",
    "*",
    "",
    "!",
    "! --> INDEX ENDS.",
    "!",
    "",
};
// Guards against a lost comma, which would silently join two neighbouring strings into one line.
static_assert(std::size(kGardenIndex) == 58);

// Taking the array by reference lets N be deduced. The last line gets its line end too, as the
// index has it.
template <std::size_t N>
std::string Joined(const char* const (&lines)[N], const std::string& line_end) {
  std::string text;
  for (const char* line : lines) text += line + line_end;
  return text;
}

const std::string kGardenBook = Joined(kGardenLines, "\r\n");

// Each mode has its own folder, so a file left by the first run cannot hide a fault in the second.
TEST(VarnPiped, GardenIndexByteForByteInBothModes) {
  const std::string index = Joined(kGardenIndex, "\r\n");
  {
    ScratchDir dir;
    dir.Write("GARDEN.VBK", kGardenBook);
    // The lower-case name without an extension must find GARDEN.VBK.
    const auto run = RunPiped(kVarn, {"garden"}, dir.path(), "W");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(dir.Read("GARDEN.VRN"), index);
    // Writing to a new file must leave the book as it was.
    EXPECT_EQ(dir.Read("GARDEN.VBK"), kGardenBook);
    EXPECT_NE(run.output.find(">GARDEN.VRN is saved.\n\r\n" + std::string(kDone)),
              std::string::npos);
  }
  {
    ScratchDir dir;
    dir.Write("GARDEN.VBK", kGardenBook);
    const auto run = RunPiped(kVarn, {"GARDEN.VBK"}, dir.path(), "A");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    // Appending keeps every byte of the book in front and makes no separate index file.
    EXPECT_EQ(dir.Read("GARDEN.VBK"), kGardenBook + index);
    EXPECT_FALSE(dir.Exists("GARDEN.VRN"));
    EXPECT_NE(run.output.find(">GARDEN.VBK is saved.\n\r\n"), std::string::npos);

    // Indexing it again adds a second, identical index: the first one gives
    // no keywords.
    const auto again = RunPiped(kVarn, {"GARDEN.VBK"}, dir.path(), "\n");
    EXPECT_EQ(again.exit_code, 0) << again.output;
    // The index's own lines beginning with "!" are either a lone mark or lack the closing one, so
    // none counts as a keyword line. The newline given as the answer chooses appending, the same
    // as A.
    EXPECT_EQ(dir.Read("GARDEN.VBK"), kGardenBook + index + index);
  }
}

TEST(VarnPiped, NewFileIsCutAtTheFirstDotAndEmptiedFirst) {
  ScratchDir dir;
  dir.Write("A.B.VBK", kGardenBook);
  // Text left from the old file would stand in front of the index or after it, and the comparison
  // of the whole file below would fail.
  dir.Write("A.VRN", "an old index that is longer than nothing\r\n");
  const auto run = RunPiped(kVarn, {"a.b.vbk"}, dir.path(), "W");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find(">A.VRN is saved."), std::string::npos) << run.output;
  EXPECT_EQ(dir.Read("A.VRN"), Joined(kGardenIndex, "\r\n"));
  EXPECT_EQ(dir.Read("A.B.VBK"), kGardenBook);
}

// One value fills all four slots with 10. A line end written to the index is made of the first two
// codes, hence LF LF, while in reading a single LF still ends a line of the book.
TEST(VarnPiped, SettingsThatMakeTheLineEndTwoLineFeeds) {
  ScratchDir dir;
  dir.Write("VRN.SET", "#10\r\n");
  dir.Write("GARDEN.VBK", Joined(kGardenLines, "\n"));
  const auto run = RunPiped(kVarn, {"GARDEN.VBK"}, dir.path(), "w");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(dir.Read("GARDEN.VRN"), Joined(kGardenIndex, "\n\n"));
  EXPECT_NE(run.output.find(">Opening .. VRN.SET .. #10\n\r\n"), std::string::npos);
}

// The settings are reported after the banner and before the first book is opened. An empty
// settings file gets a message of its own and does not stop the run.
TEST(VarnPiped, SettingsFileMessages) {
  ScratchDir dir;
  dir.Write("BOOK.VBK", ":t\r\n!k!\r\n");
  dir.Write("VRN.SET", "13 10\r\n");
  auto run = RunPiped(kVarn, {"BOOK"}, dir.path(), "W");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find(std::string(kBanner) + ">Opening .. VRN.SET .. #13 .. #10\n\r\n" +
                            Opening("BOOK.VBK")),
            std::string::npos)
      << run.output;

  dir.Write("VRN.SET", "");
  run = RunPiped(kVarn, {"BOOK"}, dir.path(), "W");
  EXPECT_NE(run.output.find(">Opening .. VRN.SET .. file is empty!\n\r\n"), std::string::npos);
  // The codes stay 13, 10, 31, 10: the index lines end in CR LF.
  EXPECT_EQ(dir.Read("BOOK.VRN").substr(0, 5), "\r\n!\r\n");
}

// The files are lower case on disk and are found all the same; "b" gets the extension VBK, while
// "a.txt" keeps its own.
TEST(VarnPiped, NamesInOrderWithExtensionsAndCaseBlindFiles) {
  ScratchDir dir;
  dir.Write("a.txt", "!one!\r\n");
  dir.Write("b.vbk", ":t\r\n!two!\r\n");
  // One answer for each book. The newline must be taken together with its W: left over, it would
  // answer the second question as Enter, which appends, and B.VRN would not be made.
  const auto run = RunPiped(kVarn, {"a.txt", "b"}, dir.path(), "W\nW\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::size_t first = run.output.find(Opening("A.TXT"));
  const std::size_t second = run.output.find(Opening("B.VBK"));
  ASSERT_NE(first, std::string::npos) << run.output;
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  // A new index file that matches nothing gets the upper-case spelling.
  EXPECT_TRUE(dir.Exists("A.VRN"));
  EXPECT_TRUE(dir.Exists("B.VRN"));
  EXPECT_NE(dir.Read("B.VRN").find(":\"two\"\r\n\r\n|\"two\"\r\n"), std::string::npos);
}

// The names of the command line share one list of 255 characters: a name
// that the list cuts short is refused, never taken for another file.
TEST(VarnPiped, ANameThatDoesNotFitTheListNamesNoOtherFile) {
  ScratchDir dir;
  const std::string book = ":t\r\n!word!\r\n";
  dir.Write("BOOK.VBK", book);
  // With ".VBK" the first name has 250 characters; one separator leaves room for four more, so the
  // second name would be cut to "BOOK". That is exactly the book in this folder, which must not be
  // indexed in its place.
  const std::string first(246, 'A');
  const auto run =
      RunPiped(kVarn, {first + ".VBK", "BOOK_SECOND_EDITION.VBK"}, dir.path(), "A\nA\n");
  EXPECT_EQ(run.exit_code, 3) << run.output;  // the first is not there, the second cut short
  // Both answers offered were A, so a mix-up would show as an index at the end of this file.
  EXPECT_EQ(dir.Read("BOOK.VBK"), book);
}

// The book parts its first lines with byte 31 alone. Were it not a terminator, the whole text
// would be a single label line and the index would have no keywords.
TEST(VarnPiped, WithoutSettingsCode31EndsALineToo) {
  ScratchDir dir;
  dir.Write("BOOK.VBK", ":t\x1f!one!\x1f!two!\r\n");
  const auto run = RunPiped(kVarn, {"BOOK"}, dir.path(), "W");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::string index = dir.Read("BOOK.VRN");
  EXPECT_NE(index.find("?\"one\"?\"two\"\r\n*\r\n"), std::string::npos) << index;
  EXPECT_NE(index.find(":\"two\"\r\n\r\n|\"two\"\r\n|choose any label\r\n"
                       "|press <BkSp> to return\r\n?\"t\"\r\n"),
            std::string::npos)
      << index;
}

TEST(VarnPiped, ClosedInputNeverHangs) {
  ScratchDir dir;
  dir.Write("BOOK.VBK", ":t\r\n!k!\r\n");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  };
  // End of input at the name prompt or at the question ends the whole run with 255. At the wait
  // after a report it only ends the wait, so the missing book's own code 2 comes back. In the last
  // case the names after the first are never reached.
  const Case cases[] = {
      {{}, 255},                       // no name typed
      {{"MISSING"}, 2},                // the wait for Enter reads nothing
      {{"BOOK", "MISSING", "BOOK"}, 255},  // no answer to the A/W question
  };
  for (const Case& c : cases) {
    const auto run = RunPiped(kVarn, c.args, dir.path(), "");
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
  }
  // Checked once after all cases: a question left unanswered must not fall back to appending.
  EXPECT_EQ(dir.Read("BOOK.VBK"), ":t\r\n!k!\r\n");
}

TEST(VarnPiped, TypedNamesFromStandardInput) {
  ScratchDir dir;
  dir.Write("garden.vbk", kGardenBook);
  // The first line answers the name prompt, and the W after it the question for the one book that
  // is left.
  const auto run = RunPiped(kVarn, {}, dir.path(), "garden \"\" other\nW");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // Only the beginning is compared, since the output of the run follows on from the help.
  EXPECT_EQ(run.output.substr(0, std::string(kBanner).size() + std::string(kHelp).size()),
            std::string(kBanner) + kHelp);
  EXPECT_TRUE(dir.Exists("GARDEN.VRN"));
  EXPECT_EQ(run.output.find("OTHER"), std::string::npos);  // the empty quoted word ends the list
}

// --- In a terminal ---------------------------------------------------------

TEST(VarnTerminal, NoArgumentsShowsHelpAndAnEmptyAnswerEnds255) {
  ScratchDir dir;
  PtySession varn(kVarn, {}, dir.path());
  // Waiting for the prompt first makes sure that the comparison below sees the finished help
  // screen.
  ASSERT_TRUE(varn.WaitFor(">BookName? "));
  EXPECT_EQ(varn.Screen(), std::string(kBanner) + kHelp);
  // The Enter key of a terminal sends CR, not LF.
  varn.Type("\r");
  EXPECT_EQ(varn.Wait(), 255);
  EXPECT_EQ(varn.Screen().substr(0, std::string(kBanner).size() + std::string(kHelp).size()),
            std::string(kBanner) + kHelp);
  EXPECT_TRUE(EndsWith(varn.Screen(), "\r\n"));
  // Reading single keys needs the terminal out of its line mode, so the program has to put the
  // mode back on every way out, this early one included.
  EXPECT_TRUE(varn.TerminalInCookedMode());
}

// The typed name goes the same way as an argument: it is shown in upper case and gets the missing
// extension.
TEST(VarnTerminal, TypedNameAtThePrompt) {
  ScratchDir dir;
  dir.Write("garden.vbk", kGardenBook);
  PtySession varn(kVarn, {}, dir.path());
  ASSERT_TRUE(varn.WaitFor(">BookName? "));
  varn.Type("garden\r");
  // The key is sent only once the question stands on the screen, so it cannot be taken as part of
  // the typed name.
  ASSERT_TRUE(varn.WaitFor(kQuestion));
  EXPECT_NE(varn.Screen().find(Opening("GARDEN.VBK")), std::string::npos);
  ASSERT_TRUE(varn.TypeKeys("W"));
  EXPECT_EQ(varn.Wait(), 0);
  EXPECT_TRUE(EndsWith(varn.Screen(), ">GARDEN.VRN is saved.\n\r\n>Varn is done.\r\n"));
  EXPECT_EQ(dir.Read("GARDEN.VRN"), Joined(kGardenIndex, "\r\n"));
  EXPECT_TRUE(varn.TerminalInCookedMode());
}

TEST(VarnTerminal, WholeScreenOfOneBookAppended) {
  ScratchDir dir;
  dir.Write("BOOK.VBK", ":t\r\n!k!\r\n");
  PtySession varn(kVarn, {"book"}, dir.path());
  // The two backspaces set the cursor back from behind the bracket onto the A, the default answer.
  ASSERT_TRUE(varn.WaitFor("[A]\b\b"));
  ASSERT_TRUE(varn.TypeKeys("a"));
  EXPECT_EQ(varn.Wait(), 0);
  // The whole run in order: the book is opened and scanned, with the line cleared before each
  // notice; the question is answered; the book is opened a second time to take the index; the
  // index passes over the screen and the closing lines follow. OneKeywordIndex is asked with true
  // for its form on the screen and with false for its form in the file.
  const std::string expected = std::string(kBanner) + Opening("BOOK.VBK") + kClear +
                               ">Page: t\r" + kClear + ">Topic:t  Word: k\r\r\n" + kQuestion +
                               kAnswerA + Opening("BOOK.VBK") + OneKeywordIndex(1, true) +
                               ">BOOK.VBK is saved.\n\r\n" + kDone;
  EXPECT_EQ(varn.Screen(), expected);
  EXPECT_EQ(dir.Read("BOOK.VBK"), kOneKeywordBook + OneKeywordIndex(1, false));
}

// Each book gets its own question and may be answered differently: the first grows by its index,
// the second stays as it is beside a new file.
TEST(VarnTerminal, TwoBooksOneAppendedOneWritten) {
  ScratchDir dir;
  dir.Write("ONE.VBK", kGardenBook);
  dir.Write("TWO.VBK", kGardenBook);
  PtySession varn(kVarn, {"one", "TWO.VBK"}, dir.path());
  ASSERT_TRUE(varn.WaitFor(kQuestion));
  ASSERT_TRUE(varn.TypeKeys("A"));
  // The question of the first book is still on the screen, so a plain wait would return at once
  // and the W could be typed too early. The opening line of the second book marks where to look
  // from.
  ASSERT_TRUE(WaitForAfter(varn, Opening("TWO.VBK"), kQuestion));
  EXPECT_NE(varn.Screen().find(std::string(kAnswerA) + Opening("ONE.VBK")), std::string::npos);
  EXPECT_NE(varn.Screen().find(">ONE.VBK is saved.\n\r\n" + Opening("TWO.VBK")),
            std::string::npos);
  ASSERT_TRUE(varn.TypeKeys("W"));
  EXPECT_EQ(varn.Wait(), 0);
  EXPECT_NE(varn.Screen().find(std::string(kAnswerW) + "\n" + Opening("TWO.VRN")),
            std::string::npos);
  EXPECT_TRUE(EndsWith(varn.Screen(), ">TWO.VRN is saved.\n\r\n>Varn is done.\r\n"));
  const std::string index = Joined(kGardenIndex, "\r\n");
  EXPECT_EQ(dir.Read("ONE.VBK"), kGardenBook + index);
  EXPECT_EQ(dir.Read("TWO.VBK"), kGardenBook);
  EXPECT_EQ(dir.Read("TWO.VRN"), index);
}

// A book that cannot be opened stops only until Enter; the next one is then indexed as usual.
TEST(VarnTerminal, MissingBookWaitsForEnterThenGoesOn) {
  ScratchDir dir;
  dir.Write("BOOK.VBK", "!k!\r\n");
  PtySession varn(kVarn, {"missing", "book"}, dir.path());
  const std::string report = Opening("MISSING.VBK") + Report("File could not be opened", true);
  ASSERT_TRUE(varn.WaitFor(report));
  // Nothing may follow the report until the key comes, so the screen is compared whole.
  EXPECT_EQ(varn.Screen(), kBanner + report);
  varn.Type("\r");
  ASSERT_TRUE(varn.WaitFor(Opening("BOOK.VBK")));
  ASSERT_TRUE(varn.WaitFor(kQuestion));
  ASSERT_TRUE(varn.TypeKeys("\r"));  // Enter chooses append
  // The 2 of the missing book remains the exit code although the book after it went well.
  EXPECT_EQ(varn.Wait(), 2);
  EXPECT_NE(varn.Screen().find(std::string(kAnswerA)), std::string::npos);
  EXPECT_NE(dir.Read("BOOK.VBK").find("INDEX ENDS."), std::string::npos);
}

TEST(VarnTerminal, ReadOnlyBookIsRefusedWithCode5) {
  ScratchDir dir;
  dir.Write("BOOK.VBK", "!k!\r\n");
  // Permission bits do not bind root, so this case says something only when run as an ordinary
  // user.
  ASSERT_EQ(chmod(dir.File("BOOK.VBK").c_str(), 0444), 0);
  PtySession varn(kVarn, {"BOOK.VBK"}, dir.path());
  ASSERT_TRUE(varn.WaitFor(Report("Dos error code: 5", true)));
  varn.Type("\r");
  EXPECT_EQ(varn.Wait(), 5);
  EXPECT_TRUE(EndsWith(varn.Screen(), "\n\r\n>Varn is done.\r\n"));
  // The refusal comes before the scan gets as far as its question, so no answer is asked for in
  // vain.
  EXPECT_EQ(varn.Screen().find(kQuestion), std::string::npos);
  EXPECT_EQ(dir.Read("BOOK.VBK"), "!k!\r\n");
}

TEST(VarnTerminal, NewFileModeRefusesToEmptyTheBook) {
  // The index file would be the book itself: by its own name, or by a
  // symbolic link of that name.
  struct Case {
    const char* book;
    const char* link;  // BOOK.VRN as a link to the book, or none
  };
  // "BOOK.VRN" cut at its dot and given ".VRN" is its own name again; "BOOK.TXT" leads to
  // BOOK.VRN, here a link back to the book. Comparing names alone would miss the second case.
  const Case cases[] = {{"BOOK.VRN", nullptr}, {"BOOK.TXT", "BOOK.VRN"}};
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write(c.book, ":t\r\n!k!\r\n");
    if (c.link != nullptr) {
      // The target is a bare name, which the system resolves from the folder of the link, not from
      // the current one.
      ASSERT_EQ(symlink(c.book, dir.File(c.link).c_str()), 0);
    }
    PtySession varn(kVarn, {c.book}, dir.path());
    ASSERT_TRUE(varn.WaitFor(kQuestion)) << c.book;
    ASSERT_TRUE(varn.TypeKeys("w"));
    const std::string refusal = std::string(kAnswerW) + "\n" + Opening("BOOK.VRN") +
                                Report("File could not be opened", true);
    // The refusal must come before the index file is opened for writing, as that would already
    // empty the book.
    ASSERT_TRUE(varn.WaitFor(refusal)) << c.book;
    varn.Type("\r");
    EXPECT_EQ(varn.Wait(), 2);
    EXPECT_EQ(varn.Screen().find(" is saved."), std::string::npos) << c.book;
    EXPECT_EQ(dir.Read(c.book), ":t\r\n!k!\r\n") << c.book;
  }
}

// The dots in ".." and "books.d" must not count as the start of an extension, and the index goes
// beside the book, not into the working folder. The message shows the path in upper case, while
// the folder keeps its own spelling on disk.
TEST(VarnPiped, NewFileModeKeepsTheFolderOfTheBook) {
  ScratchDir dir;
  ASSERT_EQ(mkdir(dir.File("books.d").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.File("work").c_str(), 0755), 0);
  dir.Write("books.d/garden.vbk", kGardenBook);
  const auto run = RunPiped(kVarn, {"../books.d/garden.vbk"}, dir.File("work"), "W");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find(">../BOOKS.D/GARDEN.VRN is saved."), std::string::npos) << run.output;
  EXPECT_EQ(dir.Read("books.d/GARDEN.VRN"), Joined(kGardenIndex, "\r\n"));
}

}  // namespace

namespace {

// In a typed line a quote mark opens a quoted word, but here it belongs to a folder's name. The
// second book shows that the quote did not swallow the name after it.
TEST(VarnPiped, PathArgumentBeginningWithAQuoteIsOneName) {
  ScratchDir dir;
  ASSERT_EQ(mkdir(dir.File("'q").c_str(), 0755), 0);
  dir.Write("'q/book.vbk", ":t\r\n!k!\r\n");
  dir.Write("OTHER.VBK", ":t\r\n!k!\r\n");
  const auto run = RunPiped(kVarn, {"'q/book.vbk", "other"}, dir.path(), "W\nW\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find(">'Q/BOOK.VRN is saved."), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(">OTHER.VRN is saved."), std::string::npos) << run.output;
  EXPECT_TRUE(dir.Exists("'q/BOOK.VRN"));
}

TEST(VarnPiped, EmptyTopicsBeforeTheFirstLabel) {
  // Twice under the empty topic, then under t: the keyword's menu begins at
  // the second empty topic.
  ScratchDir dir;
  // Keyword lines before any label fall under the empty topic, so k has three entries: two empty
  // ones and t.
  dir.Write("BOOK.VBK", "!k!\r\n!k!\r\n:t\r\n!k!\r\n");
  const auto run = RunPiped(kVarn, {"BOOK"}, dir.path(), "W");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(dir.Read("BOOK.VRN").find("|press <BkSp> to return\r\n?\"k\"\r\n*\r\n"),
            std::string::npos);
  // An empty name gets no quotes, so its item is a bare "?" in front of ?"t". A menu starting from
  // the first entry would show three marks in a row.
  EXPECT_NE(dir.Read("BOOK.VRN").find("|press <BkSp> to return\r\n??\"t\"\r\n*\r\n"),
            std::string::npos);
}

// The failure belongs to the first book alone: its code 101 stays as the exit code, and the second
// run over the same book appends a complete index.
TEST(VarnPiped, FailingWritesAreShownAndTheRunGoesOn) {
  ScratchDir dir;
  dir.Write("BOOK.VBK", kGardenBook);
  // /dev/full is a Linux device that can be opened for writing but fails every write for lack of
  // space.
  ASSERT_EQ(symlink("/dev/full", dir.File("BOOK.VRN").c_str()), 0);
  const auto run = RunPiped(kVarn, {"BOOK", "BOOK"}, dir.path(), "W\nA\n");
  EXPECT_EQ(run.exit_code, 101) << run.output;
  const std::string report = Report("Error while saving file", false);
  // Once where the keyword items stop, once where the keyword menus stop,
  // once instead of the closing message.
  std::size_t count = 0;
  // Searching on from at + 1 finds each further report, so the count also catches one that comes
  // too often.
  for (std::size_t at = run.output.find(report); at != std::string::npos;
       at = run.output.find(report, at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 3u) << run.output;
  EXPECT_EQ(run.output.find(">BOOK.VRN is saved."), std::string::npos);
  // The next book is indexed as usual.
  EXPECT_TRUE(EndsWith(run.output, ">BOOK.VBK is saved.\n\r\n>Varn is done.\r\n"));
  EXPECT_EQ(dir.Read("BOOK.VBK"), kGardenBook + Joined(kGardenIndex, "\r\n"));
}

}  // namespace

namespace {

// Ctrl-C arrives as byte 3 and ends the run like an unanswered question: code 255, line mode
// restored and nothing written to the book.
TEST(VarnTerminal, CtrlCAtTheQuestionEnds255) {
  ScratchDir dir;
  dir.Write("BOOK.VBK", ":t\r\n!k!\r\n");
  PtySession varn(kVarn, {"BOOK"}, dir.path());
  ASSERT_TRUE(varn.WaitFor(kQuestion));
  ASSERT_TRUE(varn.TypeKeys("\x03"));
  EXPECT_EQ(varn.Wait(), 255);
  EXPECT_TRUE(varn.TerminalInCookedMode());
  EXPECT_EQ(dir.Read("BOOK.VBK"), ":t\r\n!k!\r\n");
}

TEST(VarnPiped, TheExampleBook) {
  ScratchDir dir;
  // The example is copied into the scratch folder, so the index is never written beside the
  // original.
  dir.Write("GARDEN.VBK", ReadFile(EXAMPLE_BOOK));
  const auto run = RunPiped(kVarn, {"GARDEN.VBK"}, dir.path(), "W");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::string index = dir.Read("GARDEN.VRN");
  // Only parts of the index are checked, so the example can gain other text without breaking the
  // test. A keyword of two words must come through as one item.
  EXPECT_NE(index.find("?\"kitchen garden\""), std::string::npos);
  EXPECT_NE(index.find(":\"compost\"\r\n\r\n|\"compost\"\r\n|choose any label\r\n"
                       "|press <BkSp> to return\r\n?\"autumn\"?\"spring\"\r\n*\r\n"),
            std::string::npos);
  EXPECT_NE(index.find("?\"courgettes\""), std::string::npos);
  EXPECT_NE(index.find("?\"marrows\""), std::string::npos);
}

}  // namespace

namespace {

// A line break goes in front of the fifth item, not behind the fourth, so exactly four keywords
// leave no empty line before "*". Without keywords "*" follows the head directly, and the closing
// lines come straight after the menu.
TEST(VarnPiped, MainMenuLinesOfFourItems) {
  const std::string head =
      "\r\n!\r\n! --> INDEX BEGINS\r\n!\r\n\r\n:{..Index..}\r\n\r\n|** INDEX **\r\n"
      "|choose indice, or\r\n|press <BkSp> to return\r\n";
  const std::string tail = "!\r\n! --> INDEX ENDS.\r\n!\r\n\r\n";
  struct Case {
    const char* book;
    std::string index;
  };
  // The last two books have no line end at all; the text up to the end of the book still counts as
  // a full line.
  const Case cases[] = {
      {"no keywords\r\n", head + "*\r\n\r\n" + tail},
      {"!a b c d!", head + "?\"a\"?\"b\"?\"c\"?\"d\"\r\n*\r\n\r\n"},
      {"!a b c d e!", head + "?\"a\"?\"b\"?\"c\"?\"d\"\r\n?\"e\"\r\n*\r\n\r\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("BOOK.VBK", c.book);
    const auto run = RunPiped(kVarn, {"BOOK"}, dir.path(), "W");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    // Only the beginning is compared, because the menus of the single keywords come next; the
    // closing lines are checked on their own.
    EXPECT_EQ(dir.Read("BOOK.VRN").substr(0, c.index.size()), c.index) << c.book;
    EXPECT_TRUE(EndsWith(dir.Read("BOOK.VRN"), tail));
  }
}

}  // namespace
