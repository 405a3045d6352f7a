// words.h - the word splitter and the error reporter of the index builder.
//
// NextWord is the one rule by which varn cuts words out of a line: book
// names, settings values, topics and keywords. Separators are the space and
// ! * + / < = > ? [ ]; a word that begins with a double quote, single quote
// or backquote runs to the next of that same quote (or the end of the text)
// and may hold separators. An empty word means there is none further.
//
// ErrorCode is the current book's last failure. ReportError shows its
// message after a double angle quotation mark and waits for Enter; NoError
// does so too when a code is set, and says whether none is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/errors.h"

namespace indexer {

// Codes of the index builder's own.
inline constexpr platform::Code kTooManyTopics = 255;

extern platform::Code ErrorCode;

[[nodiscard]] bool IsSeparator(char c);
[[nodiscard]] bool IsQuote(char c);

// The next word of `text` at or after the 1-based `position`, which moves
// past it (past the separator or closing quote, then past spaces, stopping
// short of the last character). A position that would pass 255 becomes 0,
// and a call at position 0 gives the empty word.
[[nodiscard]] std::string NextWord(std::string_view text, std::uint8_t& position);

// The message shown for a code.
[[nodiscard]] std::string ErrorMessage(platform::Code code);

// Shows the message of ErrorCode and waits for Enter; nothing when it is 0.
// ErrorCode stays as it is.
void ReportError();

// ReportError, then whether ErrorCode is 0.
[[nodiscard]] bool NoError();

}  // namespace indexer
