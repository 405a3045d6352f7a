// fuzz_support.cpp - scratch folder, file helpers and failure reports.

#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "packer/block_writer.h"
#include "platform/files.h"

namespace fuzz {
namespace {

// Gives the fuzz targets their file access, through one scratch folder for the process. The first
// ScratchFolder call makes the folder and registers its removal; ScratchFile builds paths inside
// it. PackThroughFiles ties the parts together: it writes the book there, runs the pack from one
// file to the other and reads the result back, and a step that fails its check goes to Fail, which
// aborts.
std::string MakeFolder() {
  std::vector<std::string> parents = {"/dev/shm"};
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
    parents.emplace_back(tmp);
  }
  parents.emplace_back("/tmp");
  for (const std::string& parent : parents) {
    std::string pattern = parent + "/vbfuzz-XXXXXX";
    // mkdtemp writes the real name over the X's, so pattern must be a writable string and is
    // itself the result. A parent that is missing or refuses just passes the turn to the next.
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
  // rmdir takes only an empty folder, so the unlinks have to come first.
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
    // Registered after the static string is built, so at exit this handler runs before the string
    // is destroyed and g_folder still points to a live name.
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
    // write may take fewer bytes than asked: if 65536 of 100000 go out, the next turn offers the
    // remaining 34464.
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

std::vector<std::uint8_t> PackThroughFiles(std::span<const std::uint8_t> book, unsigned threads) {
  // Both names are fixed, so a later call reuses the same two paths; the bytes returned are a copy
  // in memory and outlast it.
  const std::string book_path = ScratchFile("BOOK");
  const std::string packed_path = ScratchFile("PACKED");
  FUZZ_CHECK(WriteFile(book_path, book));
  platform::File book_file;
  platform::File packed_file;
  FUZZ_CHECK(platform::Open(book_file, book_path, platform::OpenMode::kReadOnly) == 0);
  FUZZ_CHECK(platform::Open(packed_file, packed_path, platform::OpenMode::kCreate) == 0);
  packer::PackJob job;
  job.Threads = threads;
  const packer::PackStatus status =
      packer::PackBook(job, book_file, packed_file, static_cast<std::int32_t>(book.size()));
  FUZZ_CHECK(status.done() && status.code == 0);
  (void)platform::Close(book_file);
  (void)platform::Close(packed_file);
  return ReadFile(packed_path);
}

void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace fuzz
