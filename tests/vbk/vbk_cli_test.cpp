// vbk_cli_test.cpp - vbk's command line: help, version and usage errors.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_run.h"
#include "tests/vbk/vbk_run.h"

namespace vbk_test {
namespace {

using testing_support::ScratchDir;

// Runs vbk with command lines that should print help, be refused, or work with no standard streams
// at all. Exit status 0 stands for success and 2 for a command line that makes no sense, which
// other tests keep apart from 1 for a book that fails. The last two tests also look at the scratch
// folder afterwards, since a refused run must not create files and a run with closed streams must
// not spoil its book.
TEST(VbkCommandLine, HelpAndVersion) {
  ScratchDir dir;
  const Outcome help = Vbk({"--help"}, dir.path());
  EXPECT_EQ(help.exit_code, 0);
  for (const char* command : {"pack", "unpack", "check", "index", "lint", "help"}) {
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  }
  const Outcome version = Vbk({"--version"}, dir.path());
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "vbk 0.26.0\n");  // the project's version, as the package has it

  for (const char* command : {"pack", "unpack", "check", "index", "lint"}) {
    const Outcome help_command = Vbk({"help", command}, dir.path());
    const Outcome command_help = Vbk({command, "--help"}, dir.path());
    EXPECT_EQ(help_command.exit_code, 0);
    EXPECT_EQ(command_help.exit_code, 0);
    EXPECT_EQ(help_command.out, command_help.out) << command;
    // Two equally empty outputs would pass the comparison above, so the text itself is checked
    // too.
    EXPECT_NE(help_command.out.find("Usage:"), std::string::npos);
  }
}

// A wrong command line gives 2, a message on standard error, and touches
// nothing.
TEST(VbkCommandLine, WrongCommandLines) {
  ScratchDir dir;
  // Both books exist, so a refused pack of them is due to the command line and not to a missing
  // file.
  dir.Write("a.vbk", "a");
  dir.Write("b.vbk", "b");
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"frobnicate"},
      {"help", "frobnicate"},
      {"pack"},
      {"pack", "a.vbk", "b.vbk", "-o", "x.pkd"},
      {"pack", "a.vbk", "-o", "x.pkd", "-d", "."},
      {"pack", "a.vbk", "-j", "0"},
      {"pack", "a.vbk", "--no-such-option"},
      {"unpack", "a.pkd", "b.pkd", "-o", "x.vbk"},
      {"check"},
      {"check", "a", "b", "c"},
      {"index", "a.vbk"},
      {"index", "--append", "--new", "a.vbk"},
      {"lint", "--no-such-rule", "a.vbk"},
  };
  for (const auto& args : wrong) {
    const Outcome run = Vbk(args, dir.path());
    std::string line;
    for (const std::string& arg : args) line += arg + " ";
    EXPECT_EQ(run.exit_code, 2) << line;
    // rfind with position 0 can match only at the start, so this tests for the prefix "vbk: ".
    EXPECT_EQ(run.err.rfind("vbk: ", 0), 0u) << line << run.err;
    EXPECT_EQ(run.out, "") << line;
  }
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"a.vbk", "b.vbk"}));
}

// Closed standard descriptors are never taken by a file the run opens.
TEST(VbkCommandLine, ClosedStandardStreams) {
  ScratchDir dir;
  dir.Write("a.vbk", "a");
  // A newly opened file gets the lowest free descriptor, so with 0, 1 and 2 closed a book could
  // become standard output and receive messages. The exec makes the shell's exit status that of
  // vbk.
  const std::string shell = "exec " + std::string(VBK_PATH) + " pack a.vbk >&- 2>&- <&-";
  const Outcome run = Program("/bin/sh", {"-c", shell}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(dir.Read("a.vbk"), "a");
  EXPECT_EQ(Vbk({"check", "-q", "a.PKD", "a.vbk"}, dir.path()).exit_code, 0);
}

}  // namespace
}  // namespace vbk_test
