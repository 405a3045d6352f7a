// file_calls.h - vbk's one way into the file services: whole files in, and
// output files that appear complete or not at all.
//
// An output file is written to a temporary file beside it, synced, and
// renamed over its name only when complete, so a failed run never leaves a
// partial file and an existing file is either replaced whole or untouched.
// Output to standard output or to a device goes through a temporary file in
// the temporary folder first, so that nothing reaches it from a pack that
// fails. Every function gives an empty text on success, or what went wrong,
// ready to follow "vbk: FILE: ".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"

namespace vbk {

// The name standard output goes by.
inline constexpr std::string_view kStandardStream = "-";

// Opens /dev/null on any of the descriptors 0, 1 and 2 that is closed, so
// that no file opened later takes their place; and makes SIGINT, SIGTERM and
// SIGHUP remove every temporary file of the run before they end it. Called
// once at the start, before any other thread.
void PrepareProcess();

// The path `name` denotes: the exact spelling when it exists, else the one
// file whose name matches it without regard to case, else `name` itself.
[[nodiscard]] std::string FindName(const std::string& name);

[[nodiscard]] bool Exists(const std::string& name);
[[nodiscard]] bool IsDirectory(const std::string& name);
[[nodiscard]] bool IsReadOnly(const std::string& name);

// What a failure code of the file services says.
[[nodiscard]] std::string CodeText(std::string_view what, platform::Code code);

// Why the regular file `name` cannot be read as an input of at most
// `largest` bytes (`too_large` when it is larger); empty when it can, with
// its size in `size`.
[[nodiscard]] std::string CheckInput(const std::string& name, std::size_t largest,
                                     const std::string& too_large, std::size_t& size);

// Reads the whole of the regular file `name` (CheckInput first).
[[nodiscard]] std::string ReadWholeFile(const std::string& name, std::size_t largest,
                                        const std::string& too_large,
                                        std::vector<std::uint8_t>& bytes);

// A file that appears under its name only when Finish() succeeds.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // removes the temporary file unless finished
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Begins the file `name` ("-": standard output). An existing file is
  // refused unless `replace` holds. The temporary is open and empty.
  [[nodiscard]] std::string Begin(const std::string& name, bool replace);
  // A scratch file in the temporary folder instead, never put in place.
  [[nodiscard]] std::string BeginScratch();
  [[nodiscard]] platform::File& file() { return file_; }
  // The temporary file's path, for a library that opens files by name.
  [[nodiscard]] const std::string& path() const { return temporary_; }
  // Writes `bytes` at the temporary file's position.
  [[nodiscard]] std::string Write(std::span<const std::uint8_t> bytes);
  // Syncs and closes the temporary and puts it in place.
  [[nodiscard]] std::string Finish();

 private:
  std::string name_;
  std::string temporary_;
  bool replace_ = false;
  bool stream_ = false;  // standard output or a device: copied there at the end
  platform::File file_;
};

// Writes `bytes` as the file `name`, through an OutputFile.
[[nodiscard]] std::string WriteWholeFile(const std::string& name,
                                         std::span<const std::uint8_t> bytes, bool replace);

}  // namespace vbk
