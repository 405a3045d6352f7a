// vbk_run.h - runs the real vbk with its standard output and standard error
// kept apart, and looks at the folder it leaves behind.
#pragma once

#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace vbk_test {

struct Outcome {
  int exit_code = -1;  // -1: did not end in time (killed)
  std::string out;
  std::string err;
};

// vbk with `args`, in `workdir`, standard input from /dev/null (or
// `input`, when given), standard output and error to files of their own.
Outcome Vbk(const std::vector<std::string>& args, const std::string& workdir,
        const std::string& input = {});

// Another built program, run the same way.
Outcome Program(const std::string& path, const std::vector<std::string>& args,
            const std::string& workdir, const std::string& input = {});

// The names in `folder`, sorted.
std::vector<std::string> Listing(const std::string& folder);

using testing_support::Mode;
using testing_support::NewFileMode;

}  // namespace vbk_test
