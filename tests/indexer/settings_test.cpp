// settings_test.cpp - terminator codes from the first line of VRN.SET, and
// the names the index goes to.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "indexer/driver.h"
#include "indexer/menu_writer.h"
#include "indexsupport/book_reader.h"
#include "tests/indexer/console_capture.h"

namespace indexer {
namespace {

using Codes = std::array<int, 4>;

Codes TerminatorCodes() {
  Codes codes{};
  for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = indexsupport::Terminators[i].Code;
  return codes;
}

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
    indexsupport::ReaderInit();
    ApplySettingsLine(c.line);
    EXPECT_EQ(TerminatorCodes(), c.codes) << "«" << c.line << "»";
    EXPECT_EQ(console.Screen(), c.shown) << "«" << c.line << "»";
  }
}

TEST(IndexNameTest, CutBeforeTheFirstDotOfTheLastComponent) {
  struct Case {
    const char* book;
    const char* index;
  };
  const Case cases[] = {
      {"BOOK.VBK", "BOOK.VRN"},
      {"A.B.VBK", "A.VRN"},
      {"BOOK.VRN", "BOOK.VRN"},
      {"../BOOKS/GARDEN.VBK", "../BOOKS/GARDEN.VRN"},
      {"DIR.X/BOOK", "DIR.X/BOOK.VRN"},
      {"./.VBK", "./.VRN"},
  };
  for (const Case& c : cases) EXPECT_EQ(IndexFileName(c.book), c.index) << c.book;
  EXPECT_EQ(IndexFileName(std::string(250, 'N') + ".VBK").size(), 254u);
  EXPECT_EQ(IndexFileName(std::string(253, 'N')).size(), 255u);
}

TEST(QuoteNameTest, QuotesAddedOnlyWhereMissing) {
  struct Case {
    const char* name;
    const char* quoted;
  };
  const Case cases[] = {
      {"", ""},
      {"apple", "\"apple\""},
      {"light blue", "\"light blue\""},
      {"'tis", "'tis'"},
      {"'tis'", "'tis'"},
      {"`x", "`x`"},
      {"\"x\"", "\"x\""},
      {"'x\"", "'x\"'"},
      {"'", "'"},
      {"a'", "\"a'\""},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteName(c.name), c.quoted) << c.name;
}

}  // namespace
}  // namespace indexer
