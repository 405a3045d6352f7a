// index_book_test.cpp - one book indexed in process: where the index goes,
// what comes back, and that nothing is shown or waited for.

#include "indexer/index_book.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tests/indexer/console_capture.h"
#include "tests/support/program_run.h"

namespace indexer {
namespace {

using testing_support::ScratchDir;

// Indexes small books in process and compares the resulting files byte for byte with an expected
// index. This book is the common input: its two topics share a keyword in different case, and
// BookIndex gives the index it must produce for a chosen line end. Each test calls IndexBook with
// a state that lives for the whole test, then checks the result fields and the files. The console
// is redirected to files meanwhile, so an empty screen shows that nothing was printed.
const std::string kBook = ":Fruit\r\n!apple pear!\r\n:colours\r\n!Apple!\r\n";

// The index of kBook with `le` after every line.
std::string BookIndex(const std::string& le) {
  auto lines = [&](std::initializer_list<const char*> list) {
    std::string text;
    for (const char* line : list) text += line + le;
    return text;
  };
  // "apple" and "Apple" become one entry under the spelling met first, with both topics below it.
  // Topics are ordered without regard to case, which puts "colours" before "Fruit".
  return lines({"", "!", "! --> INDEX BEGINS", "!", "", ":{..Index..}", "", "|** INDEX **",
                "|choose indice, or", "|press <BkSp> to return", "?\"apple\"?\"pear\"", "*", "",
                ":\"apple\"", "", "|\"apple\"", "|choose any label", "|press <BkSp> to return",
                "?\"colours\"?\"Fruit\"", "*", "", ":\"pear\"", "", "|\"pear\"",
                "|choose any label", "|press <BkSp> to return", "?\"Fruit\"", "*", "", "!",
                "! --> INDEX ENDS.", "!", ""});
}

class IndexBookTest : public ::testing::Test {
 protected:
  IndexResult Index(const std::string& book, const IndexOptions& options) {
    return IndexBook(*state_, dir_.File(book), options);
  }

  // Shared by all runs within a test, so later runs also show that nothing is left over from
  // earlier ones, failed ones included.
  std::unique_ptr<VarnState> state_ = std::make_unique<VarnState>();
  ScratchDir dir_;
  // Keys would come from here; the screen goes to a file.
  indexer_test::ConsoleCapture console_{"W\n\n\n"};
};

TEST_F(IndexBookTest, WhereTheIndexGoes) {
  dir_.Write("BOOK.VBK", kBook);
  IndexResult result = Index("BOOK.VBK", {});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output_name, dir_.File("BOOK.VRN"));
  EXPECT_EQ(dir_.Read("BOOK.VRN"), BookIndex("\r\n"));
  EXPECT_EQ(dir_.Read("BOOK.VBK"), kBook);

  IndexOptions named;
  named.index_name = dir_.File("other.idx");
  named.line_end = "\n";
  result = Index("BOOK.VBK", named);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(dir_.Read("other.idx"), BookIndex("\n"));

  IndexOptions append;
  // This run has to come last, because it adds the index to the book that the two runs above read.
  append.mode = OutputMode::kAppend;
  result = Index("BOOK.VBK", append);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output_name, dir_.File("BOOK.VBK"));
  EXPECT_EQ(dir_.Read("BOOK.VBK"), kBook + BookIndex("\r\n"));

  EXPECT_EQ(console_.Screen(), "");
}

TEST_F(IndexBookTest, SettingsOnlyWhenAsked) {
  // The book's own lines end in a bare LF, so the CR LF expected from the second run cannot have
  // been copied from it.
  dir_.Write("BOOK.VBK", ":Fruit\n!apple pear!\n:colours\n!Apple!\n");
  // Two character codes in decimal: 10 10 makes every index line end in LF LF.
  dir_.Write("VRN.SET", "10 10\r\n");
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  // The settings file is found through the current directory. Nothing between here and the change
  // back can leave the test early, so a failed check does not strand later tests in the scratch
  // directory.
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  IndexOptions options;
  options.settings = SettingsFile::kRead;
  const IndexResult read = IndexBook(*state_, "BOOK.VBK", options);
  const std::string with = dir_.Read("BOOK.VRN");
  options.settings = SettingsFile::kIgnore;
  options.index_name = "PLAIN.VRN";
  const IndexResult ignored = IndexBook(*state_, "BOOK.VBK", options);
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(with, BookIndex("\n\n"));
  EXPECT_EQ(ignored.status, 0);
  EXPECT_EQ(dir_.Read("PLAIN.VRN"), BookIndex("\r\n"));
  EXPECT_EQ(console_.Screen(), "");
}

TEST_F(IndexBookTest, FailuresComeBackWithoutAWord) {
  struct Case {
    const char* what;
    std::string bytes;  // none: the book is missing
    platform::Code status;
    std::int32_t failed_line;
  };
  const Case cases[] = {
      {"missing", "", platform::kFileNotFound, 0},
      {"line too long", ":t\r\n!k!\r\n" + std::string(256, 'x') + "\r\n", 11, 3},
      {"long first line", std::string(300, 'x'), 11, 1},
  };
  for (const Case& c : cases) {
    // A fresh directory per case, so an index file found below could only come from this run.
    ScratchDir dir;
    if (!c.bytes.empty()) dir.Write("BOOK.VBK", c.bytes);
    const IndexResult result = IndexBook(*state_, dir.File("BOOK.VBK"), {});
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.failed_line, c.failed_line) << c.what;
    EXPECT_EQ(result.output_name, "") << c.what;
    EXPECT_FALSE(dir.Exists("BOOK.VRN")) << c.what;
  }
  // The new index file may not be the book itself.
  dir_.Write("BOOK.VRN", kBook);
  // The default index name for BOOK.VRN is BOOK.VRN again, so the run is refused and the book
  // keeps its contents.
  EXPECT_EQ(Index("BOOK.VRN", {}).status, platform::kFileNotFound);
  EXPECT_EQ(dir_.Read("BOOK.VRN"), kBook);
  EXPECT_EQ(console_.Screen(), "");
}

TEST_F(IndexBookTest, EntriesRunningOutAreReported) {
  // 600 keywords with a topic each need 1200 entries: the pool has 1087.
  std::string book = ":t\r\n";
  for (int line = 0; line < 15; ++line) {
    book += "!";
    // Names run from k1000 to k1599. Forty of them with their blanks and the two marks take 242
    // bytes, which stays below the length at which a line fails.
    for (int k = 0; k < 40; ++k) book += "k" + std::to_string(1000 + line * 40 + k) + " ";
    book += "!\r\n";
  }
  dir_.Write("BOOK.VBK", book);
  const IndexResult result = Index("BOOK.VBK", {});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.entries_ran_out);
  // The first 543 keywords use 1086 entries with their topics. The last entry goes to the 544th,
  // k1543, which is therefore listed without room for its topic, and k1544 gets none.
  EXPECT_NE(dir_.Read("BOOK.VRN").find(":\"k1543\""), std::string::npos);
  EXPECT_EQ(dir_.Read("BOOK.VRN").find("k1544"), std::string::npos);

  dir_.Write("SMALL.VBK", kBook);
  // Same state as the run that used up the pool: both the entries and the flag must start afresh.
  EXPECT_FALSE(Index("SMALL.VBK", {}).entries_ran_out);
  EXPECT_EQ(console_.Screen(), "");
}

}  // namespace
}  // namespace indexer
