// error_report_test.cpp - the messages for failure codes.

#include "indexer/error_report.h"

#include <gtest/gtest.h>

namespace indexer {
namespace {

// Pins the text for failure codes: five have wording of their own, while the other three tried
// here, a negative one among them, get a general line that ends in the number itself.
TEST(VarnMessageTest, CodesAndTheirTexts) {
  struct Case {
    platform::Code code;
    const char* message;
  };
  const Case cases[] = {
      {2, "File could not be opened"},
      {11, "Line too long."},
      {100, "Error while reading disk"},
      {101, "Error while saving file"},
      {255, "Too many topics or keys"},
      {5, "Dos error code: 5"},
      {25, "Dos error code: 25"},
      {-3, "Dos error code: -3"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorMessage(c.code), c.message) << c.code;
}

}  // namespace
}  // namespace indexer
