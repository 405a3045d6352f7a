// menu_writer.h - asks where the index goes and writes the index menus.
//
// The index text is a main index menu with one item per keyword, then one
// menu per keyword with one item per topic that lists it, all in the book's
// own mark-up (docs/book-markup.md gives the exact layout). It is appended
// to the book, or written as a new ".VRN" file. Every piece is written by
// reopening the file, adding at its end and closing it again, so whatever
// happens, the file holds all pieces written so far.
#pragma once

#include <string>
#include <string_view>

#include "indexer/varn_state.h"

namespace indexer {

// The A/W question, then OpenOutput with the answer and the index file's
// usual name.
void ChooseOutput(VarnState& state);

// Opens the book again (append), or creates the index file `index_name`
// and changes BookName to it (new file). Sets ErrorCode on failure (shown
// already).
void OpenOutput(VarnState& state, OutputMode mode, std::string_view index_name);

// Writes the index text and shows the closing message.
void WriteIndex(VarnState& state);

// Adds `text` at the end of the output file; ErrorCode is this write's
// outcome alone.
void AppendToOutput(VarnState& state, std::string_view text);
void WriteIndexLine(VarnState& state, std::string_view text);
void WriteMenuItem(VarnState& state, std::string_view text);

// How a name stands in a menu: empty stays empty; one that begins with a
// quote keeps it and gets the same quote at its end when it lacks one;
// every other name goes between double quotes.
[[nodiscard]] std::string QuoteName(std::string_view name);

// The name of the index file for `book`: cut before the first "." of its
// last path component, then ".VRN".
[[nodiscard]] std::string IndexFileName(std::string_view book);

}  // namespace indexer
