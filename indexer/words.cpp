// words.cpp - the word splitter.

#include "indexer/words.h"

namespace indexer {
namespace {

// Positions in a text are 1-based and held in 8 bits.
constexpr int kLastPosition = 255;

}  // namespace

bool IsSeparator(char c) {
  switch (c) {
    case ' ': case '!': case '*': case '+': case '/': case '<':
    case '=': case '>': case '?': case '[': case ']':
      return true;
    default:
      return false;
  }
}

bool IsQuote(char c) { return c == '"' || c == '\'' || c == '`'; }

std::string NextWord(std::string_view text, std::uint8_t& position) {
  if (position == 0) return {};
  const int n = static_cast<int>(text.size() < kLastPosition ? text.size() : kLastPosition);
  // at(p) is the character at 1-based position p.
  auto at = [&](int p) { return text[static_cast<std::size_t>(p - 1)]; };
  auto store = [&](int p) { position = static_cast<std::uint8_t>(p > kLastPosition ? 0 : p); };

  int p = position;
  while (p <= n && IsSeparator(at(p))) ++p;
  if (p > n) {
    store(p);
    return {};
  }
  int start = p;
  const char q = at(p);
  if (IsQuote(q)) {
    ++start;
    ++p;
    while (p <= n && at(p) != q) ++p;
  } else {
    while (p <= n && !IsSeparator(at(p))) ++p;
  }
  std::string word(text.substr(static_cast<std::size_t>(start - 1),
                               static_cast<std::size_t>(p - start)));
  ++p;  // past the separator or the closing quote
  if (p > kLastPosition) {
    store(p);
    return word;
  }
  while (p < n && at(p) == ' ') ++p;
  store(p);
  return word;
}

}  // namespace indexer
