// files.cpp - byte files, case-blind names, directory search and attributes
// over POSIX descriptors.
#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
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

// How many entries of `folder` spell `component` without regard to case, up
// to two, and the name of the first.
struct CaseBlindMatch {
  int count = 0;
  std::string name;
};

CaseBlindMatch CaseBlindEntry(const std::string& folder, std::string_view component) {
  CaseBlindMatch match;
  DIR* dir = Os().opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return match;
  while (const dirent* entry = Os().readdir(dir)) {
    const std::string_view entry_name(entry->d_name);
    if (!EqualIgnoringCase(entry_name, component)) continue;
    if (++match.count == 1) match.name.assign(entry_name);
    if (match.count == 2) break;
  }
  Os().closedir(dir);
  return match;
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

// The longest name the file services take.
constexpr std::size_t kMaxName = 255;

// The folder part of `path` with its "/" ("" for a bare name).
std::string_view FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// Follows `path` through symbolic links to the name of the file they end at
// (which may not exist yet). A loop of links gives 3.
Code FollowLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (Os().lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return kOk;
    char buffer[PATH_MAX];
    const ssize_t length = Os().readlink(path.c_str(), buffer, sizeof buffer);
    if (length < 0) return CodeFromErrno(errno, Direction::kNone, path.c_str());
    if (static_cast<std::size_t>(length) >= sizeof buffer) return kPathNotFound;
    const std::string_view link(buffer, static_cast<std::size_t>(length));
    path = (!link.empty() && link[0] == '/') ? std::string(link)
                                            : std::string(FolderOf(path)).append(link);
  }
  return kPathNotFound;
}

// A fresh suffix for a temporary name: the process, a running count and the
// clock, mixed, so that names left by an earlier run rarely collide (and a
// collision only costs another try).
std::string UniqueSuffix() {
  static std::atomic<std::uint32_t> count{0};
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t mix = (static_cast<std::uint64_t>(getpid()) << 32) ^ ++count ^
                      static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^
                      static_cast<std::uint64_t>(now.tv_sec);
  mix = (mix ^ (mix >> 30)) * 0xBF58476D1CE4E5B9u;
  mix = (mix ^ (mix >> 27)) * 0x94D049BB133111EBu;
  mix ^= mix >> 31;
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  for (int i = 0; i < 8; ++i) {
    suffix.push_back(kDigits[mix % 36]);
    mix /= 36;
  }
  return suffix;
}

// `name` resolved component by component: the spelling given when it exists,
// else the one entry that matches it without regard to case, else (for a
// new name) the spelling given. Several entries that match and none spelled
// as given make the name ambiguous: 2 when it is the last component, 3 when
// it is a folder on the way. A name longer than 255 characters gives 3.
Code ResolvePath(std::string_view name, std::string& path) {
  path.clear();
  if (name.size() > kMaxName) return kPathNotFound;
  std::size_t start = 0;
  if (!name.empty() && name[0] == '/') {
    path = "/";
    start = 1;
  }
  bool missing = false;  // once a component matches nothing, keep the rest as given
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const bool last = end == name.size();
    const std::string_view component = name.substr(start, end - start);
    const std::size_t folder_length = path.size();
    path.append(component);
    if (!missing && !component.empty() && component != "." && component != ".." &&
        !Exists(path)) {
      const CaseBlindMatch match = CaseBlindEntry(path.substr(0, folder_length), component);
      if (match.count == 0) {
        missing = true;
      } else if (match.count == 1) {
        path.replace(folder_length, std::string::npos, match.name);
      } else {
        // Several spellings and none of them the one given: no choice is safe.
        return last ? kFileNotFound : kPathNotFound;
      }
    }
    if (last) break;
    path.push_back('/');
    start = end + 1;
  }
  return kOk;
}

// The name a replacement works on: `target` resolved, then through its links.
Code ResolveTarget(std::string_view target, std::string& path) {
  if (const Code code = ResolvePath(target, path); code != kOk) return code;
  return FollowLinks(path);
}

}  // namespace

std::string ResolveName(std::string_view name) {
  std::string path;
  if (ResolvePath(name, path) != kOk) path.assign(name);
  return path;
}

bool IsOpen(const File& file) { return file.descriptor >= 0; }

Code Open(File& file, std::string_view name, OpenMode mode) {
  CheckBreak();
  if (IsOpen(file)) Close(file);
  file.name.assign(name);
  std::string path;
  if (const Code code = ResolvePath(name, path); code != kOk) return code;
  if (mode != OpenMode::kReadOnly && IsReadOnlyFile(path)) return kAccessDenied;

  // O_NONBLOCK keeps the open of a pipe with no writer from waiting. A file
  // or device loses it again at once, so that its transfers block as usual;
  // a pipe or socket keeps it, so that a read never waits for a writer that
  // may never write (the one holding it open may be this very descriptor):
  // what it holds is read and the rest is its end.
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
  if (descriptor < 0) {
    const int err = errno;
    // A socket has a name in its folder but no file behind it: like a
    // folder, it opens for no one.
    struct stat named {};
    if (err == ENXIO && Os().stat(path.c_str(), &named) == 0 && S_ISSOCK(named.st_mode)) {
      return kAccessDenied;
    }
    return CodeFromErrno(err, Direction::kNone, path.c_str());
  }
  // A folder is not a file: it opens for no one, read-only included.
  struct stat info {};
  if (Os().fstat_kind(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
    Os().close(descriptor);
    return kAccessDenied;
  }
  if (!S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode)) {
    const int status = Os().get_flags(descriptor);
    if (status >= 0) Os().set_flags(descriptor, status & ~O_NONBLOCK);
  }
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
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;  // an empty pipe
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
      // A full pipe: wait until its reader takes some (Ctrl-C ends the wait).
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready = {file.descriptor, POLLOUT, 0};
        if (Os().poll(&ready, 1, -1) < 0 && errno != EINTR) {
          return CodeFromErrno(errno, Direction::kWrite);
        }
        CheckBreak();
        continue;
      }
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

Code Size64(File& file, std::int64_t& size) {
  size = 0;
  CheckBreak();
  if (!IsOpen(file)) return kInvalidHandle;
  struct stat info {};
  if (Os().fstat(file.descriptor, &info) != 0) return CodeFromErrno(errno);
  size = static_cast<std::int64_t>(info.st_size);
  return kOk;
}

bool IsRegularFile(const File& file) {
  if (!IsOpen(file)) return false;
  struct stat info {};
  return Os().fstat_kind(file.descriptor, &info) == 0 && S_ISREG(info.st_mode);
}

// Truncate, Sync and RemoveFile also serve the exit steps that clean up after
// a failure, so they do not act on Ctrl-C themselves.
Code Truncate(File& file, std::int32_t length) {
  if (!IsOpen(file)) return kInvalidHandle;
  if (length < 0) return kGeneralFailure;
  int result = 0;
  while ((result = Os().ftruncate(file.descriptor, static_cast<off_t>(length))) != 0 &&
         errno == EINTR) {
  }
  if (result != 0) return CodeFromErrno(errno, Direction::kWrite);
  return kOk;
}

Code Sync(File& file) {
  if (!IsOpen(file)) return kInvalidHandle;
  int result = 0;
  while ((result = Os().fsync(file.descriptor)) != 0 && errno == EINTR) {
  }
  if (result == 0) return kOk;
  switch (errno) {
    case EINVAL:  // a pipe, device or socket: nothing to sync
    case EROFS:
      return kOk;
    case EIO:
    case ENOSPC:
    case EDQUOT:
      return kWriteFault;
    default:
      return CodeFromErrno(errno, Direction::kWrite);
  }
}

void StartWriteBack(File& file, std::int32_t from, std::int32_t to) {
  if (!IsOpen(file) || to <= from) return;
  (void)Os().write_back(file.descriptor, static_cast<off_t>(from), static_cast<off_t>(to - from));
}

Code CreateTemporaryBeside(File& file, std::string_view target) {
  CheckBreak();
  if (IsOpen(file)) (void)Close(file);
  std::string path;
  if (const Code code = ResolveTarget(target, path); code != kOk) return code;

  struct stat info {};
  const bool keep_mode = Os().stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  const std::string folder(FolderOf(path));
  // "." name "." suffix ".tmp", with the target's name cut so that the
  // temporary's path stays within the limit of names. In a folder whose own
  // path leaves no room for that, the name is left out and the path is
  // longer: it is never resolved, only renamed or removed as it is.
  constexpr std::size_t kAdded = 1 + 1 + 8 + 4;
  const std::size_t room =
      folder.size() + kAdded < kMaxName ? kMaxName - kAdded - folder.size() : 0;
  const std::string_view base = LastComponent(path).substr(0, room);
  const int flags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = folder + "." + std::string(base) + "." + UniqueSuffix() + ".tmp";
    const int descriptor = Os().open(name.c_str(), flags, keep_mode ? 0600 : kNewFileMode);
    if (descriptor < 0) {
      if (errno == EEXIST || errno == EINTR) continue;
      return CodeFromErrno(errno, Direction::kNone, name.c_str());
    }
    if (keep_mode) {
      // The owner first: changing it may clear the set-id bits.
      if (info.st_uid != geteuid() || info.st_gid != getegid()) {
        (void)Os().fchown(descriptor, info.st_uid, info.st_gid);
      }
      if (Os().fchmod(descriptor, info.st_mode & 07777) != 0) {
        const int err = errno;
        Os().close(descriptor);
        Os().unlink(name.c_str());
        return CodeFromErrno(err);
      }
    }
    file.name = name;
    file.descriptor = descriptor;
    return kOk;
  }
  return kFileExists;
}

Code ReplaceFile(std::string_view temporary, std::string_view target) {
  std::string path;
  if (const Code code = ResolveTarget(target, path); code != kOk) return code;
  const std::string from(temporary);
  if (Os().rename(from.c_str(), path.c_str()) != 0) {
    return CodeFromErrno(errno, Direction::kNone, path.c_str());
  }
  return kOk;
}

Code RemoveFile(std::string_view name) {
  std::string path;
  if (const Code code = ResolvePath(name, path); code != kOk) return code;
  if (Os().unlink(path.c_str()) != 0) {
    return CodeFromErrno(errno, Direction::kNone, path.c_str());
  }
  return kOk;
}

Code RemoveTemporary(std::string_view temporary) {
  const std::string path(temporary);
  if (Os().unlink(path.c_str()) != 0) {
    return CodeFromErrno(errno, Direction::kNone, path.c_str());
  }
  return kOk;
}

bool FindFirst(std::string_view pattern, std::uint16_t search_attributes) {
  CheckBreak();
  if (pattern.size() > kMaxName) return false;
  const std::size_t slash = pattern.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
  if (last.empty()) return false;

  std::string path;
  if (!HasWildcards(last)) {
    if (ResolvePath(pattern, path) != kOk) return false;
    struct stat info {};
    if (Os().stat(path.c_str(), &info) != 0) return false;
    return FitsSearch(AttributesOf(info, path), search_attributes);
  }

  std::string folder;
  if (slash != std::string_view::npos) {
    if (slash == 0) {
      folder = "/";
    } else if (ResolvePath(pattern.substr(0, slash), folder) == kOk) {
      folder.push_back('/');
    } else {
      return false;
    }
  }
  DIR* dir = Os().opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = Os().readdir(dir)) {
    const std::string_view entry_name(entry->d_name);
    if (!MatchesPattern(last, entry_name)) continue;
    path = folder + std::string(entry_name);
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
  std::string path;
  struct stat a {};
  struct stat b {};
  if (ResolvePath(first, path) != kOk || Os().stat(path.c_str(), &a) != 0) return false;
  if (ResolvePath(second, path) != kOk || Os().stat(path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Code GetAttributes(std::string_view name, std::uint16_t& attributes) {
  attributes = 0;
  CheckBreak();
  std::string path;
  if (const Code code = ResolvePath(name, path); code != kOk) return code;
  struct stat info {};
  if (Os().stat(path.c_str(), &info) != 0) return CodeFromErrno(errno, Direction::kNone, path.c_str());
  attributes = AttributesOf(info, path);
  return kOk;
}

Code SetAttributes(std::string_view name, std::uint16_t attributes) {
  std::string path;
  if (const Code code = ResolvePath(name, path); code != kOk) return code;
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
