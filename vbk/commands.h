// commands.h - the subcommands of vbk, each a plain function over its
// options, giving the exit status. The command-line layer fills the options;
// nothing here parses a command line, prompts or ends the process.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace vbk {

struct PackOptions {
  std::vector<std::string> books;
  std::string output;  // -o: one book's packed book, "-" for standard output
  std::string folder;  // -d: where several packed books go
  bool force = false;
  unsigned jobs = 0;  // 0: one per core
  bool quiet = false;
};

struct UnpackOptions {
  std::vector<std::string> packed;
  std::string output;
  std::string folder;
  bool force = false;
  unsigned jobs = 0;
  bool quiet = false;
};

struct CheckOptions {
  std::string packed;
  std::string book;  // empty: none to compare with
  bool quiet = false;
  bool json = false;
};

struct IndexOptions {
  std::vector<std::string> books;
  bool append = false;      // --append
  bool create_new = false;  // --new
  bool replace = false;     // drop an index appended before
  bool lf = false;          // LF line ends in the index
  std::string output;       // -o: where the book with its index, or the index, goes
  bool no_settings = false;
  bool allow_partial = false;
  bool force = false;
  bool quiet = false;
};

struct LintOptions {
  std::vector<std::string> books;
  std::set<std::string> disabled;  // rule names switched off
  bool quiet = false;
};

[[nodiscard]] int RunPack(const PackOptions& options);
[[nodiscard]] int RunUnpack(const UnpackOptions& options);
[[nodiscard]] int RunCheck(const CheckOptions& options);
[[nodiscard]] int RunIndex(const IndexOptions& options);
[[nodiscard]] int RunLint(const LintOptions& options);

}  // namespace vbk
