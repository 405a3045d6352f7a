// process_test.cpp - the console, the exit chain and Ctrl-C as a program
// meets them, in a pseudo-terminal and on pipes, through platform_probe.
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/program_run.h"

namespace {

using testing_support::Mode;
using testing_support::PtySession;
using testing_support::RunPiped;
using testing_support::ScratchDir;
using namespace std::chrono_literals;

const std::string kProbe = PLATFORM_PROBE_PATH;
const std::string kCorvane = CORVANE_PATH;
const std::string kVarn = VARN_PATH;
// The probe installs A, B and C in that order, and each step puts back the one saved before it, so
// the chain runs backwards.
constexpr std::string_view kStepsRan = "[step C][step B][step A]";

// Each line is 56 bytes, so the loop stops after 161 lines with 9016 bytes.
std::string TextBook() {
  std::string book;
  while (book.size() < 9000) book += "A line of the book, with words to pack and pack again.\r\n";
  return book;
}

TEST(KeyReadTest, TerminalKeysArriveRawWithoutEchoAndTheModeComesBack) {
  ScratchDir dir;
  // With "nobreak" the third key, Ctrl-C, is returned as code 3 instead of ending the program.
  PtySession probe(kProbe, {"keys", "3", "nobreak"}, dir.path());
  ASSERT_TRUE(probe.TypeKeys("y"));
  ASSERT_TRUE(probe.WaitFor("key=121\r\n"));
  ASSERT_TRUE(probe.TypeKeys("\r"));
  ASSERT_TRUE(probe.WaitFor("key=13\r\n"));
  ASSERT_TRUE(probe.TypeKeys("\x03"));  // no signal: Ctrl-C is a key like any other
  EXPECT_EQ(probe.Wait(), 0);
  // Comparing the whole screen also proves that nothing is echoed: an echoed y would stand between
  // "key? " and "key=121".
  EXPECT_EQ(probe.Screen(), "key? key=121\r\nkey? key=13\r\nkey? key=3\r\ndone\r\n");
  EXPECT_TRUE(probe.TerminalInCookedMode());
}

TEST(KeyReadTest, CtrlCKeyEndsTheProgramThroughTheStepsWhileBreakCheckingIsOn) {
  ScratchDir dir;
  PtySession probe(kProbe, {"end", "key"}, dir.path());
  ASSERT_TRUE(probe.TypeKeys("\x03"));
  // 255 is the exit code of a break; the probe's own code would have been 0, since no CODE is
  // given.
  EXPECT_EQ(probe.Wait(), 255);
  // The shell's prompt comes on a fresh line.
  EXPECT_EQ(probe.Screen(), "steps in place\r\n^C\r\n" + std::string(kStepsRan));
  EXPECT_EQ(probe.Screen().find("end of main"), std::string::npos);
  EXPECT_TRUE(probe.TerminalInCookedMode());
}

TEST(KeyReadTest, CtrlCPressedBeforeTheKeyReadIsNotWaitedPast) {
  // The Ctrl-C came as a signal while the terminal was still in line mode;
  // the key read that follows must end the program, not wait for a key.
  ScratchDir dir;
  // The probe raises SIGINT in itself before it reads, so nothing is typed here. A read that kept
  // waiting would hit the five-second limit, and Wait would give -1.
  PtySession probe(kProbe, {"end", "key-after-break"}, dir.path());
  EXPECT_EQ(probe.Wait(std::chrono::seconds(5)), 255);
  EXPECT_NE(probe.Screen().find(kStepsRan), std::string::npos) << probe.Screen();
  EXPECT_TRUE(probe.TerminalInCookedMode());
}

TEST(KeyReadTest, KeyWaitingOnATerminalLeavesTheKeyToRead) {
  ScratchDir dir;
  PtySession probe(kProbe, {"waiting"}, dir.path());
  ASSERT_TRUE(probe.WaitFor("ready\r\n"));
  // The probe polls up to 1000 times with 10 ms between, so the key may arrive at any moment in
  // about ten seconds.
  probe.Type("x");
  EXPECT_EQ(probe.Wait(), 0);
  // After its loop the probe asks KeyWaiting twice more and only then reads. Both answers must be
  // 1 and the key must still be x, 120, so asking never uses the key up.
  EXPECT_NE(probe.Screen().find("waiting=1\r\nstill=1\r\nkey=120\r\n"), std::string::npos)
      << probe.Screen();
  EXPECT_TRUE(probe.TerminalInCookedMode());
}

TEST(KeyReadTest, PipedKeysAreOneLineEachAndTheEndOfInputEndsTheProgram) {
  struct PipedCase {
    std::vector<std::string> args;
    std::string input;
    int exit_code;
    std::string output;
  };
  // Cut every 4096 bytes, this line makes pieces of 4096, 4096 and 1808 bytes. That gives three
  // keys of 97, and the fourth read meets the end of input.
  const std::string a_line(10000, 'a');
  std::string yes_y;
  for (int i = 0; i < 10000; ++i) yes_y += "y\n";
  // A piped key is the first byte of its line, and an empty line counts as Enter: "yes", "" and
  // "W" give 121, 13 and 87.
  const std::vector<PipedCase> cases = {
      {{"line-key"}, "name\ny", 0, "line? line=<name>\r\nkey? key=121\r\n"},
      // piped lines are taken as they come, escape bytes and all
      {{"line"}, "a\x1b[Db\t\n", 0, "line? line=<a\x1b[Db\t>\r\n"},
      {{"keys", "3"}, "yes\n\nW\n", 0, "key? key=121\r\nkey? key=13\r\nkey? key=87\r\ndone\r\n"},
      // as `yes y` gives it: one line per key, the rest left unread
      {{"keys", "2"}, yes_y, 0, "key? key=121\r\nkey? key=121\r\ndone\r\n"},
      // no answer left: the end, as on Ctrl-C but without "^C"
      {{"keys", "2"}, "y\n", 255, "key? key=121\r\nkey? "},
      {{"keys", "2"}, "", 255, "key? "},
      {{"end", "key"}, "", 255, "steps in place\r\n" + std::string(kStepsRan)},
      // input that is not text: a NUL ends it, a line ends after 4096 bytes
      {{"keys", "2"}, std::string(100000, '\0'), 255, "key? "},
      {{"keys", "2"}, std::string("y\0\n", 3), 255, "key? key=121\r\nkey? "},
      {{"line-key"}, std::string(100000, '\0'), 255, "line? line=<>\r\nkey? "},
      {{"keys", "4"}, a_line + "\n", 255, "key? key=97\r\nkey? key=97\r\nkey? key=97\r\nkey? "},
  };
  ScratchDir dir;
  // Buffering may change when the bytes leave, never which bytes or in what order, so both rounds
  // share the same expected output.
  for (const bool buffered : {false, true}) {
    // Taken by value, because the argument added below must not stay in the table.
    for (PipedCase c : cases) {
      SCOPED_TRACE(c.args[0] + " " + c.input.substr(0, 8) + (buffered ? " buffered" : ""));
      // The probe looks for this word only in the last place and drops it before it reads its
      // mode, so it has to be appended.
      if (buffered) c.args.push_back("buffered");
      const auto result = RunPiped(kProbe, c.args, dir.path(), c.input);
      EXPECT_EQ(result.exit_code, c.exit_code);
      EXPECT_EQ(result.output, c.output);
    }
  }
}

// The answer typed at a line prompt, key by key, as the editor sees it.
struct EditCase {
  const char* what;
  // Some literals are split, as in "\x7f" "en", because a hex escape would otherwise take the
  // following e as another digit.
  std::string keys;
  std::string line;
};

TEST(LineReadTest, TerminalLineEditing) {
  // In the arrows case two steps left put the cursor after a, X goes in there, one step right
  // passes b, and Y lands before c: aXbYc. In the UTF-8 case the first step left crosses both
  // bytes of the accented letter, so the mark lands before f.
  const std::vector<EditCase> cases = {
      {"Backspace", "gardx\x7f" "en\r", "garden"},
      {"Ctrl-H", "abc\x08\x08Z\r", "aZ"},
      {"arrows", "abc\x1b[D\x1b[DX\x1b[CY\r", "aXbYc"},
      {"Home and End", "bc\x1b[Ha\x1b[Fd\x1b[1~<\x1bOF>\r", "<abcd>"},
      {"Ctrl-U", "xyz\x15ok\r", "ok"},
      {"unknown sequences", "ab\x1b[15~\x1b[A\x1b[1;5Pc\r", "abc"},
      {"TAB, one match", "ga\t\r", "GARDEN.VBK"},
      {"TAB, a folder", "s\tx\r", "Sub/x"},
      {"TAB, in a folder typed in another case", "sub/in\t\r", "sub/Inner.TXT"},
      {"TAB, a name with UTF-8", "Sub/caf\xC3\xA9\t\r", "Sub/CAF\xC3\xA9.TXT"},
      {"TAB, several", "no\t\t\r", "noTE"},
      {"TAB, the second name of a line", "x.vbk ga\t\r", "x.vbk GARDEN.VBK"},
      {"TAB, a name holding a blank", "my b\t\r", "my book.txt"},
      {"cut to the maximum", std::string(100, 'n') + "\r", std::string(79, 'n')},
      {"UTF-8", "caf\xC3\xA9\x1b[D\x1b[D!\r", "ca!f\xC3\xA9"},
      {"bytes that are not UTF-8", "x\xE9y\xFF\r", "x\xE9y\xFF"},
  };
  ScratchDir dir;
  // Only one name starts with "ga", so Tab completes it in the case it has on disk. Two start with
  // "no" when case is ignored, so Tab can add only the part they share, giving "noTE".
  for (const char* name : {"GARDEN.VBK", "notes.txt", "NOTEBOOK.VBK", "my book.txt"}) {
    dir.Write(name, "");
  }
  // The only entry starting with s. Completing a folder adds a slash and no more, so the x typed
  // next lands inside it.
  ASSERT_EQ(mkdir(dir.File("Sub").c_str(), 0755), 0);
  dir.Write("Sub/Inner.TXT", "");
  dir.Write("Sub/CAF\xC3\xA9.TXT", "");
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession probe(kProbe, {"line"}, dir.path());
    ASSERT_TRUE(probe.WaitFor("line? "));
    ASSERT_TRUE(probe.TypeKeys(c.keys));  // once the editor waits for keys
    EXPECT_EQ(probe.Wait(), 0);
    // Only the probe's result line is matched, since this test is about the text returned and not
    // how the editor drew it.
    EXPECT_NE(probe.Screen().find("\nline=<" + c.line + ">\r\n"), std::string::npos)
        << probe.Screen();
    EXPECT_TRUE(probe.TerminalInCookedMode());
  }
}

TEST(LineReadTest, APlainTypedLineShowsAsTheTerminalWouldEchoIt) {
  // The empty mode is passed as an extra argument, which the probe's line mode ignores.
  for (const char* mode : {"", "buffered"}) {
    SCOPED_TRACE(mode);
    ScratchDir dir;
    PtySession probe(kProbe, {"line", mode}, dir.path());
    ASSERT_TRUE(probe.WaitFor("line? "));
    ASSERT_TRUE(probe.TypeKeys("garden"));
    // Waiting here, before the line is finished, shows that buffered output does not hold back the
    // echo.
    EXPECT_TRUE(probe.WaitFor("line? garden"));  // echoed at once
    probe.Type(".vbk\r");
    EXPECT_EQ(probe.Wait(), 0);
    // Enter shows as a bare line feed, while the probe ends its own line with a carriage return as
    // well.
    EXPECT_EQ(probe.Screen(), "line? garden.vbk\nline=<garden.vbk>\r\n");
  }
}

TEST(LineReadTest, SeveralMatchesAreListedUnderTheLine) {
  ScratchDir dir;
  for (const char* name : {"notes.txt", "NOTEBOOK.VBK"}) dir.Write(name, "");
  PtySession probe(kProbe, {"line"}, dir.path());
  ASSERT_TRUE(probe.WaitFor("line? "));
  // The two names part right after "note", so Tab has nothing to add and one press brings the
  // list. From "no" the first press would still extend the line.
  ASSERT_TRUE(probe.TypeKeys("note\t"));
  EXPECT_TRUE(probe.WaitFor("\r\nNOTEBOOK.VBK  notes.txt  \r\n"));
  EXPECT_TRUE(probe.WaitFor("line? note"));
  // The s rules out NOTEBOOK.VBK, so this Tab has a single match to complete.
  probe.Type("s\t\r");
  EXPECT_EQ(probe.Wait(), 0);
  EXPECT_NE(probe.Screen().find("line=<notes.txt>\r\n"), std::string::npos) << probe.Screen();
}

TEST(LineReadTest, WithoutAUsableTerminalTypeTheTerminalsOwnLineModeServes) {
  for (const char* term : {"TERM=dumb", "TERM"}) {
    SCOPED_TRACE(term);
    ScratchDir dir;
    PtySession probe(kProbe, {"line"}, dir.path(), {term});
    ASSERT_TRUE(probe.WaitFor("line? "));
    probe.Type("gardx\x7f" "en\r");  // the terminal's own erase
    EXPECT_EQ(probe.Wait(), 0);
    EXPECT_NE(probe.Screen().find("line=<garden>\r\n"), std::string::npos) << probe.Screen();
  }
}

TEST(LineReadTest, CtrlCWhileALineIsTypedEndsWith255ThroughTheSteps) {
  ScratchDir dir;
  PtySession probe(kProbe, {"end", "line"}, dir.path());
  ASSERT_TRUE(probe.WaitFor("steps in place\r\n"));
  ASSERT_TRUE(probe.TypeKeys("half a na"));
  ASSERT_TRUE(probe.WaitFor("half a na"));
  probe.Type("\x03");
  EXPECT_EQ(probe.Wait(), 255);
  // The ^C follows the unfinished text directly, and a line end comes before the steps write
  // anything.
  EXPECT_EQ(probe.Screen(), "steps in place\r\nhalf a na^C\r\n" + std::string(kStepsRan));
  EXPECT_EQ(probe.Screen().find("end of main"), std::string::npos);
  EXPECT_TRUE(probe.TerminalInCookedMode());

  // In the terminal's own line mode the terminal echoes the ^C itself.
  PtySession plain(kProbe, {"end", "line"}, dir.path(), {"TERM=dumb"});
  ASSERT_TRUE(plain.WaitFor("steps in place\r\n"));
  plain.Type("\x03");
  EXPECT_EQ(plain.Wait(), 255);
  EXPECT_EQ(plain.Screen(), "steps in place\r\n^C\r\n" + std::string(kStepsRan));
}

TEST(LineReadTest, WithTheOutputInAFileTheEditorDrawsNothingThere) {
  ScratchDir dir;
  // The shell sends only the output to the file; the input is still the terminal, so the two must
  // be judged separately.
  PtySession shell("/bin/sh", {"-c", kProbe + " line > out.txt"}, dir.path());
  // The prompt goes to the file and never to the screen, so the file is polled, for about two
  // seconds at most.
  for (int tries = 0; tries < 200 && dir.Read("out.txt").empty(); ++tries) usleep(10000);
  shell.Type("gardx\x7f" "en\r");  // the terminal's own erase and echo
  EXPECT_EQ(shell.Wait(), 0);
  // An exact match: neither the erased x nor any cursor movement may reach the file.
  EXPECT_EQ(dir.Read("out.txt"), "line? line=<garden>\r\n");
}

TEST(LineReadTest, ARequestToEndWhileALineIsEditedPutsTheTerminalBack) {
  for (const int number : {SIGTERM, SIGHUP}) {
    ScratchDir dir;
    PtySession probe(kProbe, {"end", "line"}, dir.path());
    ASSERT_TRUE(probe.WaitFor("steps in place\r\n"));
    ASSERT_TRUE(probe.TypeKeys("half"));
    ASSERT_TRUE(probe.WaitFor("half"));
    probe.Signal(number);
    // The usual shell form for death by a signal: 143 for SIGTERM and 129 for SIGHUP.
    EXPECT_EQ(probe.Wait(), 128 + number);
    // Unlike a Ctrl-C, these requests show no ^C and start no fresh line, so the steps' text
    // follows "half" directly.
    EXPECT_TRUE(probe.Screen().ends_with("half" + std::string(kStepsRan))) << probe.Screen();
    // Terminal modes outlive the process that set them, so a program ended by a signal must still
    // restore them or the shell would inherit raw mode.
    EXPECT_TRUE(probe.TerminalInCookedMode());
  }
}

TEST(LineReadTest, CtrlCAtTheProgramsQuestionsLeavesAFreshLine) {
  struct BreakCase {
    std::string program;
    std::vector<std::string> args;
    std::string question;
    std::string typed;  // before the Ctrl-C
  };
  // The last question ends with two backspaces, which leave the cursor on the A between the
  // brackets; the ^C is therefore expected right after them.
  const BreakCase cases[] = {
      {kCorvane, {}, "Name of book to pack: ", "bo"},
      {kVarn, {}, ">BookName? ", "bo"},
      {kVarn, {"BOOK.VBK"}, "(A/W) [A]\b\b", ""},
  };
  ScratchDir dir;
  dir.Write("BOOK.VBK", ":t\r\n!k!\r\n");
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.question);
    PtySession run(c.program, c.args, dir.path());
    ASSERT_TRUE(run.WaitFor(c.question));
    ASSERT_TRUE(run.TypeKeys(c.typed));
    ASSERT_TRUE(run.WaitFor(c.question + c.typed));  // the Ctrl-C would drop an echo not yet read
    run.Type("\x03");
    EXPECT_EQ(run.Wait(), 255);
    EXPECT_TRUE(run.Screen().ends_with(c.question + c.typed + "^C\r\n")) << run.Screen();
    EXPECT_TRUE(run.TerminalInCookedMode());
  }
  // Varn was stopped while it was still asking, so the book must be byte for byte as written.
  EXPECT_EQ(dir.Read("BOOK.VBK"), ":t\r\n!k!\r\n");
}

TEST(LineReadTest, CorvaneTakesAnEditedName) {
  ScratchDir dir;
  dir.Write("book.txt", TextBook());
  PtySession run(kCorvane, {}, dir.path());
  ASSERT_TRUE(run.WaitFor("Name of book to pack: "));
  // Home and one step right put the cursor after b, "oo" makes "book.tx", End and t make
  // "book.txt", and the Delete at the end of the line has nothing to remove.
  ASSERT_TRUE(run.TypeKeys("bk.tx\x1b[H\x1b[Coo\x1b[Ft\x1b[3~\r"));
  ASSERT_TRUE(run.WaitFor("Name for packed book: "));
  // The up arrow in the middle has no meaning to the editor and must leave no bytes in the name.
  ASSERT_TRUE(run.TypeKeys("out\x1b[A.pkd\r"));
  EXPECT_EQ(run.Wait(), 0);
  // Names are shown in capitals whatever was typed, and the packed file is created that way too,
  // though the book on disk is in small letters.
  EXPECT_NE(run.Screen().find("BOOK.TXT -> OUT.PKD "), std::string::npos) << run.Screen();
  EXPECT_TRUE(dir.Exists("OUT.PKD"));
  EXPECT_TRUE(run.TerminalInCookedMode());
}

struct EndCase {
  std::vector<std::string> args;
  int exit_code;
  std::string output;
};

TEST(ExitChainTest, StepsRunLastInstalledFirstAtEveryEnd) {
  const std::string steps(kStepsRan);
  // The steps must run once at each kind of end, including a plain return from main, which calls
  // nothing in the platform layer to end the program.
  const std::vector<EndCase> cases = {
      {{"end", "return", "3"}, 3, "steps in place\r\nend of main\r\n" + steps},
      {{"end", "exit", "0"}, 0, "steps in place\r\n" + steps},
      {{"end", "exit", "7"}, 7, "steps in place\r\n" + steps},
      {{"end", "abnormal", "100"}, 100, "steps in place\r\n\r\nRuntime error 100\r\n" + steps},
      // Ctrl-C noticed at the next file operation
      {{"end", "file"}, 255, "steps in place\r\n" + steps},
      // SIGTERM: the steps run, then the signal ends the process
      {{"end", "term"}, 128 + 15, "steps in place\r\n" + steps},
  };
  ScratchDir dir;
  for (const bool buffered : {false, true}) {
    // A copy again, so that the added argument does not reach the table.
    for (EndCase c : cases) {
      SCOPED_TRACE(c.args[1] + (buffered ? " buffered" : ""));
      if (buffered) c.args.push_back("buffered");
      const auto result = RunPiped(kProbe, c.args, dir.path(), "");
      EXPECT_EQ(result.exit_code, c.exit_code);
      EXPECT_EQ(result.output, c.output);
    }
  }
}

TEST(ConsoleOutputTest, LineClearIsSentOnlyToATerminal) {
  ScratchDir dir;
  // Six glyph codes come out as UTF-8 characters, while the ordinary x passes through as itself.
  const std::string glyphs = "\u2591\u2592\u2593\u25BA\u25C4\u00BBx";
  PtySession probe(kProbe, {"glyphs"}, dir.path());
  EXPECT_EQ(probe.Wait(), 0);
  // The clear sequence stands between the x and the bar. Through a pipe the same place must hold
  // nothing, or redirected output would carry escape bytes.
  EXPECT_EQ(probe.Screen(), glyphs + "\x1b[K|\r\n");
  EXPECT_EQ(RunPiped(kProbe, {"glyphs"}, dir.path(), "").output, glyphs + "|\r\n");
}

// --- Signals while the output is a full pipe -----------------------------------

TEST(BlockedOutputTest, SignalsEndAProgramWhoseOutputNobodyReadsThroughTheSteps) {
  struct SignalCase {
    int number;
    int exit_code;
    const char* mode;
  };
  const SignalCase cases[] = {
      {SIGTERM, 128 + SIGTERM, ""}, {SIGHUP, 128 + SIGHUP, ""}, {SIGINT, 255, ""},
      {SIGTERM, 128 + SIGTERM, "buffered"}, {SIGINT, 255, "buffered"},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + c.mode);
    ScratchDir dir;
    // 100000 KB is far more than a pipe holds, so the probe is sure to block in a write long
    // before it finishes.
    testing_support::UnreadOutputRun run(kProbe, {"flood", "100000", c.mode}, dir.path());
    // The signal must find the program stuck in that write; sent earlier, it would test only the
    // easy case.
    ASSERT_TRUE(run.WaitUntilFull());
    run.Signal(c.number);
    EXPECT_EQ(run.Wait(5s), c.exit_code);
    // With the pipe full the step's text could not be seen, so the proof that it ran is a file.
    EXPECT_TRUE(dir.Exists("steps-ran"));
  }
}

TEST(BlockedOutputTest, AClosedOutputEndsNothing) {
  for (const char* mode : {"", "buffered"}) {
    ScratchDir dir;
    testing_support::UnreadOutputRun run(kProbe, {"flood", "1000", mode}, dir.path());
    run.CloseOutput();
    // Writing to a pipe without a reader raises SIGPIPE, which kills a process by default. Exit
    // code 0 shows the flood ran on to its normal return.
    EXPECT_EQ(run.Wait(), 0) << mode;
    EXPECT_TRUE(dir.Exists("steps-ran")) << mode;
  }
}

// --- Buffered output -------------------------------------------------------------

TEST(BufferedOutputTest, ProgressStillMovesAtATerminal) {
  // Far less than a buffer's worth, and never a read: only the flush after
  // each 100 ms brings it to the screen while the program runs.
  ScratchDir dir;
  // Five bytes every 20 ms come to about 25 bytes in each 100 ms.
  PtySession probe(kProbe, {"ticks", "buffered"}, dir.path());
  EXPECT_TRUE(probe.WaitFor("tick tick tick "));
}

TEST(BufferedOutputTest, ABufferedFloodArrivesWholeAndInOrder) {
  ScratchDir dir;
  const auto plain = RunPiped(kProbe, {"flood", "300"}, dir.path(), "");
  const auto buffered = RunPiped(kProbe, {"flood", "300", "buffered"}, dir.path(), "");
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(buffered.exit_code, 0);
  // 300 * 16 lines of 64 bytes make 307200 bytes, and "end of main" with its line end adds 13. The
  // plain run is proved whole first, so equality then proves the buffered one.
  EXPECT_EQ(plain.output.size(), 300u * 1024 + 13);
  // Compared inside EXPECT_TRUE so that a failure does not print both 300 KB texts.
  EXPECT_TRUE(plain.output == buffered.output);
}

// --- Closed standard descriptors, through the real programs ------------------

struct ClosedCase {
  const char* name;
  testing_support::Streams closed;
};

// The flags stand for input, output and error, in that order. POSIX gives a newly opened file the
// lowest free descriptor, so with output or error closed a book could take number 1 or 2 and
// receive the console text.
const ClosedCase kClosedCases[] = {
    {"output", {false, true, false, ""}},
    {"error", {false, false, true, ""}},
    {"output and error", {false, true, true, ""}},
    {"all three", {true, true, true, ""}},
};

TEST(ClosedDescriptorsTest, CorvaneWritesNoConsoleBytesIntoTheBookOrThePackedBook) {
  ScratchDir dir;
  const std::string book = TextBook();
  dir.Write("book.txt", book);
  // An unusual mode, so that a book replaced by a new file would show up in the mode check below.
  ASSERT_EQ(chmod(dir.File("book.txt").c_str(), 0640), 0);
  // A run with all streams open gives the packed book that the other runs must match.
  ASSERT_EQ(RunPiped(kCorvane, {"book.txt", "ref.pkd"}, dir.path(), "").exit_code, 0);
  const std::string packed = dir.Read("REF.PKD");
  // An empty reference would let an empty result pass in the loop.
  ASSERT_FALSE(packed.empty());
  for (const ClosedCase& c : kClosedCases) {
    SCOPED_TRACE(c.name);
    const auto run =
        RunPiped(kCorvane, {"book.txt", "out.pkd"}, dir.path(), "", 20s, c.closed);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(dir.Read("book.txt"), book);
    EXPECT_EQ(Mode(dir.File("book.txt")), 0640u);
    EXPECT_EQ(dir.Read("OUT.PKD"), packed);
    // Removed so that each round has to create its own file; a leftover could hide a run that
    // wrote nothing. The assertion also proves that the file was there.
    ASSERT_EQ(unlink(dir.File("OUT.PKD").c_str()), 0);
  }
}

TEST(ClosedDescriptorsTest, VarnWritesNoConsoleBytesIntoTheSettingsOrTheIndex) {
  ScratchDir dir;
  const std::string settings = "13 10\r\n";
  const std::string book = ":first\r\n!apple pear!\r\n:second\r\n!pear!\r\n";
  dir.Write("VRN.SET", settings);
  dir.Write("REF.VBK", book);
  // The W answers Varn's A/W question, so this run needs its input open.
  ASSERT_EQ(RunPiped(kVarn, {"REF.VBK"}, dir.path(), "W\n").exit_code, 0);
  const std::string index = dir.Read("REF.VRN");
  ASSERT_FALSE(index.empty());
  for (const ClosedCase& c : kClosedCases) {
    SCOPED_TRACE(c.name);
    // Written anew each round under another name than the reference. The same text must give the
    // same index, whatever the book is called.
    dir.Write("BOOK.VBK", book);
    const auto run = RunPiped(kVarn, {"BOOK.VBK"}, dir.path(), "W\n", 20s, c.closed);
    EXPECT_EQ(dir.Read("VRN.SET"), settings);
    EXPECT_EQ(dir.Read("BOOK.VBK"), book);
    // True only for "all three"; in the other cases the W still reaches the program.
    if (c.closed.close_input) {
      // No answer to the question: the run ends and changes nothing.
      EXPECT_EQ(run.exit_code, 255);
      EXPECT_FALSE(dir.Exists("BOOK.VRN"));
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.output;
      EXPECT_EQ(dir.Read("BOOK.VRN"), index);
    }
    (void)unlink(dir.File("BOOK.VRN").c_str());
  }
}

// --- Input that is not text --------------------------------------------------

TEST(ZeroInputTest, EveryPromptEndsOnAStandardInputOfZeros) {
  struct ZeroCase {
    std::string program;
    std::vector<std::string> args;
    int exit_code;
  };
  ScratchDir dir;
  dir.Write("book.txt", TextBook());
  dir.Write("BOOK.VBK", ":t\r\n!k!\r\n");
  const ZeroCase cases[] = {
      {kProbe, {"line-key"}, 255},
      {kCorvane, {}, 2},                          // an empty name
      {kCorvane, {"book.txt", "book.txt"}, 2},   // names must differ, then an empty one
      {kVarn, {}, 255},                           // no name typed
      {kVarn, {"BOOK.VBK"}, 255},                 // no answer to the question
  };
  testing_support::Streams zeros;
  // This device never ends and never gives a line end, so a prompt that waited for either would
  // read until the time limit.
  zeros.input_file = "/dev/zero";
  for (const ZeroCase& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(RunPiped(c.program, c.args, dir.path(), "", 20s, zeros).exit_code, c.exit_code);
  }
  // Unanswered questions must leave the book untouched.
  EXPECT_EQ(dir.Read("BOOK.VBK"), ":t\r\n!k!\r\n");
}

TEST(HarnessTest, ProgramThatDoesNotEndInTimeIsKilled) {
  ScratchDir dir;
  // One key is asked for and none is ever typed, so the probe cannot end by itself.
  PtySession probe(kProbe, {"keys", "1"}, dir.path());
  EXPECT_FALSE(probe.WaitFor("never shown", std::chrono::milliseconds(200)));
  // An exit status lies between 0 and 255, so -1 cannot be mistaken for one.
  EXPECT_EQ(probe.Wait(std::chrono::milliseconds(300)), -1);

  const auto piped = RunPiped(kProbe, {"line"}, dir.path(), "no line end",
                              std::chrono::milliseconds(5000));
  // The text has no line end, so the probe can finish its line only because the input closes;
  // otherwise it would still be waiting at the limit.
  EXPECT_EQ(piped.exit_code, 0);  // the input closed after the feed

  // 127 is the code shells use for a command that was not found, so a wrong path shows as its own
  // failure.
  EXPECT_EQ(RunPiped(dir.File("missing-program"), {}, dir.path(), "").exit_code, 127);
}

}  // namespace
