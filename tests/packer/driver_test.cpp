// driver_test.cpp - the command words and the upper-casing of names.
#include "packer/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

TEST(CommandWordsTest, SplitsAtBlanksAndControlCharactersWithoutQuoting) {
  const std::string long_word(100, 'x');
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
      {{long_word.c_str()}, {std::string(79, 'x')}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(packer::CommandWords(c.arguments), c.words);
  }
}

TEST(UpperCaseNameTest, ChangesOnlyAsciiLetters) {
  std::string name = "sub/book-1.vbk\xe9z";
  packer::UpperCaseName(name);
  EXPECT_EQ(name, "SUB/BOOK-1.VBK\xe9Z");
}

}  // namespace
