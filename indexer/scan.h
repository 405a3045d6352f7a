// scan.h - reads a book and records every keyword under its topic.
//
// A label line begins with ":"; its first word is the topic of the lines
// that follow. A keyword line begins and ends with "!" (trailing spaces
// aside); its words are keywords. Each keyword is put in the sorted keyword
// list once, and under it one entry per occurrence named after the topic.
// Entries come from a fixed pool; when it runs out the rest are dropped, and
// the user is told once per book.
#pragma once

#include <string>
#include <string_view>

#include "indexer/varn_state.h"

namespace indexer {

// Empties the pool and the list, before each book.
void ResetIndexState(VarnState& state);

// Reads the open book from BookPosition to its end and fills the list.
// ErrorCode is left 0 unless reading failed (the failure has been shown).
void ScanBook(VarnState& state);

[[nodiscard]] bool IsLabelLine(std::string_view line);
// Cuts the trailing spaces of `line`, then tests it.
[[nodiscard]] bool IsKeywordLine(std::string& line);

}  // namespace indexer
