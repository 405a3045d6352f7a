// console_capture.h - points the console at files for one test: keys and
// lines come from a given text, the screen goes to a file that can be read.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/console.h"
#include "tests/support/program_run.h"

namespace indexer_test {

class ConsoleCapture {
 public:
  explicit ConsoleCapture(std::string_view keys = "") {
    dir_.Write("keys", keys);
    input_ = open(dir_.File("keys").c_str(), O_RDONLY);
    output_ = open(dir_.File("screen").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    platform::SetConsoleDescriptors(input_, output_);
  }
  ~ConsoleCapture() {
    platform::SetConsoleDescriptors(0, 1);
    close(input_);
    close(output_);
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  [[nodiscard]] std::string Screen() const { return dir_.Read("screen"); }

 private:
  testing_support::ScratchDir dir_;
  int input_ = -1;
  int output_ = -1;
};

}  // namespace indexer_test
