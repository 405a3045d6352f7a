// menu_writer.h - asks where the index goes and writes the index menus.
//
// The index text is a main index menu with one item per keyword, then one
// menu per keyword with one item per topic that lists it, all in the book's
// own mark-up (docs/book-markup.md gives the exact layout). It is appended
// to the book, or written as a new ".VRN" file. Every piece is written at
// the file's end as it comes, in one write of its own. An index that
// is not written whole is taken back: the book is cut back to its length
// before the index, a new index file removed; the exit step does the same
// when the program ends part way.
#pragma once

#include <string>
#include <string_view>

#include "indexer/varn_state.h"

namespace indexer {

// The A/W question, then OpenOutput with the answer and the index file's
// usual name.
void ChooseOutput(VarnState& state);

// Opens the book again (append), or creates the index file and changes
// BookName and BookPath to `index_name` and `index_path` (new file). Sets
// ErrorCode on failure (shown already). Until WriteIndex ends, the index is
// pending: UndoIndex takes it back.
void OpenOutput(VarnState& state, OutputMode mode, std::string_view index_name,
                std::string_view index_path);

// Takes back a pending index: cuts the book back to its length before the
// index, or removes the new index file. Also an exit step's work.
void UndoIndex(VarnState& state);

// The exit step of a run (context: its VarnState): UndoIndex, the book or
// index file closed, then the step it replaced.
void UndoIndexOnExit(void* context);

// Writes the index text and shows the closing message. When any piece
// failed, the index is taken back and the failure shown instead.
void WriteIndex(VarnState& state);

// Adds `text` at the end of the output file; ErrorCode is this write's
// outcome alone (WriteFailure keeps the first failure).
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
// The same for the path of the book as the user spelled it: its folders
// kept, the file's own name upper-cased, as a new index file is created.
[[nodiscard]] std::string IndexFilePath(std::string_view book_path);

}  // namespace indexer
