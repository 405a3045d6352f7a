// fuzz_support.cpp - scratch folder, file helpers and failure reports.

#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fuzz {
namespace {

std::string MakeFolder() {
  std::vector<std::string> parents = {"/dev/shm"};
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
    parents.emplace_back(tmp);
  }
  parents.emplace_back("/tmp");
  for (const std::string& parent : parents) {
    std::string pattern = parent + "/vbfuzz-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) return pattern;
  }
  std::fprintf(stderr, "fuzz: no scratch folder can be made\n");
  std::abort();
}

// Removes the folder and the plain files in it (the targets make no
// sub-folders).
void RemoveFolder(const std::string& folder) {
  if (DIR* dir = opendir(folder.c_str()); dir != nullptr) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") unlink((folder + "/" + name).c_str());
    }
    closedir(dir);
  }
  rmdir(folder.c_str());
}

std::string* g_folder = nullptr;

void RemoveAtExit() {
  if (g_folder != nullptr) RemoveFolder(*g_folder);
}

}  // namespace

const std::string& ScratchFolder() {
  if (g_folder == nullptr) {
    static std::string folder = MakeFolder();
    g_folder = &folder;
    std::atexit(RemoveAtExit);
  }
  return *g_folder;
}

std::string ScratchFile(std::string_view name) {
  std::string path = ScratchFolder();
  path += '/';
  path += name;
  return path;
}

bool WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  close(fd);
  return done == bytes.size();
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  close(fd);
  return bytes;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace fuzz
