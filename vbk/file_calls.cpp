// file_calls.cpp - whole files in and out over the platform's file services.
#include "vbk/file_calls.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "packer/error_table.h"
#include "platform/exit_steps.h"

namespace vbk {
namespace {

// Reads files whole into memory and writes them through temporaries kept in one shared list. Input
// passes CheckInput's limit before a buffer is sized and filled. Output goes through Begin, Write
// and Finish in that order, while BeginScratch serves callers that only need a path. The list
// `temporaries`, guarded by temporaries_lock, links each OutputFile with the signal thread that
// PrepareProcess starts, so creation, renaming and removal take that lock.
constexpr std::string_view kExists = "already exists (use -f to replace it)";

std::string Failure(std::string_view what, int err) {
  std::string text(what);
  text += ": ";
  text += std::strerror(err);
  return text;
}

// The temporary files that exist now. A file is created and listed, and
// put in place or removed and struck off, under one lock, so that the
// thread that acts on an ending signal (below) never misses one.
std::mutex temporaries_lock;
std::set<std::string> temporaries;

// Only a successful creation is listed, so a failed one leaves nothing to strike off. Callers copy
// file.name into temporary_, the same text that is erased from the list later.
platform::Code CreateListed(platform::File& file, std::string_view target) {
  const std::lock_guard guard(temporaries_lock);
  const platform::Code code = platform::CreateTemporaryBeside(file, target);
  if (code == platform::kOk) temporaries.insert(file.name);
  return code;
}

// The signals that end a run: blocked in every thread, and waited for by
// one thread of their own, which removes every temporary file and then ends
// the process by the same signal.
sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal_number);
  return set;
}

[[noreturn]] void EndOnSignal() {
  const sigset_t set = EndingSignals();
  int signal_number = SIGTERM;
  // sigwait returns an error number instead of 0 when it fails, and then signal_number holds no
  // signal to act on.
  while (sigwait(&set, &signal_number) != 0) {
  }
  {
    // Held through the raise below, so no other thread can create or rename a listed temporary
    // between the removal and the end of the process.
    const std::lock_guard guard(temporaries_lock);
    for (const std::string& path : temporaries) ::unlink(path.c_str());
    // The signal is still blocked in this thread, so a raise alone would stay pending. With the
    // default action set and the mask lifted, the process dies by the signal and its parent sees
    // that.
    std::signal(signal_number, SIG_DFL);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal_number);
  }
  // Reached only if the raise did not end the process. The status follows the shell's convention:
  // SIGINT, 2, gives 130.
  std::_Exit(128 + signal_number);
}

// write may take fewer bytes than offered, so the span shrinks by what was taken: of 10000 bytes
// with 4096 written, the next turn offers 5904.
std::string CopyToDescriptor(int descriptor, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure("cannot write", errno);
    // A write of 0 bytes sets no errno and would repeat forever, so it is reported as a full
    // device.
    if (n == 0) return Failure("cannot write", ENOSPC);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

// Where a stream's bytes wait until they are complete.
std::string TemporaryFolderTarget() {
  // An unset and an empty TMPDIR both fall back to /tmp. The result is the name a temporary is
  // created beside, not the temporary itself.
  const char* folder = std::getenv("TMPDIR");
  std::string target = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  return target + "/vbk-output";
}

}  // namespace

void PrepareProcess() {
  platform::OpenClosedStandardDescriptors();
  // Before any other thread exists, so that every one inherits the mask.
  const sigset_t set = EndingSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Detached because the thread waits in sigwait for the rest of the run and nothing joins it.
  // sigwait needs the signals blocked, hence the mask first.
  std::thread(EndOnSignal).detach();
}

std::string FindName(const std::string& name) { return platform::ResolveName(name); }

bool Exists(const std::string& name) {
  struct stat info {};
  // stat follows symbolic links, so a link whose target is gone counts as not existing, as does a
  // path that stat cannot reach.
  return ::stat(FindName(name).c_str(), &info) == 0;
}

bool IsDirectory(const std::string& name) {
  struct stat info {};
  return ::stat(FindName(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsReadOnly(const std::string& name) {
  struct stat info {};
  // Looks at the mode bits alone: 0444 is read-only, 0644 is not, whoever runs the program.
  return ::stat(FindName(name).c_str(), &info) == 0 && (info.st_mode & 0222) == 0;
}

std::string CodeText(std::string_view what, platform::Code code) {
  return std::string(what) + ": " + std::string(packer::ErrorMessage(code)) + " (dos error " +
         std::to_string(code) + ")";
}

std::string CheckInput(const std::string& name, std::size_t largest, const std::string& too_large,
                       std::size_t& size) {
  struct stat info {};
  if (::stat(FindName(name).c_str(), &info) != 0) return Failure("cannot open", errno);
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  // Compared before the size is narrowed to size_t. `size` is set only on success.
  if (static_cast<std::uintmax_t>(info.st_size) > largest) return too_large;
  size = static_cast<std::size_t>(info.st_size);
  return {};
}

std::string ReadWholeFile(const std::string& name, std::size_t largest,
                          const std::string& too_large, std::vector<std::uint8_t>& bytes) {
  std::size_t size = 0;
  std::string failure = CheckInput(name, largest, too_large, size);
  if (!failure.empty()) return failure;
  platform::File file;
  platform::Code code = platform::Open(file, name, platform::OpenMode::kReadOnly);
  if (code != platform::kOk) return CodeText("cannot open", code);
  // The size is already within `largest` here, so an oversized file is refused before memory is
  // taken for it.
  bytes.assign(size, 0);
  code = platform::ReadAll(file, bytes);
  (void)platform::Close(file);
  if (code != platform::kOk) return CodeText("cannot read", code);
  return {};
}

OutputFile::~OutputFile() {
  // temporary_ is empty when nothing was begun or when Finish renamed the file. Stream output and
  // scratch files keep it set, so their temporaries are removed here even after success.
  if (temporary_.empty()) return;
  (void)platform::Close(file_);
  const std::lock_guard guard(temporaries_lock);
  (void)platform::RemoveTemporary(temporary_);
  temporaries.erase(temporary_);
}

std::string OutputFile::Begin(const std::string& name, bool replace) {
  name_ = name;
  replace_ = replace;
  stream_ = name == kStandardStream;
  struct stat info {};
  if (!stream_ && ::stat(FindName(name).c_str(), &info) == 0) {
    if (!replace) return std::string(kExists);
    if (S_ISDIR(info.st_mode)) return "is a folder";
    stream_ = !S_ISREG(info.st_mode);  // a device cannot be replaced: it is written
  }
  // The temporary for a regular file shares its folder because a rename cannot cross file systems.
  // Streams have no such need and use the temporary folder.
  const platform::Code code = CreateListed(file_, stream_ ? TemporaryFolderTarget() : name);
  if (code != platform::kOk) return CodeText("cannot create a file beside it", code);
  temporary_ = file_.name;
  return {};
}

std::string OutputFile::BeginScratch() {
  const platform::Code code = CreateListed(file_, TemporaryFolderTarget());
  if (code != platform::kOk) return CodeText("cannot create a scratch file", code);
  temporary_ = file_.name;
  return {};
}

std::string OutputFile::Write(std::span<const std::uint8_t> bytes) {
  const platform::Code code = platform::WriteAll(file_, bytes);
  return code == platform::kOk ? std::string() : CodeText("cannot write", code);
}

std::string OutputFile::Finish() {
  // The caller may have closed the file already, as vbk index does before the builder opens it by
  // name; then there is nothing to sync.
  platform::Code code = platform::IsOpen(file_) ? platform::Sync(file_) : platform::kOk;
  // The close always runs, but its code counts only if the sync succeeded, so the first failure is
  // the one reported.
  if (const platform::Code closed = platform::Close(file_); code == platform::kOk) code = closed;
  if (code != platform::kOk) return CodeText("cannot write", code);
  if (stream_) {
    std::vector<std::uint8_t> bytes;
    // SIZE_MAX sets no limit, so the empty too-large text is never returned.
    std::string failure = ReadWholeFile(temporary_, SIZE_MAX, "", bytes);
    if (!failure.empty()) return failure;
    if (name_ == kStandardStream) return CopyToDescriptor(STDOUT_FILENO, bytes);
    // Without O_CREAT, a device that vanished since Begin is an error and not a new plain file.
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int descriptor = ::open(FindName(name_).c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return Failure("cannot open", errno);
    failure = CopyToDescriptor(descriptor, bytes);
    if (::close(descriptor) != 0 && failure.empty()) failure = Failure("cannot write", errno);
    return failure;
  }
  // A file that appeared since Begin is not replaced without -f.
  if (!replace_ && Exists(name_)) return std::string(kExists);
  // Covers both the rename and the erase, so the signal thread never sees a listed name that has
  // already been moved.
  const std::lock_guard guard(temporaries_lock);
  code = platform::ReplaceFile(temporary_, name_);
  if (code != platform::kOk) return CodeText("cannot write", code);
  temporaries.erase(temporary_);
  // Tells the destructor that there is nothing left to remove.
  temporary_.clear();
  return {};
}

std::string WriteWholeFile(const std::string& name, std::span<const std::uint8_t> bytes,
                           bool replace) {
  OutputFile output;
  std::string failure = output.Begin(name, replace);
  // Each step runs only if the one before gave no failure text. On failure the destructor of
  // `output` discards the temporary.
  if (failure.empty()) failure = output.Write(bytes);
  if (failure.empty()) failure = output.Finish();
  return failure;
}

}  // namespace vbk
