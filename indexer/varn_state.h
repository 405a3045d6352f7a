// varn_state.h - everything one run of the index builder works on.
//
// varn keeps its whole run in one VarnState: the names still to come, the
// book in hand, the entry pool and the keyword list built from it, the line
// reader over the book, and what the index writer has written so far. Every
// function of the index builder takes the state it acts on, so that a test
// or another program (see index_book.h) can build one of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "indexsupport/book_reader.h"
#include "indexsupport/keyword_list.h"
#include "platform/errors.h"
#include "platform/exit_steps.h"

namespace indexer {

// Names and lines are short strings of at most 255 characters.
inline constexpr std::size_t kMaxLineLength = 255;

inline constexpr std::size_t kEntryPoolSize = 1087;
static_assert(kEntryPoolSize <= UINT16_MAX, "FreeEntries counts the pool in 16 bits");

// Whether the run talks to the user: varn shows every step and waits for
// Enter after each message; an in-process caller sees nothing.
enum class Dialogue { kShown, kSilent };

// Where an index goes.
enum class OutputMode { kAppend, kNewFile };

// An index that is not complete yet, and how it is taken back.
enum class PendingIndex {
  kNone,
  kAppended,  // cut the book back to LengthBefore
  kNewFile,   // remove the index file
};

struct VarnState {
  // Every book name still to come, upper-cased, each followed by a space.
  std::string BookNames;
  // The same names spelled as the user gave them, at the same positions:
  // the file services get these, so that of two files whose names differ
  // in case alone, the one named is used.
  std::string BookPaths;
  // 1-based position in BookNames of the next name.
  std::uint8_t NameCursor = 1;
  // Whether the names given did not fit in the list whole, so that its last
  // name was cut short; and whether the current book's name is that one (or
  // one that ".VBK" would make too long). Such a name is refused, never
  // opened: cut short, it could name another file.
  bool NamesCut = false;
  bool BookNameCut = false;
  // The current book as shown; in new-file mode the index file that gets
  // its index.
  std::string BookName;
  // The file BookName stands for, as the file services get it.
  std::string BookPath;
  // Where the next line of the open file begins.
  std::int32_t BookPosition = 0;
  // Written after every line of the index: terminator codes 1 and 2.
  std::string LineEnd;
  // The current book's last failure.
  platform::Code ErrorCode = 0;

  std::array<indexsupport::IndexNode, kEntryPoolSize> EntryPool{};
  std::uint16_t FreeEntries = 0;
  // Whether this book's pool ran out (the user has been told once).
  bool PoolFullShown = false;
  std::string LineBuffer;
  // The topic of the last label line; kept from one book to the next.
  std::string CurrentTopic;
  std::string CurrentKeyword;
  // Lines of the book read so far by the scan.
  std::int32_t LinesRead = 0;

  // Menu items already written on the current line of the index (0 to 3).
  std::uint8_t ItemCount = 0;
  // While an index is being written: what undoes it if it fails or the
  // program ends first.
  PendingIndex Pending = PendingIndex::kNone;
  // The book's length before an appended index.
  std::int32_t LengthBefore = 0;
  // The first failed piece of the index being written; 0 while none failed.
  platform::Code WriteFailure = 0;
  // Whether a new index file is written beside its name and takes the name
  // only once complete, so that an old index file stays whole until then
  // (varn). An in-process caller that hands over a file of its own to write
  // leaves it off.
  bool IndexFileBeside = false;
  // That file beside the index file's name while it is written.
  std::string TemporaryName;

  indexsupport::KeywordList Keywords;
  indexsupport::BookReader Reader;

  Dialogue Screen = Dialogue::kShown;
  // What varn ends with: 0 while every book so far was indexed in full.
  int ExitStatus = 0;
  // The exit step in place before this run's own, which it hands on to.
  platform::ExitStep PriorExitStep;
};

}  // namespace indexer
