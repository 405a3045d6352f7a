// book_text.h - a book read as the index builder reads it: lines cut at the
// terminator codes 13, 10 and 31, each code at most once per line end; and
// the facts about it that lint and index share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vbk {

struct BookLine {
  std::size_t number = 0;   // from 1
  std::size_t offset = 0;   // of the line's first byte in the book
  std::string_view text;    // without its line end
  std::string_view end;     // the line end; empty for a last line without one
};

// Every line of `book`; an empty book is one empty line, and bytes after the
// last line end do not make another.
[[nodiscard]] std::vector<BookLine> SplitLines(std::string_view book);

// The form names are compared in, as keywords and topics are: the first 31
// characters, without regard to the case of A to Z.
[[nodiscard]] std::string NameKey(std::string_view name);

// The longest line the index builder reads.
inline constexpr std::size_t kLongestLine = 255;
// The index builder's pool of entries: one per distinct keyword, one per
// occurrence.
inline constexpr std::size_t kIndexEntries = 1087;

// The first line whose keywords no longer fit the pool of index entries; 0
// when every keyword and occurrence fits.
[[nodiscard]] std::size_t LineWherePoolRunsOut(const std::vector<BookLine>& lines);

// The markers of an index that the index builder appended.
inline constexpr std::string_view kIndexBegins = "! --> INDEX BEGINS";
inline constexpr std::string_view kIndexEnds = "! --> INDEX ENDS.";

// `book` without any index appended to it: from the line end before the
// "!" line that opens each "INDEX BEGINS" block to the end of its "INDEX
// ENDS." block (its last "!" line and the empty line after it).
[[nodiscard]] std::string WithoutIndex(std::string_view book);

}  // namespace vbk
