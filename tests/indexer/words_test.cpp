// words_test.cpp - the word splitter.

#include "indexer/words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace indexer {
namespace {

// Every word NextWord gives from `start` on, up to the first empty one, and
// the position it leaves after the last word.
struct Split {
  std::vector<std::string> words;
  int end = 0;
};

Split SplitAll(std::string_view text, std::uint8_t start = 1) {
  Split split;
  std::uint8_t p = start;
  for (int guard = 0; guard < 300; ++guard) {
    std::string word = NextWord(text, p);
    if (word.empty()) break;
    split.words.push_back(std::move(word));
    split.end = p;
  }
  return split;
}

using Words = std::vector<std::string>;

TEST(NextWordTest, SplitsAtSeparatorsAndQuotes) {
  struct Case {
    std::string text;
    std::uint8_t start;
    Words words;
  };
  const Case cases[] = {
      {"apple pear plum", 1, {"apple", "pear", "plum"}},
      {"!apple pear!", 2, {"apple", "pear"}},
      {"!a/b+c!", 2, {"a", "b", "c"}},
      {"x*y<z=w>v?u[t]s!r", 1, {"x", "y", "z", "w", "v", "u", "t", "s", "r"}},
      {"!a-b,c!", 2, {"a-b,c"}},
      {"!'apple pie' tart!", 2, {"apple pie", "tart"}},
      {"!'apple pie!", 2, {"apple pie!"}},
      {"\"a 'b' `c`\" d", 1, {"a 'b' `c`", "d"}},
      {"`x!y` z", 1, {"x!y", "z"}},
      {"!'' apple!", 2, {}},
      {"a \"\" b", 1, {"a"}},
      {"  ! [] ", 1, {}},
      {"", 1, {}},
      {"Chapter One", 1, {"Chapter", "One"}},
      {":'Chapter One' intro", 2, {"Chapter One", "intro"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitAll(c.text, c.start).words, c.words) << "text «" << c.text << "»";
  }
}

TEST(NextWordTest, MovesPastTrailingSpacesButNotOntoTheLastCharacter) {
  std::uint8_t p = 1;
  EXPECT_EQ(NextWord("ab   c", p), "ab");
  EXPECT_EQ(p, 6);  // on the "c"
  p = 1;
  EXPECT_EQ(NextWord("ab   ", p), "ab");
  EXPECT_EQ(p, 5);  // stops short of the last character, a space
  EXPECT_EQ(NextWord("ab   ", p), "");
}

TEST(NextWordTest, NeverWrapsInsideALongText) {
  // A word that runs to the end of a 255-character text: the position would
  // pass 255, becomes 0, and the next call gives the empty word.
  const std::string letters(254, 'x');
  std::uint8_t p = 2;
  EXPECT_EQ(NextWord(":" + letters, p), letters);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(NextWord(":" + letters, p), "");

  p = 1;
  EXPECT_EQ(NextWord(" " + letters, p), letters);
  EXPECT_EQ(p, 0);

  // A quoted word closed by the last character.
  p = 1;
  EXPECT_EQ(NextWord("'" + std::string(253, 'q') + "'", p), std::string(253, 'q'));
  EXPECT_EQ(p, 0);

  // Separators up to the end of a full text.
  const std::string separators(255, '!');
  p = 1;
  EXPECT_EQ(NextWord(separators, p), "");

  // Words near the end of a full text are all found, in order, once.
  std::string text(250, ' ');
  text += "ab cd";
  EXPECT_EQ(SplitAll(text).words, (Words{"ab", "cd"}));
}

}  // namespace
}  // namespace indexer
