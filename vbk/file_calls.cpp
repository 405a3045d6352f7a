// file_calls.cpp - whole files in and out over POSIX, with the platform
// layer's name resolution.
#include "vbk/file_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <array>
#include <csignal>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/files.h"

namespace vbk {
namespace {

std::string Failure(std::string_view what, int err) {
  std::string text(what);
  text += ": ";
  text += std::strerror(err);
  return text;
}

// The permission bits a new file gets: 0666 less the umask, read once
// (reading the umask means setting it, which must not race with a create).
mode_t NewFileMode() {
  static std::once_flag once;
  static mode_t mode = 0644;
  std::call_once(once, [] {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    mode = 0666 & ~mask;
  });
  return mode;
}

std::string WriteDescriptor(int descriptor, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure("cannot write", errno);
    if (n == 0) return Failure("cannot write", ENOSPC);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::string Folder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Where a write to `name` lands: a symbolic link means the file it points to.
std::string WriteTarget(const std::string& name) {
  const std::string resolved = FindName(name);
  struct stat info {};
  if (::lstat(resolved.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char* real = ::realpath(resolved.c_str(), nullptr);
    if (real != nullptr) {
      std::string target(real);
      std::free(real);
      return target;
    }
  }
  return resolved;
}

// The temporary files that exist now, for the signal handler to remove.
constexpr std::size_t kTemporarySlots = 256;
std::array<std::atomic<char*>, kTemporarySlots> temporaries{};

void Remember(const std::string& path) {
  char* copy = ::strdup(path.c_str());
  for (std::atomic<char*>& slot : temporaries) {
    char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, copy)) return;
  }
  std::free(copy);  // more at once than slots: only a signal would miss it
}

void Forget(const std::string& path) {
  for (std::atomic<char*>& slot : temporaries) {
    char* held = slot.load();
    if (held != nullptr && path == held && slot.compare_exchange_strong(held, nullptr)) {
      std::free(held);
      return;
    }
  }
}

extern "C" void RemoveTemporariesAndEnd(int signal_number) {
  for (std::atomic<char*>& slot : temporaries) {
    char* held = slot.exchange(nullptr);
    if (held != nullptr) ::unlink(held);
  }
  std::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

constexpr std::string_view kExists = "already exists (use -f to replace it)";

}  // namespace

void PrepareProcess() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1) continue;
    const int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != descriptor) {
      ::dup2(opened, descriptor);
      ::close(opened);
    }
  }
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

std::string FindName(const std::string& name) { return platform::ResolveName(name); }

bool Exists(const std::string& name) {
  struct stat info {};
  return ::stat(FindName(name).c_str(), &info) == 0;
}

bool IsDirectory(const std::string& name) {
  struct stat info {};
  return ::stat(FindName(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ReadWholeFile(const std::string& name, std::size_t largest,
                          const std::string& too_large, std::vector<std::uint8_t>& bytes) {
  const std::string path = FindName(name);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Failure("cannot open", errno);
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return Failure("cannot open", errno);
  std::string failure;
  if (::fstat(descriptor, &info) != 0) {
    failure = Failure("cannot read", errno);
  } else if (static_cast<std::uintmax_t>(info.st_size) > largest) {
    failure = too_large;
  } else {
    bytes.assign(static_cast<std::size_t>(info.st_size), 0);
    std::size_t total = 0;
    while (total < bytes.size()) {
      const ssize_t n = ::read(descriptor, bytes.data() + total, bytes.size() - total);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failure = Failure("cannot read", errno);
        break;
      }
      if (n == 0) break;
      total += static_cast<std::size_t>(n);
    }
    bytes.resize(total);  // a file that shrank while it was read
  }
  ::close(descriptor);
  return failure;
}

TemporaryBeside::~TemporaryBeside() {
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  Forget(path_);
}

std::string TemporaryBeside::Create(const std::string& name,
                                    std::span<const std::uint8_t> bytes) {
  target_ = WriteTarget(name);
  std::string pattern = Folder(target_) + "/.vbk-XXXXXX";
  const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) return Failure("cannot create a file beside it", errno);
  path_ = pattern;
  Remember(path_);
  std::string failure = WriteDescriptor(descriptor, bytes);
  if (::close(descriptor) != 0 && failure.empty()) failure = Failure("cannot write", errno);
  return failure;
}

std::string TemporaryBeside::Commit(bool replace) {
  struct stat info {};
  const bool exists = ::stat(target_.c_str(), &info) == 0;
  if (exists && !replace) return std::string(kExists);
  const mode_t mode = exists ? (info.st_mode & 07777) : NewFileMode();
  const int descriptor = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (descriptor < 0) return Failure("cannot write", errno);
  std::string failure;
  if (::fchmod(descriptor, mode) != 0) failure = Failure("cannot set its mode", errno);
  if (failure.empty() && ::fsync(descriptor) != 0) failure = Failure("cannot write", errno);
  if (::close(descriptor) != 0 && failure.empty()) failure = Failure("cannot write", errno);
  if (!failure.empty()) return failure;
  if (replace) {
    if (::rename(path_.c_str(), target_.c_str()) != 0) return Failure("cannot write", errno);
  } else if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) !=
             0) {
    return errno == EEXIST ? std::string(kExists) : Failure("cannot write", errno);
  }
  Forget(path_);
  path_.clear();
  return {};
}

std::string WriteWholeFile(const std::string& name, std::span<const std::uint8_t> bytes,
                           bool replace) {
  if (name == kStandardStream) {
    const std::string failure = WriteDescriptor(STDOUT_FILENO, bytes);
    return failure.empty() ? failure : "standard output: " + failure;
  }
  const std::string target = WriteTarget(name);
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    if (!replace) return std::string(kExists);
    if (S_ISDIR(info.st_mode)) return "is a folder";
    if (!S_ISREG(info.st_mode)) {
      // A device or a fifo is written directly: it cannot be replaced.
      const int descriptor = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (descriptor < 0) return Failure("cannot open", errno);
      std::string failure = WriteDescriptor(descriptor, bytes);
      if (::close(descriptor) != 0 && failure.empty()) failure = Failure("cannot write", errno);
      return failure;
    }
  }
  TemporaryBeside temporary;
  std::string failure = temporary.Create(target, bytes);
  if (failure.empty()) failure = temporary.Commit(replace);
  return failure;
}

}  // namespace vbk
