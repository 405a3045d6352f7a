// reader_reference_test.cpp - the book reader against the plain reader it
// replaces: the same fields, positions and statuses, call for call, on
// seeded and adversarial books, for every kind of terminator setting.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "indexsupport/book_reader.h"
#include "tests/support/program_run.h"

namespace indexsupport {
namespace {

using Codes = std::array<std::uint8_t, kTerminatorSlots>;

// The reader as first written: the window read afresh at the field on every
// refill, every byte tested against all four codes. Over the book's bytes.
class PlainReader {
 public:
  // The window starts empty with start_ and end_ both 0, so the first ReadField finds its position
  // outside and fills it.
  explicit PlainReader(std::string book) : book_(std::move(book)) {}

  // Looks for the first terminator from `position` on and gives the bytes before it as the field.
  // When the window ends first, it is filled again from the field's own start and the search
  // begins anew. `position` then moves past the line end, or to 0 once the book is used up.
  void ReadField(const Codes& codes, std::string& field, std::int32_t& position,
                 platform::Code& status) {
    // The window covers start_ up to but not including end_, so a position equal to end_ needs a
    // refill too.
    if (position < start_ || position >= end_) Fill(position, status);
    for (;;) {
      // Stands inside the loop to catch a failed Fill both before it and within it. Field and
      // position are then left as the caller gave them.
      if (status != 0) return;
      const auto first = static_cast<std::size_t>(position - start_);
      std::size_t i = first;
      while (i < window_.size() && !IsCode(codes, static_cast<std::uint8_t>(window_[i]))) ++i;
      const std::size_t length = i - first;
      // A window that starts at the field, is less than full and holds no terminator can only have
      // met the book's end, so another refill would bring nothing new. A read exactly at the end
      // comes here too, with an empty window, and gives an empty field.
      const bool shrunk =
          i == window_.size() && start_ == position && window_.size() < kWindowSize;
      // Tested before the refill below, which is what ends the loop for a long line: a full window
      // without a terminator must be longer than kMaxFieldLength, or it would be filled again
      // without end.
      if (length > kMaxFieldLength) {
        field = window_.substr(first, kMaxFieldLength);
        status = kLineTooLong;
      } else if (i < window_.size() ||
                 position + static_cast<std::int32_t>(length) >= Size() || shrunk) {
        field = window_.substr(first, length);
      } else {
        // Starting again from the field, not from the window's end, keeps the field in one piece
        // in the new window.
        Fill(position, status);
        continue;
      }
      // Only bytes already in the window are skipped. With CR as its last byte and LF as the next
      // byte of the book, position stops at the LF, and the next call returns an empty field for
      // it. After a line that is too long, the skip starts at the terminator found, so the bytes
      // past the cut are dropped.
      const std::size_t after = SkipLineEnd(codes, i);
      position += static_cast<std::int32_t>(after - first);
      // Position 0 is the sign that the book is finished; Drive stops on it.
      if (position >= Size() || shrunk) position = 0;
      return;
    }
  }

 private:
  // Takes the byte unsigned, because a plain char of 128 or more may be negative and would then
  // match no code.
  static bool IsCode(const Codes& codes, std::uint8_t b) {
    for (std::uint8_t code : codes) {
      if (code == b) return true;
    }
    return false;
  }

  // Each slot serves once per line end, and a byte spends all slots that hold its value. With 13,
  // 10, 13, 10 the bytes CR LF CR LF are two line ends: the second CR finds both of its slots
  // spent. With 10 in all four slots a single LF is skipped; with 13, 10, 31, 10 the bytes CR LF
  // 31 go together.
  std::size_t SkipLineEnd(const Codes& codes, std::size_t i) const {
    std::array<bool, kTerminatorSlots> spent{};
    while (i < window_.size()) {
      const auto b = static_cast<std::uint8_t>(window_[i]);
      bool fresh = false;
      for (std::size_t s = 0; s < codes.size(); ++s) {
        if (codes[s] == b && !spent[s]) fresh = true;
      }
      // Ends the run on an ordinary byte as well as on a code whose slots are all spent.
      if (!fresh) break;
      for (std::size_t s = 0; s < codes.size(); ++s) {
        if (codes[s] == b) spent[s] = true;
      }
      ++i;
    }
    return i;
  }

  // A position equal to the size is allowed and gives an empty window; one beyond it sets the
  // status and keeps the old window. The position must not be negative, since the cast would turn
  // it into a huge offset.
  void Fill(std::int32_t position, platform::Code& status) {
    if (position > Size()) {
      status = kPositionPastEnd;
      return;
    }
    start_ = position;
    window_ = book_.substr(static_cast<std::size_t>(position), kWindowSize);
    end_ = start_ + static_cast<std::int32_t>(window_.size());
  }

  [[nodiscard]] std::int32_t Size() const { return static_cast<std::int32_t>(book_.size()); }

  std::string book_;
  std::string window_;
  std::int32_t start_ = 0;
  std::int32_t end_ = 0;
};

// All that one call leaves behind, so that a single comparison covers field, position and status.
struct Call {
  std::string field;
  std::int32_t position = 0;
  platform::Code status = 0;
  bool operator==(const Call&) const = default;
};

// GoogleTest finds this by argument-dependent lookup; a mismatch then shows the field with its
// control bytes escaped.
void PrintTo(const Call& call, std::ostream* out) {
  *out << "{" << testing::PrintToString(call.field) << ", " << call.position << ", "
       << call.status << "}";
}

// How a test drives a reader: which codes for each call, and where a call
// jumps to instead of going on (-1: go on).
struct Script {
  std::vector<Codes> codes;  // call k uses codes[k % size]
  std::vector<std::int32_t> jumps;
};

// Runs one reader through the script and records every call. Both readers go through this same
// loop, so any difference between the two records comes from the readers.
template <typename ReadOne>
std::vector<Call> Drive(const Script& script, ReadOne read_one) {
  std::vector<Call> calls;
  std::int32_t position = 0;
  // The limit ends a run in which the position never comes back to 0.
  for (std::size_t k = 0; k < 20000; ++k) {
    if (k < script.jumps.size() && script.jumps[k] >= 0) position = script.jumps[k];
    Call call;
    // Shows whether a failing call left the field alone: it then stays "unset" in the record.
    call.field = "unset";
    platform::Code status = 0;
    read_one(script.codes[k % script.codes.size()], call.field, position, status);
    call.position = position;
    call.status = status;
    calls.push_back(call);
    // A line that is too long still moves the position on, so reading continues after it; any
    // other failure ends the run, its call included in the record.
    if (status != 0 && status != kLineTooLong) break;
    // While jumps remain, a return to 0 only means that the next call starts the book again.
    if (position == 0 && k >= script.jumps.size()) break;
  }
  return calls;
}

// One BookReader is opened on book after book within a test, so anything it kept from the book
// before would show up as a difference.
class ReaderReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ReaderInit(reader_)); }

  // The assertions here leave only this function; the calling test goes on with its next book.
  void Compare(const std::string& book, const Script& script, const std::string& what) {
    dir_.Write("BOOK.VBK", book);
    platform::Code status = 0;
    ReaderOpen(reader_, dir_.File("BOOK.VBK"), OpenKind::kExisting, status);
    ASSERT_EQ(status, 0);
    PlainReader plain(book);
    const std::vector<Call> expected =
        Drive(script, [&](const Codes& codes, std::string& field, std::int32_t& position,
                          platform::Code& s) { plain.ReadField(codes, field, position, s); });
    const std::vector<Call> got =
        Drive(script, [&](const Codes& codes, std::string& field, std::int32_t& position,
                          platform::Code& s) {
          // Set before every call, because a script may change the codes between two calls while
          // the window stays the same.
          for (std::size_t i = 0; i < codes.size(); ++i) reader_.Terminators[i].Code = codes[i];
          ReadField(reader_, field, position, s);
        });
    // Checked first so that the loop below never reads past the shorter record.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t k = 0; k < got.size(); ++k) {
      ASSERT_EQ(got[k], expected[k]) << what << ", call " << k;
    }
  }

  BookReader reader_;
  testing_support::ScratchDir dir_;
};

const Codes kSettings[] = {
    {13, 10, 13, 10}, {13, 10, 31, 10}, {10, 10, 10, 10}, {13, 13, 13, 13},
    {0, 0, 0, 0},     {';', ',', '.', ' '}, {10, 13, 10, 13}, {31, 10, 13, 0},
};

// A book of lines over `alphabet` and terminator bytes, with lengths drawn
// near the edges that matter: empty, short, 255 and 256 bytes.
std::string RandomBook(std::mt19937& rng, std::size_t size, const std::string& alphabet) {
  static const std::string ends[] = {"\r\n", "\n\r", "\r", "\n", "\x1f", "\r\n\n", "\r\r", ";",
                                     "\0", "\r\n\x1f"};
  std::string book;
  while (book.size() < size) {
    std::size_t length = 0;
    // Half of the draws take the default, lengths 0 to 119; case 2 gives 250 to 259, on both sides
    // of the longest field.
    switch (rng() % 6) {
      case 0: length = 0; break;
      case 1: length = rng() % 8; break;
      case 2: length = 250 + rng() % 10; break;
      default: length = rng() % 120; break;
    }
    for (std::size_t i = 0; i < length; ++i) book += alphabet[rng() % alphabet.size()];
    book += ends[rng() % std::size(ends)];
  }
  // The last piece can overshoot; cutting to the exact size may end the book inside a line or
  // between CR and LF.
  book.resize(size);
  return book;
}

// The fixed seed and the plain use of % give the same books with every standard library, so a
// failing round can be run again by its number.
TEST_F(ReaderReferenceTest, SeededBooksInEverySetting) {
  std::mt19937 rng(20261223);
  // The explicit length 8 keeps the final NUL in the third alphabet.
  const std::string alphabets[] = {"abc !:", "ab\r\n", std::string("xy\x1f;,. \0", 8)};
  for (int round = 0; round < 120; ++round) {
    // Every tenth book is under 64 bytes and may be empty; the others reach just over three
    // windows.
    const std::size_t size = round % 10 == 0 ? rng() % 64 : rng() % (3 * kWindowSize + 500);
    const std::string book = RandomBook(rng, size, alphabets[static_cast<std::size_t>(round % 3)]);
    Script script;
    script.codes = {kSettings[static_cast<std::size_t>(round) % std::size(kSettings)]};
    if (round % 4 == 3) {
      // The codes change from one call to the next.
      script.codes = {kSettings[0], kSettings[1], kSettings[5], kSettings[2]};
    }
    if (round % 5 == 4) {
      // Jumps back, forward, into the same window and past the end.
      for (int j = 0; j < 40; ++j) {
        // Targets run from 0 to size + 2. The size itself is still a valid position, while the two
        // values above it must fail and end the run.
        script.jumps.push_back(rng() % 3 == 0 ? static_cast<std::int32_t>(rng() % (size + 3))
                                              : -1);
      }
    }
    Compare(book, script, "round " + std::to_string(round));
  }
}

TEST_F(ReaderReferenceTest, WindowEdges) {
  const std::size_t edge = kWindowSize;
  struct Case {
    const char* what;
    std::string book;
  };
  // Measures from the end of the first window, which begins at byte 0. at_edge(1, "\r\n") makes CR
  // the last byte of that window and LF the first byte after it.
  auto at_edge = [&](std::size_t before_edge, const std::string& piece, std::size_t line = 99) {
    // Lines of `line` bytes and CR LF up to `before_edge` bytes short of the
    // window's end, filled with 'z', then `piece` and a tail.
    std::string book;
    while (book.size() + line + 2 < edge - before_edge) book += std::string(line, 'x') + "\r\n";
    // The loop stops strictly short of the target, so at least one 'z' is always added and the
    // piece follows text, not a line end.
    book += std::string(edge - before_edge - book.size(), 'z');
    return book + piece + "tail\r\nlast";
  };
  const Case cases[] = {
      {"CR LF split by the edge", at_edge(1, "\r\n")},
      {"line end just before the edge", at_edge(2, "\r\n")},
      {"line end just after the edge", at_edge(0, "\r\n")},
      {"255-byte field across the edge", at_edge(100, std::string(155, 'f') + "\r\n", 1)},
      {"256-byte field across the edge", at_edge(100, std::string(156, 'f') + "\r\n", 1)},
      {"field ending at the edge", at_edge(5, "abcde")},
      {"no terminator at all", std::string(3 * edge, 'q')},
      {"a line end of every code", at_edge(3, "\r\n\x1f\r\n")},
      {"book of one window exactly", std::string(edge - 2, 'w') + "\r\n"},
      {"book one byte longer", std::string(edge - 1, 'w') + "\r\n"},
  };
  for (const Case& c : cases) {
    // The same bytes are line ends under one setting and text under another, so each book is read
    // with all of them.
    for (const Codes& codes : kSettings) {
      Script script;
      script.codes = {codes};
      Compare(c.book, script, c.what);
    }
  }
}

}  // namespace
}  // namespace indexsupport
