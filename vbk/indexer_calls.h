// indexer_calls.h - vbk's one way into the index builder.
#pragma once

#include <string>

#include "platform/errors.h"

namespace vbk {

// Once per run, before the first book: the line terminators from the
// settings file "VRN.SET" of the current folder (unless `use_settings` is
// false), and the line end of the index text (LF alone when `lf` holds).
void PrepareIndexer(bool use_settings, bool lf);

// Scans the book in the file `book_path` and adds its index text at the end
// of the existing file `output_path` (which may be the same file). Gives 0,
// or the failure's code with its text in `message`. Never prompts or prints.
[[nodiscard]] platform::Code IndexInto(const std::string& book_path,
                                       const std::string& output_path, std::string& message);

// The name of the index file of `book`, as the index builder names it: cut
// before the first "." of its last component, then ".VRN".
[[nodiscard]] std::string IndexFileNameOf(const std::string& book);

}  // namespace vbk
