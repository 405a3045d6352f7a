// index_book.h - indexes one book in process, without a dialogue.
//
// IndexBook is varn's scan and index writer for a caller of its own (the
// vbk tool, the fuzzers): it shows nothing, never waits for a key and never
// ends the process for a failure of the book (a failed size query or seek
// comes back as the status). A Ctrl-C or a request to end still ends the
// process through the exit steps, as in varn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "indexer/varn_state.h"
#include "platform/errors.h"

namespace indexer {

// Whether the terminator codes are taken from "VRN.SET" in the current
// folder, as varn does.
enum class SettingsFile { kIgnore, kRead };

struct IndexOptions {
  OutputMode mode = OutputMode::kNewFile;
  // The index file in new-file mode; empty: as varn names it, the book's
  // path cut before the first "." of its last component, that component
  // upper-cased, then ".VRN".
  std::string index_name;
  // Written after every line of the index; unset: terminator codes 1 and 2
  // (CR LF unless VRN.SET says otherwise).
  std::optional<std::string> line_end;
  SettingsFile settings = SettingsFile::kIgnore;
};

struct IndexResult {
  // 0 when the book was read and its index written in full; otherwise the
  // code that varn's message shows: 2 not found (or a new index file that
  // names the book itself), 5 access denied or not a regular file, 8 no
  // memory for the reader, 11 a line longer than 255 characters, 25 a book
  // too large for 32-bit positions, 100 a read error, 101 a write error.
  platform::Code status = 0;
  // The 1-based line at which reading the book failed; 0 when it did not.
  std::int32_t failed_line = 0;
  // Whether the index entries ran out: the index was written, without the
  // keywords and topics that did not fit.
  bool entries_ran_out = false;
  // The file that got the index (the book, or the index file); empty when
  // the book could not be read.
  std::string output_name;
};

// Reads `book_name` (the name as given: no extension added) and appends its
// index to it or writes it to a new file, as `options` say. An index that
// cannot be written whole is taken back (the book cut back to its length,
// a new index file removed), here or by the exit step if the process ends
// part way. `state` may be
// used for several books in turn; its Screen is set to silent.
[[nodiscard]] IndexResult IndexBook(VarnState& state, std::string_view book_name,
                                    const IndexOptions& options);

}  // namespace indexer
