// replay_main.cpp - runs a fuzz target over files, for builds without
// libFuzzer: every argument is a file, or a folder whose files are run in
// name order. A failed check or a sanitizer report ends the run.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

// Feeds stored inputs to a fuzz target one at a time, in a single process. The arguments are first
// expanded into one list of paths, and only then is each file read whole and passed on. The exit
// status is 2 for an empty list or a path that stat refuses, which also stops the files after it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Weak, so its address is null when the target defines no such function; main tests that before
// calling.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

bool IsFolder(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::vector<std::string> FilesOf(const std::string& folder) {
  std::vector<std::string> files;
  if (DIR* dir = opendir(folder.c_str()); dir != nullptr) {
    while (const dirent* entry = readdir(dir)) {
      const std::string path = folder + "/" + entry->d_name;
      if (entry->d_name[0] != '.' && !IsFolder(path)) files.push_back(path);
    }
    closedir(dir);
  }
  // readdir promises no order. The sort compares characters, so "10" runs before "9".
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (IsFolder(argument)) {
      const std::vector<std::string> found = FilesOf(argument);
      files.insert(files.end(), found.begin(), found.end());
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
    return 2;
  }
  for (const std::string& file : files) {
    struct stat status {};
    // ReadFile gives no bytes both for an empty file and for one it cannot open, so a missing path
    // has to be caught here.
    if (stat(file.c_str(), &status) != 0) {
      std::fprintf(stderr, "%s: cannot be read\n", file.c_str());
      return 2;
    }
    const std::vector<std::uint8_t> bytes = fuzz::ReadFile(file);
    std::fprintf(stderr, "%s: %zu bytes\n", file.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::fprintf(stderr, "%zu inputs run\n", files.size());
  return 0;
}
