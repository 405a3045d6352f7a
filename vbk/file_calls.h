// file_calls.h - the file services vbk needs: whole files in, and output
// files that appear complete or not at all.
//
// An output file is written to a temporary file beside it, synced, and
// renamed over its name only when complete, so a failed run never leaves a
// partial file and an existing file is either replaced whole or untouched.
// Every function gives an empty text on success, or what went wrong, ready
// to follow "vbk: FILE: ".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vbk {

// The name standard output goes by.
inline constexpr std::string_view kStandardStream = "-";

// The path `name` denotes: the exact spelling when it exists, else a file
// whose name matches it without regard to case, else `name` itself.
[[nodiscard]] std::string FindName(const std::string& name);

[[nodiscard]] bool Exists(const std::string& name);
[[nodiscard]] bool IsDirectory(const std::string& name);

// Reads the whole of the regular file `name`; a file larger than `largest`
// gives `too_large`.
[[nodiscard]] std::string ReadWholeFile(const std::string& name, std::size_t largest,
                                        const std::string& too_large,
                                        std::vector<std::uint8_t>& bytes);

// Writes `bytes` as the file `name` ("-": standard output). An existing file
// is replaced only when `replace` holds; its permission bits are kept.
[[nodiscard]] std::string WriteWholeFile(const std::string& name,
                                         std::span<const std::uint8_t> bytes, bool replace);

// Opens /dev/null on any of the descriptors 0, 1 and 2 that is closed, so
// that no file opened later takes their place; and makes SIGINT, SIGTERM and
// SIGHUP remove every temporary file of the run before they end it. Called
// once at the start.
void PrepareProcess();

// A temporary file beside `name`, for a library that writes by name; it is
// removed when the object goes unless Commit() renamed it over `name`.
class TemporaryBeside {
 public:
  TemporaryBeside() = default;
  ~TemporaryBeside();
  TemporaryBeside(const TemporaryBeside&) = delete;
  TemporaryBeside& operator=(const TemporaryBeside&) = delete;

  // Creates the file, holding `bytes`.
  [[nodiscard]] std::string Create(const std::string& name, std::span<const std::uint8_t> bytes);
  [[nodiscard]] const std::string& path() const { return path_; }
  // Syncs it and renames it over the name given to Create (replacing only
  // when `replace` holds).
  [[nodiscard]] std::string Commit(bool replace);

 private:
  std::string target_;
  std::string path_;
};

}  // namespace vbk
