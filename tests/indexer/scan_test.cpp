// scan_test.cpp - label and keyword lines, word cuts and the entry pool.

#include "indexer/scan.h"

#include <gtest/gtest.h>

#include <string>

#include "indexsupport/book_reader.h"
#include "tests/indexer/console_capture.h"

namespace indexer {
namespace {

using indexsupport::IndexNode;

// The list may hand out a node from the middle of a level, so the walk goes back along Prior to
// the head. Null, the empty level, comes back as null.
const IndexNode* FirstOfLevel(const IndexNode* node) {
  while (node != nullptr && node->Prior != nullptr) node = node->Prior;
  return node;
}

// The list as "keyword: topic, topic; keyword: ..." with every entry the
// links hold, in order.
std::string Render(indexsupport::KeywordList& list) {
  // A scan can leave the list standing among a keyword's topics; the walk below must start among
  // the keywords.
  indexsupport::GoToTopLevel(list);
  std::string text;
  for (const IndexNode* k = FirstOfLevel(indexsupport::CurrentNode(list)); k; k = k->Next) {
    if (!text.empty()) text += "; ";
    text += k->Name + ":";
    // The blank belongs to the first topic, not to the keyword. A keyword with no topic therefore
    // ends in ":", while one under the empty topic gives ": " with nothing after it.
    const char* comma = " ";
    for (const IndexNode* t = FirstOfLevel(k->Sub); t; t = t->Next) {
      text += comma + t->Name;
      comma = ", ";
    }
  }
  return text;
}

// The state lives in the fixture, so that after a scan the tests can still read the error code,
// the current topic and the free entries.
class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override { indexsupport::ReaderInit(state_.Reader); }

  // Scans `lines` (each ended by CR LF) as a fresh book.
  std::string Scan(std::initializer_list<std::string> lines, std::string topic = "") {
    std::string book;
    for (const std::string& line : lines) book += line + "\r\n";
    return ScanBytes(book, std::move(topic));
  }

  // The topic is set after the reset and before the scan, standing for what an earlier book left
  // behind. ErrorCode is cleared first because ReaderOpen and the scan report through it, and
  // BookPosition goes back to the start since the state serves one book after another.
  std::string ScanBytes(const std::string& book, std::string topic = "") {
    dir_.Write("BOOK.VBK", book);
    ResetIndexState(state_);
    state_.CurrentTopic = std::move(topic);
    state_.ErrorCode = 0;
    indexsupport::ReaderOpen(state_.Reader, dir_.File("BOOK.VBK"), indexsupport::OpenKind::kExisting,
                             state_.ErrorCode);
    state_.BookPosition = 0;
    ScanBook(state_);
    return Render(state_.Keywords);
  }

  VarnState state_;
  testing_support::ScratchDir dir_;
};

TEST_F(ScanTest, MarkUpRules) {
  indexer_test::ConsoleCapture console;
  struct Case {
    std::initializer_list<std::string> lines;
    const char* list;
  };
  // Together these fix the rules. A label is one word unless quoted; a keyword line needs "!" as
  // its first byte and another at its end, with blanks allowed after it. Blank, "/" and "+" part
  // words, "-" and "," do not. Upper and lower case count as equal, both in matching and in order,
  // and the first spelling is kept. An empty quoted word ends the line's keywords, and repeats of
  // a topic are kept.
  const Case cases[] = {
      {{":Fruit", "!apple pear!", ":colours", "!Apple!"}, "apple: colours, Fruit; pear: Fruit"},
      {{":t", "!a a!", "!a!"}, "a: t, t, t"},
      {{":Chapter One", "!k!"}, "k: Chapter"},
      {{":'Chapter One' intro", "!k!"}, "k: Chapter One"},
      {{":", "!k!"}, "k: "},
      {{":'' x", "!k!"}, "k: "},
      {{":!apple!"}, ""},
      {{":t", "!apple!   "}, "apple: t"},
      {{":t", "  !apple!", "!apple", "apple!", "text"}, ""},
      {{":t", "!", "!!", "! !"}, ""},
      {{":t", "!a/b+c!"}, "a: t; b: t; c: t"},
      {{":t", "!a-b,c!"}, "a-b,c: t"},
      {{":t", "!'apple pie' tart!"}, "apple pie: t; tart: t"},
      {{":t", "!'apple pie!"}, "apple pie!: t"},
      {{":t", "!'' apple!"}, ""},
      {{":t", "!x!", ":u", "!'x'!"}, "x: t, u"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Scan(c.lines), c.list) << *c.lines.begin();
    EXPECT_EQ(state_.ErrorCode, 0);
  }
  EXPECT_EQ(ScanBytes(""), "");
}

// The two words, of 40 and 34 letters, are equal after the cut, so they meet in one keyword that
// gets the topic twice. The second book has a label line of 255 bytes, the longest that still
// passes as a line.
TEST_F(ScanTest, NamesAreCutTo31Characters) {
  indexer_test::ConsoleCapture console;
  const std::string k31(31, 'k');
  const std::string t31(31, 't');
  EXPECT_EQ(Scan({":" + t31 + "tail", "!" + k31 + "AAAAAAAAA " + k31 + "BBB!"}),
            k31 + ": " + t31 + ", " + t31);
  // A label of 254 letters filling a whole line.
  EXPECT_EQ(Scan({":" + std::string(254, 'z'), "!k!"}), "k: " + std::string(31, 'z'));
}

TEST_F(ScanTest, TopicCarriesOverFromTheBookBefore) {
  indexer_test::ConsoleCapture console;
  EXPECT_EQ(Scan({"!early!", ":later", "!k!"}, "last of the book before"),
            "early: last of the book before; k: later");
  // Left in place after the scan, ready for the next book.
  EXPECT_EQ(state_.CurrentTopic, "later");
}

// Each notice ends in CR alone, so the next is written over it; the line feed comes only when the
// scan ends. Plain text lines show nothing.
TEST_F(ScanTest, ProgressLinesOverwriteOneAnother) {
  indexer_test::ConsoleCapture console;
  Scan({":intro", "text", "!apple pear!"});
  EXPECT_EQ(console.Screen(),
            ">Page: intro\r>Topic:intro  Word: apple\r>Topic:intro  Word: pear\r\r\n");
}

TEST_F(ScanTest, LineTooLongEndsTheScanWithItsMessage) {
  indexer_test::ConsoleCapture console("\n");
  // The line of 256 bytes is one too many. The keyword after it never appears on the screen, which
  // shows that reading stopped there.
  Scan({":t", "!a!", std::string(256, 'x'), "!b!"});
  EXPECT_EQ(state_.ErrorCode, indexsupport::kLineTooLong);
  EXPECT_EQ(console.Screen(),
            ">Page: t\r>Topic:t  Word: a\r"
            "\xC2\xBB .. Line too long. .. Press <Enter> ..\r\n\r\n");
}

// Adding 1000 keeps every number at four digits, so the list's alphabetical order is also the
// order of the numbers. Forty words make a line of 242 bytes, short enough to be read whole.
std::string Keywords(int first, int count) {
  std::string line = "!";
  for (int i = first; i < first + count; ++i) line += "k" + std::to_string(1000 + i) + " ";
  return line + "!";
}

TEST_F(ScanTest, FullPoolDropsTheRestAndSaysSoOnce) {
  indexer_test::ConsoleCapture console("\n\n\n");
  // 543 keywords with a topic each take 1086 entries; the 544th takes the
  // last one and gets no topic. Lines hold 40 keywords each.
  std::string book = ":t\r\n";
  // Fifteen lines, k1000 to k1599, well past what the pool can hold.
  for (int first = 0; first < 600; first += 40) book += Keywords(first, 40) + "\r\n";
  const std::string list = ScanBytes(book);
  EXPECT_EQ(state_.ErrorCode, 0);
  EXPECT_EQ(state_.FreeEntries, 0);
  // k1542 is the 543rd keyword and the last with a topic. k1543 takes entry 1087, the last one
  // free, so it stands there bare.
  EXPECT_NE(list.find("k1542: t; k1543:"), std::string::npos);
  EXPECT_EQ(list.substr(list.size() - 8), "; k1543:");
  EXPECT_EQ(list.find("k1544"), std::string::npos);
  EXPECT_EQ(list.find("k1560"), std::string::npos);

  const std::string screen = console.Screen();
  const std::string message = "\xC2\xBB .. Too many topics or keys .. Press <Enter> ..\r\n\r\n";
  const std::size_t at = screen.find(message);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(screen.find(message, at + 1), std::string::npos);
  // The scan goes on to the end of the book after the message.
  EXPECT_EQ(screen.substr(screen.size() - 24), ">Topic:t  Word: k1560\r\r\n");
}

}  // namespace
}  // namespace indexer
