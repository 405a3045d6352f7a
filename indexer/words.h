// words.h - the word splitter of the index builder.
//
// NextWord is the one rule by which varn cuts words out of a line: book
// names, settings values, topics and keywords. Separators are the space and
// ! * + / < = > ? [ ]; a word that begins with a double quote, single quote
// or backquote runs to the next of that same quote (or the end of the text)
// and may hold separators. An empty word means there is none further.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace indexer {

[[nodiscard]] bool IsSeparator(char c);
[[nodiscard]] bool IsQuote(char c);

// The next word of `text` at or after the 1-based `position`, which moves
// past it (past the separator or closing quote, then past spaces, stopping
// short of the last character). A position that would pass 255 becomes 0,
// and a call at position 0 gives the empty word.
[[nodiscard]] std::string NextWord(std::string_view text, std::uint8_t& position);

}  // namespace indexer
