// file_calls.cpp - whole files in and out over the platform's file services.
#include "vbk/file_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "packer/error_table.h"

namespace vbk {
namespace {

constexpr std::string_view kExists = "already exists (use -f to replace it)";

std::string Failure(std::string_view what, int err) {
  std::string text(what);
  text += ": ";
  text += std::strerror(err);
  return text;
}

// The temporary files that exist now, for the signal handler to remove.
constexpr std::size_t kTemporarySlots = 256;
std::array<std::atomic<char*>, kTemporarySlots> temporaries{};

// Gives the slot that holds `path`, or kTemporarySlots when all are taken.
std::size_t Remember(const std::string& path) {
  char* copy = ::strdup(path.c_str());
  for (std::size_t i = 0; i < kTemporarySlots; ++i) {
    char* empty = nullptr;
    if (temporaries[i].compare_exchange_strong(empty, copy)) return i;
  }
  std::free(copy);  // more at once than slots: only a signal would miss it
  return kTemporarySlots;
}

void Forget(std::size_t slot) {
  if (slot < kTemporarySlots) std::free(temporaries[slot].exchange(nullptr));
}

extern "C" void RemoveTemporariesAndEnd(int signal_number) {
  for (std::atomic<char*>& slot : temporaries) {
    char* held = slot.exchange(nullptr);
    if (held != nullptr) ::unlink(held);
  }
  std::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

std::string CopyToDescriptor(int descriptor, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure("cannot write", errno);
    if (n == 0) return Failure("cannot write", ENOSPC);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

// Where a stream's bytes wait until they are complete.
std::string TemporaryFolderTarget() {
  const char* folder = std::getenv("TMPDIR");
  std::string target = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  return target + "/vbk-output";
}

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

bool IsReadOnly(const std::string& name) {
  struct stat info {};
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
  bytes.assign(size, 0);
  code = platform::ReadAll(file, bytes);
  (void)platform::Close(file);
  if (code != platform::kOk) return CodeText("cannot read", code);
  return {};
}

OutputFile::~OutputFile() {
  if (temporary_.empty()) return;
  (void)platform::Close(file_);
  (void)platform::RemoveFile(temporary_);
  Forget(slot_);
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
  const platform::Code code =
      platform::CreateTemporaryBeside(file_, stream_ ? TemporaryFolderTarget() : name);
  if (code != platform::kOk) return CodeText("cannot create a file beside it", code);
  temporary_ = file_.name;
  slot_ = Remember(temporary_);
  return {};
}

std::string OutputFile::BeginScratch() {
  const platform::Code code = platform::CreateTemporaryBeside(file_, TemporaryFolderTarget());
  if (code != platform::kOk) return CodeText("cannot create a scratch file", code);
  temporary_ = file_.name;
  slot_ = Remember(temporary_);
  return {};
}

std::string OutputFile::Write(std::span<const std::uint8_t> bytes) {
  const platform::Code code = platform::WriteAll(file_, bytes);
  return code == platform::kOk ? std::string() : CodeText("cannot write", code);
}

std::string OutputFile::Finish() {
  platform::Code code = platform::IsOpen(file_) ? platform::Sync(file_) : platform::kOk;
  if (const platform::Code closed = platform::Close(file_); code == platform::kOk) code = closed;
  if (code != platform::kOk) return CodeText("cannot write", code);
  if (stream_) {
    std::vector<std::uint8_t> bytes;
    std::string failure = ReadWholeFile(temporary_, SIZE_MAX, "", bytes);
    if (!failure.empty()) return failure;
    if (name_ == kStandardStream) return CopyToDescriptor(STDOUT_FILENO, bytes);
    const int descriptor = ::open(FindName(name_).c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return Failure("cannot open", errno);
    failure = CopyToDescriptor(descriptor, bytes);
    if (::close(descriptor) != 0 && failure.empty()) failure = Failure("cannot write", errno);
    return failure;
  }
  // A file that appeared since Begin is not replaced without -f.
  if (!replace_ && Exists(name_)) return std::string(kExists);
  code = platform::ReplaceFile(temporary_, name_);
  if (code != platform::kOk) return CodeText("cannot write", code);
  Forget(slot_);
  temporary_.clear();
  return {};
}

std::string WriteWholeFile(const std::string& name, std::span<const std::uint8_t> bytes,
                           bool replace) {
  OutputFile output;
  std::string failure = output.Begin(name, replace);
  if (failure.empty()) failure = output.Write(bytes);
  if (failure.empty()) failure = output.Finish();
  return failure;
}

}  // namespace vbk
