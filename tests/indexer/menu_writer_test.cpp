// menu_writer_test.cpp - the names the index goes to and how names stand in
// its menus.

#include "indexer/menu_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace indexer {
namespace {

// The cut looks only past the last slash, so the dot in "DIR.X/BOOK" stays and the extension is
// added. In "A.B.VBK" everything from the first dot goes, leaving "A.VRN".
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
  // 253 letters and ".VRN" would make 257; the result is held to 255.
  EXPECT_EQ(IndexFileName(std::string(253, 'N')).size(), 255u);
}

// A leading quote mark counts as the name's own, and only a missing partner is added; a lone "'"
// already serves as both.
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
