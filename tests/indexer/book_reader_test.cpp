// book_reader_test.cpp - fields, line ends and the window of the book reader.

#include "indexsupport/book_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace indexsupport {
namespace {

using testing_support::ScratchDir;
using Fields = std::vector<std::string>;

// Writes small books into a scratch directory and reads them back field by field through one
// reader, which is initialised before each test. The position links the calls: ReadField takes the
// offset to start from and leaves the offset of the next field, or 0 once the book is finished.
// ReadBook does the whole round of write, open and read, and leaves the last read status in
// status_ for the test to check. Tests that need a failing, interrupted or altered read call the
// reader directly.
class BookReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ReaderInit(reader_); }

  // Opens `bytes` as a book and reads it to the end (or the first failure).
  Fields ReadBook(const std::string& bytes) {
    dir_.Write("BOOK.VBK", bytes);
    platform::Code status = 0;
    ReaderOpen(reader_, dir_.File("BOOK.VBK"), OpenKind::kExisting, status);
    EXPECT_EQ(status, 0);
    return ReadRest(0);
  }

  // A field that comes with a failure is dropped, while the last good one is stored before the
  // position is tested, because position 0 arrives together with it. The guard ends the loop if
  // the position never gets back to 0.
  Fields ReadRest(std::int32_t position) {
    Fields fields;
    status_ = 0;
    for (int guard = 0; guard < 100000; ++guard) {
      std::string field;
      ReadField(reader_, field, position, status_);
      if (status_ != 0) break;
      fields.push_back(field);
      if (position == 0) break;
    }
    return fields;
  }

  BookReader reader_;
  ScratchDir dir_;
  platform::Code status_ = 0;
};

TEST_F(BookReaderTest, LineEndsInEitherOrder) {
  struct Case {
    std::string bytes;
    Fields fields;
  };
  // Two different line-end bytes in a row count as one end, the same byte twice as two. An end at
  // the very end of the book adds no further field, so "a\r\n\n" gives "a" and one empty line, yet
  // an empty book still gives one empty field.
  const Case cases[] = {
      {"", {""}},
      {"abc\r\n", {"abc"}},
      {"ab\r\ncd", {"ab", "cd"}},
      {"\r\n\r\n", {"", ""}},
      {"ab\n\rcd\n\r", {"ab", "cd"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\nb\r", {"a", "", "b"}},
      {"a\r\n\n", {"a", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadBook(c.bytes), c.fields) << testing::PrintToString(c.bytes);
    EXPECT_EQ(status_, 0);
  }
}

TEST_F(BookReaderTest, TerminatorCodesAreReadAtEveryCall) {
  reader_.Terminators[2].Code = 31;
  // Three different codes in a row, 1F CR LF, still make one line end, while 1F 1F makes two with
  // an empty field between. The literal is split before "c" because c is a hex digit and would be
  // taken into the \x1f escape.
  EXPECT_EQ(ReadBook("a\x1f\r\nb\x1f\x1f" "c"), (Fields{"a", "b", "", "c"}));

  dir_.Write("BOOK.VBK", "one;two\r\nthree");
  platform::Code status = 0;
  ReaderOpen(reader_, dir_.File("BOOK.VBK"), OpenKind::kExisting, status);
  std::int32_t position = 0;
  std::string field;
  ReadField(reader_, field, position, status);
  EXPECT_EQ(field, "one;two");
  // Changed without reopening the book. With all four codes set to ';' CR and LF become plain
  // text, so the second field runs across them, and position 4 is the offset just past the ';'.
  reader_.Terminators = {{{';'}, {';'}, {';'}, {';'}}};
  position = 0;
  ReadField(reader_, field, position, status);
  EXPECT_EQ(field, "one");
  EXPECT_EQ(position, 4);
  ReadField(reader_, field, position, status);
  EXPECT_EQ(field, "two\r\nthree");
  EXPECT_EQ(position, 0);
}

TEST_F(BookReaderTest, LinesOf255AndOf256Bytes) {
  const std::string full(255, 'x');
  EXPECT_EQ(ReadBook(full + "\r\nnext"), (Fields{full, "next"}));
  EXPECT_EQ(ReadBook(full), (Fields{full}));

  dir_.Write("LONG.VBK", std::string(256, 'y') + "\r\nnext\r\n");
  platform::Code status = 0;
  ReaderOpen(reader_, dir_.File("LONG.VBK"), OpenKind::kExisting, status);
  std::int32_t position = 0;
  std::string field;
  ReadField(reader_, field, position, status);
  EXPECT_EQ(status, kLineTooLong);
  // The first 255 bytes are still handed over, and 258 is 256 + 2, so a caller could go on with
  // "next".
  EXPECT_EQ(field, std::string(255, 'y'));
  EXPECT_EQ(position, 258);  // past the whole line and its line end
}

TEST_F(BookReaderTest, LineAcrossTheWindowEdgeIsReadWhole) {
  // Lines of 99 bytes and CR LF: one of them straddles offset 16384.
  std::string book;
  Fields lines;
  for (int i = 0; book.size() < 3 * kWindowSize; ++i) {
    std::string line = std::to_string(i) + std::string(99 - std::to_string(i).size(), '.');
    lines.push_back(line);
    book += line + "\r\n";
  }
  EXPECT_EQ(ReadBook(book), lines);
  EXPECT_EQ(status_, 0);
}

TEST_F(BookReaderTest, LineEndSplitByTheWindowEdge) {
  // CR is the window's last byte, LF the first byte after it: the LF ends an
  // empty line of its own.
  std::string book;
  Fields expected;
  for (int i = 0; i < 163; ++i) {
    book += std::string(99, 'x') + "\n";
    expected.push_back(std::string(99, 'x'));
  }
  // The 163 lines fill 16300 bytes and 83 more bring the book to 16383, which puts the CR at
  // offset 16383 and the LF at 16384.
  book += std::string(kWindowSize - 1 - book.size(), 'z');
  expected.push_back(std::string(83, 'z'));
  book += "\r\ntail";
  expected.insert(expected.end(), {"", "tail"});
  // The numbers 163 and 83 fit just one window size; this stops the test if that size changes.
  ASSERT_EQ(book[kWindowSize - 1], '\r');
  EXPECT_EQ(ReadBook(book), expected);
}

TEST_F(BookReaderTest, OpenAndRefillFailures) {
  platform::Code status = 0;
  ReaderOpen(reader_, dir_.File("MISSING.VBK"), OpenKind::kExisting, status);
  EXPECT_EQ(status, platform::kFileNotFound);
  EXPECT_EQ(BookSize(reader_), 0);

  dir_.Write("LOCKED.VBK", "text\r\n");
  ASSERT_EQ(chmod(dir_.File("LOCKED.VBK").c_str(), 0444), 0);
  ReaderOpen(reader_, dir_.File("LOCKED.VBK"), OpenKind::kExisting, status);
  // The file can be read but not written, so even opening an existing book needs write permission.
  EXPECT_EQ(status, platform::kAccessDenied);

  dir_.Write("BOOK.VBK", "abc\r\n");
  ReaderOpen(reader_, dir_.File("BOOK.VBK"), OpenKind::kExisting, status);
  // Status still held the refusal from the open before, so a successful open has to set it back to
  // 0.
  ASSERT_EQ(status, 0);
  EXPECT_EQ(BookSize(reader_), 5);
  std::int32_t position = 9;
  std::string field = "kept";
  ReadField(reader_, field, position, status);
  EXPECT_EQ(status, kPositionPastEnd);
  // A start past the end leaves both the field and the position as the caller had them.
  EXPECT_EQ(field, "kept");
  EXPECT_EQ(position, 9);
}

TEST_F(BookReaderTest, ReopensAfterACloseByItsPathOrElseByName) {
  // Lines of 99 bytes and CR LF over three windows.
  std::string book;
  Fields lines;
  for (int i = 0; book.size() < 3 * kWindowSize; ++i) {
    lines.push_back(std::to_string(i) + std::string(99 - std::to_string(i).size(), '.'));
    book += lines.back() + "\r\n";
  }
  dir_.Write("BOOK.VBK", book);
  platform::Code status = 0;
  ReaderOpen(reader_, dir_.File("book.vbk"), OpenKind::kExisting, status);  // found case-blind
  ASSERT_EQ(status, 0);
  Fields fields;
  std::int32_t position = 0;
  std::string field;
  // The book has 487 lines of 101 bytes, so steps 200 and 400 come at offsets 20200 and 40400 and
  // both closes fall in the middle of the read.
  for (int step = 0; status == 0; ++step) {
    if (step == 200) ReaderClose(reader_);  // reopened by the path it resolved to
    if (step == 400) {
      // Renamed to another spelling: the old path fails, the name finds it.
      ReaderClose(reader_);
      ASSERT_EQ(rename(dir_.File("BOOK.VBK").c_str(), dir_.File("Book.Vbk").c_str()), 0);
    }
    ReadField(reader_, field, position, status);
    if (status == 0) fields.push_back(field);
    if (position == 0) break;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fields, lines);
}

TEST_F(BookReaderTest, FileCutShortWhileReadEnds) {
  std::string book;
  for (int i = 0; i < 300; ++i) book += std::string(98, 'a') + "\r\n";
  dir_.Write("BOOK.VBK", book);
  platform::Code status = 0;
  ReaderOpen(reader_, dir_.File("BOOK.VBK"), OpenKind::kExisting, status);
  std::int32_t position = 0;
  std::string field;
  ReadField(reader_, field, position, status);
  ASSERT_EQ(position, 100);
  dir_.Write("BOOK.VBK", book.substr(0, 20000));  // shorter than the size at open
  // The size noted at open was 30000. After the line that ends at 20000 the reader therefore goes
  // on, finds no bytes and gives an empty field with position 0 instead of a failure.
  const Fields rest = ReadRest(position);
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(rest.size(), 200u);  // 199 lines, then the empty end
  EXPECT_EQ(rest.back(), "");
}

TEST_F(BookReaderTest, CreateEmptiesAnExistingFile) {
  dir_.Write("INDEX.VRN", "old contents");
  platform::Code status = 0;
  ReaderOpen(reader_, dir_.File("INDEX.VRN"), OpenKind::kCreate, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(BookSize(reader_), 0);
  EXPECT_EQ(dir_.Read("INDEX.VRN"), "");
}

}  // namespace
}  // namespace indexsupport
