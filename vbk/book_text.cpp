// book_text.cpp - lines, the entry count and appended indexes.
#include "vbk/book_text.h"

#include <set>

#include "indexer/words.h"
#include "indexsupport/keyword_list.h"
#include "platform/ascii.h"

namespace vbk {
namespace {

// Cuts a book into lines, finds where the pool of index entries runs out, and strips indexes
// appended earlier. SplitLines serves the rest: its lines are views and offsets into the caller's
// book, which must outlive them. LineWherePoolRunsOut takes such lines and counts their keywords
// by NameKey, while WithoutIndex cuts its own argument and uses the offsets to copy what stays.
bool IsTerminator(char c) { return c == '\r' || c == '\n' || c == '\x1f'; }

// The keyword text that NextWord gives, cut as keywords are.
std::string Keyword(std::string_view line, std::uint8_t& position) {
  std::string word = indexer::NextWord(line, position);
  if (word.size() > indexsupport::kMaxNameLength) word.resize(indexsupport::kMaxNameLength);
  return word;
}

bool IsKeywordLine(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // A lone "!" passes as well, being both the first and the last character.
  return !text.empty() && text.front() == '!' && text.back() == '!';
}

}  // namespace

std::string NameKey(std::string_view name) {
  std::string key(name.substr(0, indexsupport::kMaxNameLength));
  for (char& c : key) c = platform::AsciiLower(c);
  return key;
}

std::vector<BookLine> SplitLines(std::string_view book) {
  std::vector<BookLine> lines;
  std::size_t at = 0;
  do {
    BookLine line;
    line.number = lines.size() + 1;
    line.offset = at;
    std::size_t i = at;
    while (i < book.size() && !IsTerminator(book[i])) ++i;
    line.text = book.substr(at, i - at);
    // A line end holds each terminator code at most once.
    bool cr = false, lf = false, us = false;
    std::size_t end = i;
    for (; end < book.size(); ++end) {
      // "\r\n" is one line end, but "\n\n" is two, the second closing an empty line. A byte that
      // is no terminator picks `us`, yet the loop breaks before setting it.
      bool& seen = book[end] == '\r' ? cr : book[end] == '\n' ? lf : us;
      if (!IsTerminator(book[end]) || seen) break;
      seen = true;
    }
    line.end = book.substr(i, end - i);
    lines.push_back(line);
    at = end;
  } while (at < book.size());
  return lines;
}

std::size_t LineWherePoolRunsOut(const std::vector<BookLine>& lines) {
  std::set<std::string> keywords;
  std::size_t used = 0;
  for (const BookLine& line : lines) {
    // The cut comes before the keyword test, so a closing "!" beyond the limit does not count.
    const std::string_view text = line.text.substr(0, kLongestLine);
    if (text.empty() || text.front() == ':' || !IsKeywordLine(text)) continue;
    std::uint8_t position = 2;
    for (std::string word = Keyword(text, position); !word.empty();
         word = Keyword(text, position)) {
      // A new keyword takes two entries, itself and its occurrence, and a repeat takes one: "Cat",
      // "dog", "CAT" use 2 + 2 + 1 = 5.
      used += keywords.insert(NameKey(word)).second ? 2u : 1u;
      if (used > kIndexEntries) return line.number;
    }
  }
  return 0;
}

std::string WithoutIndex(std::string_view book) {
  const std::vector<BookLine> lines = SplitLines(book);
  std::string kept;
  std::size_t copied = 0;  // book bytes dealt with so far
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].text != kIndexBegins || lines[i - 1].text != "!") continue;
    std::size_t j = i + 1;
    while (j < lines.size() && lines[j].text != kIndexEnds) ++j;
    if (j + 1 >= lines.size() || lines[j + 1].text != "!") break;  // no whole index: keep it
    // The cut starts after the text of the line before the opening "!", so that line's terminator
    // goes too. If the book opens with the "!" line, the cut starts there.
    const std::size_t start =
        i >= 2 ? lines[i - 2].offset + lines[i - 2].text.size() : lines[i - 1].offset;
    std::size_t last = j + 1;
    if (last + 1 < lines.size() && lines[last + 1].text.empty()) ++last;
    if (start < copied) continue;
    kept += book.substr(copied, start - copied);
    copied = lines[last].offset + lines[last].text.size() + lines[last].end.size();
    i = last;
  }
  kept += book.substr(copied);
  return kept;
}

}  // namespace vbk
