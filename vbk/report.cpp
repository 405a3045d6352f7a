// report.cpp - standard error, standard output and the progress line.
#include "vbk/report.h"

#include <unistd.h>

#include <cstdio>

namespace vbk {
namespace {

// Sends failures to standard error and results to standard output, and keeps one progress line at
// a terminal. Messages are built before lock_ is taken, and it is held through the write, so lines
// from several threads do not mix. Failures, results and prints first wipe a progress line that
// progress_shown_ says is there.
void WriteAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(descriptor, text.data(), text.size());
    if (n <= 0) return;  // nothing more can be said on a closed stream
    // write may take only part of the text: if 60 of 100 bytes go out, the loop sends the other
    // 40.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

Reporter::Reporter(bool quiet) : quiet_(quiet), terminal_(::isatty(STDERR_FILENO) == 1) {}

void Reporter::ClearProgressLocked() {
  if (!progress_shown_) return;
  WriteAll(STDERR_FILENO, "\r\x1b[K");
  progress_shown_ = false;
}

void Reporter::Fail(std::string_view file, std::string_view what) {
  std::string text(file);
  text += ": ";
  text += what;
  // FailRun takes lock_, which is not recursive, so it must not be held here.
  FailRun(text);
}

void Reporter::FailRun(std::string_view what) {
  std::string line = "vbk: ";
  line += what;
  line += '\n';
  const std::lock_guard guard(lock_);
  failed_ = true;
  ClearProgressLocked();
  WriteAll(STDERR_FILENO, line);
}

void Reporter::Result(std::string_view text) {
  if (quiet_ || output_carries_data_) return;
  std::string line(text);
  line += '\n';
  const std::lock_guard guard(lock_);
  ClearProgressLocked();
  WriteAll(STDOUT_FILENO, line);
}

void Reporter::Print(std::string_view text) {
  const std::lock_guard guard(lock_);
  ClearProgressLocked();
  WriteAll(STDOUT_FILENO, text);
}

void Reporter::Progress(std::size_t done, std::size_t total, std::string_view name) {
  if (quiet_ || !terminal_) return;
  std::string line = "\r\x1b[K[" + std::to_string(done) + "/" + std::to_string(total) + "] ";
  line += name;
  const std::lock_guard guard(lock_);
  // No newline ends the line, so the next carriage return and erase can replace it.
  WriteAll(STDERR_FILENO, line);
  progress_shown_ = true;
}

void Reporter::EndProgress() {
  const std::lock_guard guard(lock_);
  ClearProgressLocked();
}

bool Reporter::failed() const {
  const std::lock_guard guard(lock_);
  return failed_;
}

}  // namespace vbk
