// fuzz_support.h - what the fuzz targets share: a scratch folder for the
// files a target writes, whole-file reads and writes, a whole pack through
// files, and the checks that end the run when an invariant fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// A folder of this process's own, under /dev/shm when it can be used there,
// else under TMPDIR or /tmp; made on the first call, removed at the end of
// the process.
[[nodiscard]] const std::string& ScratchFolder();

// ScratchFolder() + "/" + name
[[nodiscard]] std::string ScratchFile(std::string_view name);

// Replaces the file with `bytes`; false when it cannot.
bool WriteFile(const std::string& path, std::span<const std::uint8_t> bytes);
// The whole file; empty when it cannot be read.
[[nodiscard]] std::vector<std::uint8_t> ReadFile(const std::string& path);
void RemoveFile(const std::string& path);

// Packs `book` through the pack loop corvane uses, with `threads` coder
// threads, from a file in the scratch folder into another, and gives the
// packed bytes. The pack must succeed.
[[nodiscard]] std::vector<std::uint8_t> PackThroughFiles(std::span<const std::uint8_t> book,
                                                         unsigned threads);

// An invariant of the code under test failed: tells which, with the file
// and line, and aborts so that the fuzzer keeps the input.
[[noreturn]] void Fail(const char* what, const char* file, int line);

}  // namespace fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::fuzz::Fail(#condition, __FILE__, __LINE__))
