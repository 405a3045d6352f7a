// console_test.cpp - text out and keys and lines in, on pipes.
#include "platform/console.h"

#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace platform {
namespace {

// The console on two pipes: the test feeds the input and reads the output.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(input_), 0);
    ASSERT_EQ(pipe(output_), 0);
    fcntl(output_[0], F_SETFL, O_NONBLOCK);
    SetConsoleDescriptors(input_[0], output_[1]);
  }
  void TearDown() override {
    SetOutputBuffering(false);
    SetConsoleDescriptors(0, 1);
    SetBreakChecking(true);
    for (int fd : {input_[0], input_[1], output_[0], output_[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  // Feeds `bytes` and, unless `more` is set, ends the input.
  void Feed(std::string_view bytes, bool more = false) {
    ASSERT_EQ(write(input_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (!more) {
      close(input_[1]);
      input_[1] = -1;
    }
  }
  std::string Output() {
    std::string text;
    char chunk[256];
    ssize_t got = 0;
    while ((got = read(output_[0], chunk, sizeof chunk)) > 0) {
      text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
  }

  int input_[2] = {-1, -1};
  int output_[2] = {-1, -1};
};

// The end of input at a key read ends the program; the process tests show it.

TEST_F(ConsoleTest, ScriptedNameThenKeysComeInOrderOneLineEach) {
  SetBreakChecking(false);
  Feed("name\nyes\n\n\r\n\x03\nW");
  EXPECT_EQ(ReadLine(79), "name");
  EXPECT_EQ(ReadKey(), 'y');  // the rest of the line is dropped
  EXPECT_EQ(ReadKey(), kKeyEnter);
  EXPECT_EQ(ReadKey(), kKeyEnter);
  EXPECT_EQ(ReadKey(), kKeyCtrlC);
  EXPECT_EQ(ReadKey(), 'W');  // a last line without its line end
  EXPECT_EQ(ReadLine(79), "");
}

TEST_F(ConsoleTest, LinesFromAPipe) {
  Feed("crlf\r\ninner\rcr\n\nabcdefgh\nlast");
  EXPECT_EQ(ReadLine(79), "crlf");
  EXPECT_EQ(ReadLine(79), "inner\rcr");
  EXPECT_EQ(ReadLine(79), "");
  EXPECT_EQ(ReadLine(3), "abc");  // the rest of the line is dropped
  EXPECT_EQ(ReadLine(79), "last");
  EXPECT_EQ(ReadLine(79), "");
  EXPECT_EQ(ReadLine(79), "");
}

TEST_F(ConsoleTest, APipedLineEndsAfter4096Bytes) {
  Feed(std::string(5000, 'a') + "\r\nz\n");
  EXPECT_EQ(ReadLine(10000), std::string(4096, 'a'));
  EXPECT_EQ(ReadLine(10000), std::string(904, 'a'));
  EXPECT_EQ(ReadLine(10000), "z");
}

TEST_F(ConsoleTest, ANulByteEndsTheInput) {
  Feed(std::string("ab\0cd\nef\n", 10));
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadLine(79), "ab");
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(ReadLine(79), "");
}

TEST_F(ConsoleTest, KeyWaitingLooksWithoutTaking) {
  EXPECT_FALSE(KeyWaiting());  // nothing written yet: no wait either
  Feed("k\n", true);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKey(), 'k');
  EXPECT_FALSE(KeyWaiting());  // the key's whole line was taken
  Feed("line\n");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadLine(79), "line");  // the byte looked at is part of the line
  EXPECT_FALSE(KeyWaiting());       // end of input
  EXPECT_FALSE(IsInteractive());
}

TEST_F(ConsoleTest, BufferedTextIsWrittenBeforeEveryRead) {
  SetOutputBuffering(true);
  Feed("name\ny\n");
  std::string shown;
  for (const char* prompt : {"Name? ", "Key? "}) {
    for (const char* part : {"a", "b", "c"}) PutText(part);
    PutText(prompt);
    const std::string expected = shown + "abc" + prompt;
    if (std::string_view(prompt) == "Key? ") {
      EXPECT_EQ(ReadKey(), 'y');
    } else {
      EXPECT_EQ(ReadLine(79), "name");
    }
    shown += Output();
    EXPECT_EQ(shown, expected);
  }
  PutText("end");
  FlushOutput();
  EXPECT_EQ(Output(), "end");
  PutNumber(7);
  SetOutputBuffering(false);  // writes what is pending
  EXPECT_EQ(Output(), "7");
}

TEST_F(ConsoleTest, TextNumbersAndGlyphsGoOutAsBytes) {
  PutText("Name: ");
  PutChar('\b');
  PutNumber(-42);
  PutNumber(1567744);
  PutText(std::string_view("\0\xFF\x81", 3));  // names are never re-encoded
  ClearToEndOfLine();                          // nothing on a pipe
  for (std::uint8_t code : {kGlyphLightShade, kGlyphMediumShade, kGlyphDarkShade,
                            kGlyphRightTriangle, kGlyphLeftTriangle, kGlyphRightGuillemet}) {
    PutGlyph(code);
  }
  PutGlyph('A');
  EXPECT_EQ(Output(), std::string("Name: \b-421567744\0\xFF\x81", 20) +
                          "\u2591\u2592\u2593\u25BA\u25C4\u00BB" + "A");
}

}  // namespace
}  // namespace platform
