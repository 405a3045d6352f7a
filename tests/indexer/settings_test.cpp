// settings_test.cpp - terminator codes from the first line of VRN.SET.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "indexer/driver.h"
#include "indexsupport/book_reader.h"
#include "tests/indexer/console_capture.h"

namespace indexer {
namespace {

using Codes = std::array<int, 4>;

// Copies the codes out as int, so a mismatch prints as numbers and all four slots compare at once.
Codes TerminatorCodes(const VarnState& state) {
  Codes codes{};
  for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = state.Reader.Terminators[i].Code;
  return codes;
}

// Slots without a value take the first code: "13 10" gives 13, 10, 13, 13. Values are kept to one
// byte, so 269 becomes 13 and -1 becomes 255; a word that is no number counts as 0, and values
// after the fourth are ignored. The screen lists only the values read, not the slots filled from
// them.
TEST(SettingsTest, FirstLineValues) {
  struct Case {
    std::string line;
    Codes codes;
    const char* shown;
  };
  const Case cases[] = {
      {"13 10", {13, 10, 13, 13}, " .. #13 .. #10"},
      {"1 2 3 4", {1, 2, 3, 4}, " .. #1 .. #2 .. #3 .. #4"},
      {"#10", {10, 10, 10, 10}, " .. #10"},
      {"13,10", {0, 0, 0, 0}, " .. #0"},
      {"269", {13, 13, 13, 13}, " .. #13"},
      {"#$10D $a", {13, 10, 13, 13}, " .. #13 .. #10"},
      {"-1 +7 x", {255, 7, 0, 255}, " .. #255 .. #7 .. #0"},
      {"1 2 3 4 5 6", {1, 2, 3, 4}, " .. #1 .. #2 .. #3 .. #4"},
      {"   ", {0, 0, 0, 0}, " .. #0"},
      {"31  10!", {31, 10, 31, 31}, " .. #31 .. #10"},
      {"99999999999 $", {0, 0, 0, 0}, " .. #0 .. #0"},
  };
  for (const Case& c : cases) {
    indexer_test::ConsoleCapture console;
    // A fresh state for each line, so that no code from the case before can fill a slot.
    VarnState state;
    indexsupport::ReaderInit(state.Reader);
    ApplySettingsLine(state, c.line);
    EXPECT_EQ(TerminatorCodes(state), c.codes) << "«" << c.line << "»";
    EXPECT_EQ(console.Screen(), c.shown) << "«" << c.line << "»";
  }
}

}  // namespace
}  // namespace indexer
