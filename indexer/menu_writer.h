// menu_writer.h - asks where the index goes and writes the index menus.
//
// The index text is a main index menu with one item per keyword, then one
// menu per keyword with one item per topic that lists it, all in the book's
// own mark-up (docs/book-markup.md gives the exact layout). It is appended
// to the book, or written as a new ".VRN" file. Every piece is written by
// reopening the file, adding at its end and closing it again, so whatever
// happens, the file holds all pieces written so far.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace indexer {

// Menu items already written on the current line of the index (0 to 3).
extern std::uint8_t ItemCount;

// The A/W question; opens the book again, or creates the index file and
// changes BookName to it. Sets ErrorCode on failure (shown already).
void ChooseOutput();

// Writes the index text and shows the closing message.
void WriteIndex();

// Adds `text` at the end of the output file; ErrorCode is this write's
// outcome alone.
void AppendToOutput(std::string_view text);
void WriteIndexLine(std::string_view text);
void WriteMenuItem(std::string_view text);

// How a name stands in a menu: empty stays empty; one that begins with a
// quote keeps it and gets the same quote at its end when it lacks one;
// every other name goes between double quotes.
[[nodiscard]] std::string QuoteName(std::string_view name);
// The quoted name of the list's Current entry.
[[nodiscard]] std::string QuotedName();

// The name of the index file for `book`: cut before the first "." of its
// last path component, then ".VRN".
[[nodiscard]] std::string IndexFileName(std::string_view book);

}  // namespace indexer
