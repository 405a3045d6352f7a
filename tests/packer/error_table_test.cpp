// error_table_test.cpp - the failure code texts.
#include "packer/error_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// The argument is a signed 16-bit number, so the cases run down to -32768, its lowest value. 14,
// 69 and 81 are single codes missing between neighbours that have texts. 257 has 1 as its low
// byte, and 1 does have a row, so a lookup that dropped the high byte would give a wrong text
// here.
TEST(ErrorMessageTest, GivesEachCodeItsTextAndUnknownErrorElsewhere) {
  const std::map<int, std::string> cases = {
      {2, "File not found"},
      {3, "Path not found"},
      {8, "Insufficient memory"},
      {29, "Write error"},
      {55, "Network device does not exit"},
      {101, "Disk write error"},
      {150, "Disk is write-protected"},
      {255, "Exe: User break"},
      {14, "Unknown error"},
      {69, "Unknown error"},
      {81, "Unknown error"},
      {0, "Unknown error"},
      {-1, "Unknown error"},
      {256, "Unknown error"},
      {257, "Unknown error"},  // never reduced to its low byte
      {-32768, "Unknown error"},
  };
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(packer::ErrorMessage(static_cast<std::int16_t>(code)), text) << code;
  }
}

// Rows are regrouped by text, so two codes that share a text end up in one set.
TEST(ErrorMessageTest, HasItsRowsInFourGroupsWithFourSharedTexts) {
  const auto rows = packer::ErrorRows();
  std::map<std::string, std::set<int>> codes_of_text;
  for (const packer::ErrorRow& row : rows) {
    codes_of_text[std::string(row.text())].insert(row.code);
    // The equality works in both directions: a code of 200 or more must carry the prefix, and a
    // lower code must not.
    EXPECT_EQ(row.text().starts_with("Exe: "), row.code >= 200) << row.code;
  }
  std::map<std::string, std::set<int>> shared;
  for (const auto& [text, codes] : codes_of_text) {
    if (codes.size() > 1) shared[text] = codes;
  }
  const std::map<std::string, std::set<int>> expected = {
      {"Network name not found", {53, 67}},
      {"Unknown command", {22, 153}},
      {"Disk seek error", {25, 156}},
      {"Printer out of paper", {28, 159}},
  };
  EXPECT_EQ(shared, expected);
  // Every code in 1..255 without a row falls in one of the known gaps.
  std::set<int> with_row;
  for (const packer::ErrorRow& row : rows) with_row.insert(row.code);
  // Both directions count: a missing row fails, and so does a row inside a gap. For example, 207
  // and 255 need rows, while 208 to 254 must have none.
  for (int code = 1; code <= 255; ++code) {
    const bool gap = code == 14 || (code >= 37 && code <= 49) || code == 69 ||
                     (code >= 73 && code <= 79) || code == 81 || (code >= 89 && code <= 99) ||
                     (code >= 107 && code <= 149) || (code >= 163 && code <= 199) ||
                     (code >= 208 && code <= 254);
    EXPECT_EQ(with_row.count(code) == 0, gap) << code;
  }
}

}  // namespace
