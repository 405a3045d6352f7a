// report.h - how vbk speaks: failures on standard error as
// "vbk: FILE: what happened", results on standard output, and at a terminal
// one progress line for work over several books.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace vbk {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // any book failed
inline constexpr int kExitUsage = 2;   // a wrong command line

// One per run; every member may be called from several threads.
class Reporter {
 public:
  // `quiet` silences the per-book lines and the progress line. The progress
  // line is only ever shown when standard error is a terminal.
  explicit Reporter(bool quiet);

  // "vbk: FILE: what" on standard error, and the run has failed.
  void Fail(std::string_view file, std::string_view what);
  // A message that names no file: "vbk: what".
  void FailRun(std::string_view what);
  // A per-book result line on standard output, unless quiet or standard
  // output carries data.
  void Result(std::string_view line);
  // Bytes on standard output as they are (listings, JSON, data).
  void Print(std::string_view text);
  // "[n/total] name" in place of the last progress line.
  void Progress(std::size_t done, std::size_t total, std::string_view name);
  // Clears the progress line, if one is shown.
  void EndProgress();

  void SetOutputCarriesData() { output_carries_data_ = true; }
  [[nodiscard]] bool quiet() const { return quiet_; }
  [[nodiscard]] bool failed() const;
  [[nodiscard]] int ExitCode() const { return failed() ? kExitFailed : kExitOk; }

 private:
  void ClearProgressLocked();
  mutable std::mutex lock_;
  bool quiet_;
  bool terminal_;
  bool output_carries_data_ = false;
  bool progress_shown_ = false;
  bool failed_ = false;
};

}  // namespace vbk
