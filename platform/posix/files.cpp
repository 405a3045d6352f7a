// files.cpp - byte files, case-blind names, directory search and attributes
// over POSIX descriptors.
#include "platform/files.h"

#include <cerrno>
#include <climits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ascii.h"
#include "platform/exit_steps.h"
#include "platform/file_services.h"

namespace platform {
namespace {

// Every system call below goes through the table in use.
const FileServices& Os() { return CurrentFileServices(); }

constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kNewFileMode = 0666;  // less the umask

bool Exists(const std::string& path) {
  struct stat info {};
  return Os().lstat(path.c_str(), &info) == 0;
}

// The entry of `folder` whose name equals `component` without regard to case;
// when several do, the first in byte order. Empty when none does.
std::string CaseBlindEntry(const std::string& folder, std::string_view component) {
  DIR* dir = Os().opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return {};
  std::string best;
  bool found = false;
  while (const dirent* entry = Os().readdir(dir)) {
    const std::string_view entry_name(entry->d_name);
    if (!EqualIgnoringCase(entry_name, component)) continue;
    if (!found || entry_name < std::string_view(best)) {
      best.assign(entry_name);
      found = true;
    }
  }
  Os().closedir(dir);
  return best;
}

// "*" matches any run of characters, "?" any one; letters match either case.
bool MatchesPattern(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string_view LastComponent(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::uint16_t AttributesOf(const struct stat& info, std::string_view resolved_name) {
  std::uint16_t attributes = 0;
  if ((info.st_mode & kAnyWriteBit) == 0) attributes |= kAttrReadOnly;
  const std::string_view last = LastComponent(resolved_name);
  if (!last.empty() && last[0] == '.' && last != "." && last != "..") {
    attributes |= kAttrHidden;
  }
  if (S_ISDIR(info.st_mode)) {
    attributes |= kAttrDirectory;
  } else if (!S_ISREG(info.st_mode)) {
    attributes |= kAttrSystem;
  }
  return attributes;
}

// An entry is found when every special attribute it has (hidden, system,
// volume, directory) is among the search attributes.
bool FitsSearch(std::uint16_t attributes, std::uint16_t search_attributes) {
  constexpr std::uint16_t kSpecial = kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory;
  return (attributes & kSpecial & ~search_attributes) == 0;
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// Whether `path` names an existing regular file that nobody may write to.
bool IsReadOnlyFile(const std::string& path) {
  struct stat info {};
  if (Os().stat(path.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && (info.st_mode & kAnyWriteBit) == 0;
}

}  // namespace

std::string ResolveName(std::string_view name) {
  std::string resolved;
  std::size_t start = 0;
  if (!name.empty() && name[0] == '/') {
    resolved = "/";
    start = 1;
  }
  bool missing = false;  // once a component matches nothing, keep the rest as given
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view component = name.substr(start, end - start);
    const std::string folder = resolved;
    std::string candidate = resolved;
    candidate.append(component);
    if (!missing && !component.empty() && component != "." && component != ".." &&
        !Exists(candidate)) {
      const std::string match = CaseBlindEntry(folder, component);
      if (match.empty()) {
        missing = true;
      } else {
        candidate = folder + match;
      }
    }
    resolved = std::move(candidate);
    if (end == name.size()) break;
    resolved.push_back('/');
    start = end + 1;
  }
  return resolved;
}

bool IsOpen(const File& file) { return file.descriptor >= 0; }

Code Open(File& file, std::string_view name, OpenMode mode) {
  CheckBreak();
  if (IsOpen(file)) Close(file);
  file.name.assign(name);
  const std::string path = ResolveName(name);
  if (mode != OpenMode::kReadOnly && IsReadOnlyFile(path)) return kAccessDenied;

  // O_NONBLOCK keeps the open of a pipe with no writer from waiting; it is
  // taken off again at once so that transfers block as usual.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  switch (mode) {
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kReadOnly: flags |= O_RDONLY; break;
    case OpenMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  int descriptor = -1;
  while ((descriptor = Os().open(path.c_str(), flags, kNewFileMode)) < 0 && errno == EINTR) {
    CheckBreak();
  }
  if (descriptor < 0) return CodeFromErrno(errno, Direction::kNone, path.c_str());
  // A folder is not a file: it opens for no one, read-only included.
  struct stat info {};
  if (Os().fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
    Os().close(descriptor);
    return kAccessDenied;
  }
  const int status = Os().get_flags(descriptor);
  if (status >= 0) Os().set_flags(descriptor, status & ~O_NONBLOCK);
  file.descriptor = descriptor;
  return kOk;
}

Code Close(File& file) {
  if (!IsOpen(file)) return kOk;
  const int result = Os().close(file.descriptor);
  file.descriptor = -1;
  // The descriptor is gone after EINTR as well; only a failed flush counts.
  if (result != 0 && errno != EINTR) return CodeFromErrno(errno, Direction::kWrite);
  return kOk;
}

Code Read(File& file, std::span<std::uint8_t> buffer, std::size_t& moved) {
  moved = 0;
  CheckBreak();
  if (!IsOpen(file)) return kInvalidHandle;
  while (moved < buffer.size()) {
    const ssize_t got = Os().read(file.descriptor, buffer.data() + moved, buffer.size() - moved);
    if (got < 0) {
      if (errno == EINTR) {
        CheckBreak();
        continue;
      }
      return CodeFromErrno(errno, Direction::kRead);
    }
    if (got == 0) break;  // end of file
    moved += static_cast<std::size_t>(got);
  }
  return kOk;
}

Code Write(File& file, std::span<const std::uint8_t> bytes, std::size_t& moved) {
  moved = 0;
  CheckBreak();
  if (!IsOpen(file)) return kInvalidHandle;
  while (moved < bytes.size()) {
    const ssize_t put = Os().write(file.descriptor, bytes.data() + moved, bytes.size() - moved);
    if (put < 0) {
      if (errno == EINTR) {
        CheckBreak();
        continue;
      }
      // A full disk (or a file grown to its limit) is a short write; the
      // caller sees it in `moved`.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
      return CodeFromErrno(errno, Direction::kWrite);
    }
    if (put == 0) break;
    moved += static_cast<std::size_t>(put);
  }
  return kOk;
}

Code ReadAll(File& file, std::span<std::uint8_t> buffer) {
  std::size_t moved = 0;
  const Code code = Read(file, buffer, moved);
  if (code != kOk) return code;
  return moved == buffer.size() ? kOk : kDiskReadError;
}

Code WriteAll(File& file, std::span<const std::uint8_t> bytes) {
  std::size_t moved = 0;
  const Code code = Write(file, bytes, moved);
  if (code != kOk) return code;
  return moved == bytes.size() ? kOk : kDiskWriteError;
}

Code Size(File& file, std::int32_t& size) {
  size = 0;
  CheckBreak();
  if (!IsOpen(file)) return kInvalidHandle;
  struct stat info {};
  if (Os().fstat(file.descriptor, &info) != 0) return CodeFromErrno(errno);
  if (info.st_size > INT32_MAX) return kGeneralFailure;
  size = static_cast<std::int32_t>(info.st_size);
  return kOk;
}

Code Position(File& file, std::int32_t& position) {
  position = 0;
  CheckBreak();
  if (!IsOpen(file)) return kInvalidHandle;
  const off_t at = Os().seek(file.descriptor, 0, SEEK_CUR);
  if (at < 0) return CodeFromErrno(errno);
  if (at > INT32_MAX) return kGeneralFailure;
  position = static_cast<std::int32_t>(at);
  return kOk;
}

Code Seek(File& file, std::int32_t position) {
  CheckBreak();
  if (!IsOpen(file)) return kInvalidHandle;
  if (Os().seek(file.descriptor, static_cast<off_t>(position), SEEK_SET) < 0) {
    return CodeFromErrno(errno);
  }
  return kOk;
}

bool FindFirst(std::string_view pattern, std::uint16_t search_attributes) {
  CheckBreak();
  const std::size_t slash = pattern.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
  if (last.empty()) return false;

  if (!HasWildcards(last)) {
    const std::string path = ResolveName(pattern);
    struct stat info {};
    if (Os().stat(path.c_str(), &info) != 0) return false;
    return FitsSearch(AttributesOf(info, path), search_attributes);
  }

  std::string folder;
  if (slash != std::string_view::npos) {
    folder = slash == 0 ? std::string("/") : ResolveName(pattern.substr(0, slash)) + "/";
  }
  DIR* dir = Os().opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = Os().readdir(dir)) {
    const std::string_view entry_name(entry->d_name);
    if (!MatchesPattern(last, entry_name)) continue;
    const std::string path = folder + std::string(entry_name);
    struct stat info {};
    if (Os().stat(path.c_str(), &info) != 0) continue;
    if (FitsSearch(AttributesOf(info, path), search_attributes)) {
      found = true;
      break;
    }
  }
  Os().closedir(dir);
  return found;
}

bool SameFile(std::string_view first, std::string_view second) {
  struct stat a {};
  struct stat b {};
  if (Os().stat(ResolveName(first).c_str(), &a) != 0) return false;
  if (Os().stat(ResolveName(second).c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Code GetAttributes(std::string_view name, std::uint16_t& attributes) {
  attributes = 0;
  CheckBreak();
  const std::string path = ResolveName(name);
  struct stat info {};
  if (Os().stat(path.c_str(), &info) != 0) return CodeFromErrno(errno, Direction::kNone, path.c_str());
  attributes = AttributesOf(info, path);
  return kOk;
}

Code SetAttributes(std::string_view name, std::uint16_t attributes) {
  const std::string path = ResolveName(name);
  struct stat info {};
  if (Os().stat(path.c_str(), &info) != 0) return CodeFromErrno(errno, Direction::kNone, path.c_str());
  mode_t mode = info.st_mode & 07777;
  if ((attributes & kAttrReadOnly) != 0) {
    mode &= ~kAnyWriteBit;
  } else if ((mode & kAnyWriteBit) == 0) {
    mode |= S_IWUSR;
  }
  if (mode == (info.st_mode & 07777)) return kOk;
  if (Os().chmod(path.c_str(), mode) != 0) return CodeFromErrno(errno, Direction::kNone, path.c_str());
  return kOk;
}

}  // namespace platform
