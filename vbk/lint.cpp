// lint.cpp - vbk lint: what stops the index builder, what it silently drops,
// and what leaves a reader of the book at a dead end. docs/book-markup.md
// gives each rule with its reasoning.
#include "vbk/lint.h"

#include <algorithm>
#include <array>
#include <map>

#include "indexer/words.h"
#include "indexsupport/keyword_list.h"
#include "vbk/book_text.h"
#include "vbk/commands.h"
#include "vbk/file_calls.h"
#include "vbk/report.h"

namespace vbk {
namespace {

// Finds faults in a book's markup and reports them as warnings with line, column and rule. Linter
// first gathers the topics of all labels, because a menu may name a label further down, then
// passes once over the lines with checks that remember state from line to line. The check of the
// entry pool follows, and the warnings are sorted last. RunLint reads each book, prints its
// warnings and turns them into the exit status.
constexpr std::string_view kLongLine = "long-line";
constexpr std::string_view kTooManyEntries = "too-many-entries";
constexpr std::string_view kUnclosedKeywordLine = "unclosed-keyword-line";
constexpr std::string_view kEmptyTopic = "empty-topic";
constexpr std::string_view kDuplicateTopic = "duplicate-topic";
constexpr std::string_view kUnknownLabel = "unknown-label";
constexpr std::string_view kUnclosedMenu = "unclosed-menu";
constexpr std::string_view kSecondIndex = "second-index";
constexpr std::string_view kMixedLineEnds = "mixed-line-ends";

// LintRules hands out this array, so a new rule must be listed here as well as defined above.
constexpr std::array<std::string_view, 9> kRules = {
    kLongLine,     kTooManyEntries, kUnclosedKeywordLine, kEmptyTopic,    kDuplicateTopic,
    kUnknownLabel, kUnclosedMenu,   kSecondIndex,         kMixedLineEnds};

// Positions count from 1, so 2 is the character after the opening ":". The cut to kMaxNameLength
// makes topics that differ only beyond it count as the same; menu names are cut alike.
std::string Topic(std::string_view text) {
  std::uint8_t position = 2;
  std::string topic = indexer::NextWord(text, position);
  if (topic.size() > indexsupport::kMaxNameLength) topic.resize(indexsupport::kMaxNameLength);
  return topic;
}

// Drops spaces only; a tab at the end stays, and would keep a "*" line from closing a menu.
std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string Number(std::size_t n) { return std::to_string(n); }

std::string_view LineEndName(std::string_view end) {
  if (end == "\r\n") return "CR LF";
  if (end == "\n") return "LF";
  if (end == "\r") return "CR";
  if (end == "\n\r") return "LF CR";
  return "other";
}

class Linter {
 public:
  Linter(std::string_view book, const std::set<std::string>& disabled)
      : lines_(SplitLines(book)), disabled_(disabled) {}

  std::vector<Diagnostic> Run() {
    CollectLabels();
    for (const BookLine& line : lines_) {
      // The index builder reads at most this much of a line, and stops there.
      const std::string_view text = line.text.substr(0, kLongestLine);
      // The column is that of the first character past the limit. The other checks still run on
      // the part before it.
      if (line.text.size() > kLongestLine) {
        Warn(line, kLongestLine + 1, kLongLine,
             "line longer than " + Number(kLongestLine) + " characters (" +
                 Number(line.text.size()) + "); the index builder stops here");
      }
      CheckLineEnd(line);
      CheckIndexMarkers(line, text);
      CheckKeywordLine(line, text);
      CheckMenu(line, text);
    }
    // A menu still open after the last line has no later line to reveal it.
    if (menu_start_ != nullptr) UnclosedMenu();
    // The line number counts from 1, and 0 means the entries suffice, hence the index at - 1.
    if (const std::size_t at = LineWherePoolRunsOut(lines_); at != 0) {
      Warn(lines_[at - 1], 1, kTooManyEntries,
           "keywords and their occurrences need more than the " + Number(kIndexEntries) +
               " index entries; the index builder drops the rest from here on");
    }
    // Needed because label warnings are found before all others and an unclosed menu is reported
    // back at its first line. Being stable, the sort keeps warnings at the same place in the order
    // they were found.
    std::stable_sort(found_.begin(), found_.end(), [](const Diagnostic& a, const Diagnostic& b) {
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return found_;
  }

 private:
  void Warn(const BookLine& line, std::size_t column, std::string_view rule, std::string text) {
    // Rules are switched off only here, so the checks keep their state the same whether or not
    // their warnings are shown.
    if (disabled_.count(std::string(rule)) != 0) return;
    found_.push_back({line.number, column, rule, std::move(text)});
  }

  void CollectLabels() {
    for (const BookLine& line : lines_) {
      const std::string_view text = line.text.substr(0, kLongestLine);
      if (text.empty() || text.front() != ':') continue;
      const std::string topic = Topic(text);
      if (topic.empty()) {
        Warn(line, 1, kEmptyTopic, "label with an empty topic");
        continue;
      }
      const auto [first, fresh] = labels_.emplace(NameKey(topic), line.number);
      if (!fresh) {
        Warn(line, 1, kDuplicateTopic,
             "label topic \"" + topic + "\" is already the topic of line " +
                 Number(first->second));
      }
    }
  }

  void CheckLineEnd(const BookLine& line) {
    // A line without an end has nothing to compare, and one warning is enough for a book.
    if (line.end.empty() || mixed_shown_) return;
    if (first_end_ == nullptr) {
      first_end_ = &line;
      return;
    }
    if (line.end == first_end_->end) return;
    mixed_shown_ = true;
    Warn(line, line.text.size() + 1, kMixedLineEnds,
         "line ends of more than one kind: " + std::string(LineEndName(line.end)) + " here, " +
             std::string(LineEndName(first_end_->end)) + " from line " +
             Number(first_end_->number));
  }

  void CheckIndexMarkers(const BookLine& line, std::string_view text) {
    // Compared untrimmed, so a marker followed by spaces does not count here, though
    // CheckKeywordLine still exempts it.
    if (text != kIndexBegins) return;
    if (first_index_ == 0) {
      first_index_ = line.number;
      return;
    }
    Warn(line, 1, kSecondIndex,
         "a second appended index; the first begins at line " + Number(first_index_));
  }

  void CheckKeywordLine(const BookLine& line, std::string_view text) {
    const std::string_view trimmed = TrimEnd(text);
    // A lone "!" passes, since its first character is also its last.
    if (trimmed.empty() || trimmed.front() != '!' || trimmed.back() == '!') return;
    if (trimmed == kIndexBegins || trimmed == kIndexEnds) return;
    Warn(line, 1, kUnclosedKeywordLine,
         "keyword line opens with \"!\" and does not close; its keywords are not indexed");
  }

  // A menu is a run of "|" header lines and "?" item lines, closed by "*".
  void CheckMenu(const BookLine& line, std::string_view text) {
    const bool menu_line = !text.empty() && (text.front() == '|' || text.front() == '?');
    if (menu_line) {
      if (menu_start_ == nullptr) menu_start_ = &line;
      if (text.front() == '?') CheckItems(line, text);
      return;
    }
    if (menu_start_ == nullptr) return;
    // Any line that is neither menu line nor "*" ends the menu, a blank one included, and the
    // warning goes to the line where the menu began.
    if (TrimEnd(text) != "*") UnclosedMenu();
    menu_start_ = nullptr;
  }

  void UnclosedMenu() {
    Warn(*menu_start_, 1, kUnclosedMenu, "menu not closed by a line \"*\"");
    menu_start_ = nullptr;
  }

  // Items stand one after another, each "?" and the label it names.
  void CheckItems(const BookLine& line, std::string_view text) {
    std::size_t at = text.find('?');
    while (at != std::string_view::npos) {
      // With the "?" at index 0 this gives position 2, the character after it. NextWord takes the
      // position by reference and moves it on.
      auto position = static_cast<std::uint8_t>(at + 2);  // 1-based, past the "?"
      std::string name = indexer::NextWord(text, position);
      if (name.size() > indexsupport::kMaxNameLength) name.resize(indexsupport::kMaxNameLength);
      // A "?" with no word after it is passed over without a warning.
      if (!name.empty() && labels_.count(NameKey(name)) == 0) {
        Warn(line, at + 1, kUnknownLabel, "menu item \"" + name + "\" names no label of the book");
      }
      // Turns the position back into an index, so 7 becomes 6. A position of 0 is taken as the end
      // of the line.
      const std::size_t next = position == 0 ? text.size() : std::size_t{position} - 1;
      // The search always resumes past the current "?", even if NextWord did not move, so the loop
      // must end.
      at = text.find('?', std::max(next, at + 1));
    }
  }

  std::vector<BookLine> lines_;
  // Held by reference: the caller's set must outlive the Linter.
  const std::set<std::string>& disabled_;
  std::map<std::string, std::size_t> labels_;  // by key: the line of the first label
  std::vector<Diagnostic> found_;
  // This and menu_start_ point into lines_, which must not change after construction.
  const BookLine* first_end_ = nullptr;
  bool mixed_shown_ = false;
  std::size_t first_index_ = 0;
  const BookLine* menu_start_ = nullptr;
};

}  // namespace

std::span<const std::string_view> LintRules() { return kRules; }

std::vector<Diagnostic> LintBook(std::string_view book, const std::set<std::string>& disabled) {
  return Linter(book, disabled).Run();
}

int RunLint(const LintOptions& options) {
  Reporter reporter(options.quiet);
  bool warned = false;
  for (const std::string& name : options.books) {
    // Books of up to 2147483648 bytes are accepted.
    std::vector<std::uint8_t> bytes;
    const std::string failure =
        ReadWholeFile(name, std::size_t{1} << 31, "too large for a book", bytes);
    if (!failure.empty()) {
      reporter.Fail(name, failure);
      // An unreadable book does not keep the others from being checked, but it makes the exit
      // status a failure.
      continue;
    }
    const std::string_view book(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string text;
    for (const Diagnostic& d : LintBook(book, options.disabled)) {
      // Set under quiet too: the warnings are then not printed, but still decide the exit status.
      warned = true;
      text += name + ":" + Number(d.line) + ":" + Number(d.column) + ": warning: " + d.message +
              " [" + std::string(d.rule) + "]\n";
    }
    if (!options.quiet) reporter.Print(text);
  }
  return warned || reporter.failed() ? kExitFailed : kExitOk;
}

}  // namespace vbk
