// driver_test.cpp - the command words, the upper-casing of names, and the
// driver's ends for lack of memory.
#include "packer/driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "packer/block_writer.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "tests/support/program_run.h"

namespace {

using Words = std::vector<std::string>;

TEST(CommandWordsTest, SplitsAtBlanksAndControlCharactersWithoutQuoting) {
  const std::string long_word(300, 'x');
  struct Case {
    std::vector<const char*> arguments;
    Words words;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{"book.txt"}, {"book.txt"}},
      {{"a", "b", "c"}, {"a", "b", "c"}},
      {{"two words", "\"quoted name\""}, {"two", "words", "\"quoted", "name\""}},
      {{"tab\there", "  ", "new\nline"}, {"tab", "here", "new", "line"}},
      {{"", "x"}, {"x"}},
      {{long_word.c_str()}, {long_word}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(packer::CommandWords(c.arguments), c.words);
  }
}

TEST(NameCaseTest, ChangesOnlyAsciiLetters) {
  std::string name = "sub/book-1.vbk\xe9z";
  platform::UpperCaseInPlace(name);
  EXPECT_EQ(name, "SUB/BOOK-1.VBK\xe9Z");
}

}  // namespace

namespace {

// A whole run of the driver in a child process, its console on standard
// error, with `budget` bytes of free memory.
void RunWithBudget(const std::string& folder, std::uint32_t budget) {
  if (chdir(folder.c_str()) != 0) std::_Exit(99);
  platform::SetConsoleDescriptors(0, 2);
  platform::SetMemoryBudget(budget);
  const char* const arguments[] = {"book.txt", "out.pkd"};
  packer::RunPacker(arguments);
}

TEST(DriverMemoryTest, RefusesToPackWithoutMemoryAndLeavesNothingBehind) {
  struct Case {
    std::uint32_t budget;
    const char* report;
  };
  const std::vector<Case> cases = {
      {packer::BufferSize - 1, "\r\nSorry, dos error \\(8\\): Insufficient memory\\.\r\n$"},
      {packer::BufferSize + 91451, "\r\nDOS error: 8\\. Program cancelled\\.\r\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    testing_support::ScratchDir dir;
    dir.Write("book.txt", std::string(10000, 'b'));
    EXPECT_EXIT(RunWithBudget(dir.path(), c.budget), ::testing::ExitedWithCode(8), c.report);
    // The unfinished packed book is gone with its temporary: the folder
    // holds the book alone.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"book.txt"});
  }
}

}  // namespace
