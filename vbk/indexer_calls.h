// indexer_calls.h - vbk's one way into the index builder.
#pragma once

#include <cstdint>
#include <string>

#include "platform/errors.h"

namespace vbk {

struct IndexRequest {
  bool append = false;        // else a new index file
  bool use_settings = true;   // the terminators from VRN.SET of the current folder
  bool lf = false;            // LF alone after every line of the index
};

struct IndexOutcome {
  platform::Code status = 0;  // 0, or the failure's code
  std::string message;        // the index builder's text for it
  std::int32_t failed_line = 0;
  bool entries_ran_out = false;
};

// Indexes the book in the file `book_path`: appends its index to that file,
// or writes it to the existing empty file `index_path`. Never prompts or
// prints.
[[nodiscard]] IndexOutcome IndexInto(const std::string& book_path, const std::string& index_path,
                                     const IndexRequest& request);

// The name of the index file of `book`, as the index builder names it: cut
// before the first "." of its last component, then ".VRN".
[[nodiscard]] std::string IndexFileNameOf(const std::string& book);

}  // namespace vbk
