// batch.h - work over several books: output names, and the books shared out
// over worker threads.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vbk/report.h"

namespace vbk {

// `input`'s last component with its extension (from its last ".") replaced
// by `extension`, in `folder`, or beside `input` when `folder` is empty.
[[nodiscard]] std::string OutputName(std::string_view input, std::string_view extension,
                                     std::string_view folder);

// Where each of a run's inputs goes.
struct BatchPlan {
  int exit_code = -1;  // set when the run cannot begin
  std::vector<std::string> outputs;
  std::vector<bool> clash;  // the output of an earlier input of the run
};

// Checks -o (one input only, "-" for standard output) and -d (an existing
// folder), never both, and names every input's output: `output`, or the
// input's name with `extension` in `folder` or beside it.
[[nodiscard]] BatchPlan PlanOutputs(std::string_view command,
                                    const std::vector<std::string>& inputs,
                                    const std::string& output, const std::string& folder,
                                    std::string_view extension, Reporter& reporter);

// The threads that work over `books` books with -j `jobs` (0: one per core).
[[nodiscard]] unsigned JobCount(unsigned jobs, std::size_t books);

// Runs `work` once for every index of `names` on up to `jobs` threads (0:
// one per core), showing "[n/total] name" as each book begins.
void ForEachBook(const std::vector<std::string>& names, unsigned jobs, Reporter& reporter,
                 const std::function<void(std::size_t)>& work);

}  // namespace vbk
