// faulty_files.cpp - the fault-injecting file services table.
#include "tests/support/faulty_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>

namespace testing_support {

namespace {
// Plain function pointers carry no object, so the functions below find their faults and counts
// through this pointer. Install sets it and Remove clears it; while it is null, Fails lets a call
// pass uncounted.
FaultyFiles* g_installed = nullptr;
}  // namespace

// The table's functions: each counts its call, fails it when a fault says so
// and otherwise hands it to the POSIX table.
struct FaultyCalls {
  // Real calls go to the POSIX table by name, not to the services in use, which would lead
  // straight back into these functions.
  static const platform::FileServices& Posix() { return platform::PosixFileServices(); }

  // Gives true when the call is to fail (errno is then set).
  static bool Fails(FileCall call, std::size_t* count = nullptr) {
    if (g_installed == nullptr) return false;
    // Next counts the call even when no fault fits, so it must run exactly once per call.
    const FaultyFiles::Fault* fault = g_installed->Next(call);
    if (fault == nullptr) return false;
    if (fault->err != 0) {
      errno = fault->err;
      return true;
    }
    // The smaller value wins: a fault of 10 bytes cuts a request of 4096 to 10 but leaves a
    // request of 4 alone. Calls that pass no count go through unchanged.
    if (count != nullptr) *count = std::min(*count, fault->bytes);
    return false;
  }

  static int Open(const char* path, int flags, mode_t mode) {
    return Fails(FileCall::kOpen) ? -1 : Posix().open(path, flags, mode);
  }
  static int Close(int descriptor) {
    // A failed close still releases the descriptor, as on POSIX systems.
    if (Fails(FileCall::kClose)) {
      // The real close may overwrite errno, and the caller must see the error of the fault.
      const int err = errno;
      Posix().close(descriptor);
      errno = err;
      return -1;
    }
    return Posix().close(descriptor);
  }
  static ssize_t Read(int descriptor, void* buffer, std::size_t count) {
    // count is this function's own copy, so Fails can shrink it; the caller learns of it only from
    // the smaller result.
    if (Fails(FileCall::kRead, &count)) return -1;
    // A count cut to 0 returns without a real read, so the file offset stays where it was.
    return count == 0 ? 0 : Posix().read(descriptor, buffer, count);
  }
  static ssize_t Write(int descriptor, const void* bytes, std::size_t count) {
    if (Fails(FileCall::kWrite, &count)) return -1;
    return count == 0 ? 0 : Posix().write(descriptor, bytes, count);
  }
  static off_t Seek(int descriptor, off_t offset, int whence) {
    return Fails(FileCall::kSeek) ? -1 : Posix().seek(descriptor, offset, whence);
  }
  static int Fstat(int descriptor, struct stat* info) {
    return Fails(FileCall::kSize) ? -1 : Posix().fstat(descriptor, info);
  }
  // Counted apart from Fstat, so a test can fail the check of a file's kind and leave the size
  // query working.
  static int FstatKind(int descriptor, struct stat* info) {
    return Fails(FileCall::kKind) ? -1 : Posix().fstat_kind(descriptor, info);
  }
  static int Stat(const char* path, struct stat* info) {
    return Fails(FileCall::kNameInfo) ? -1 : Posix().stat(path, info);
  }
  static int Lstat(const char* path, struct stat* info) {
    return Fails(FileCall::kNameInfo) ? -1 : Posix().lstat(path, info);
  }
  // Shares one count with Stat and Lstat: after one call of each, a readlink is call 3 of
  // kNameInfo.
  static ssize_t Readlink(const char* path, char* buffer, std::size_t size) {
    return Fails(FileCall::kNameInfo) ? -1 : Posix().readlink(path, buffer, size);
  }
  static int GetFlags(int descriptor) {
    return Fails(FileCall::kFlags) ? -1 : Posix().get_flags(descriptor);
  }
  static int SetFlags(int descriptor, int flags) {
    return Fails(FileCall::kFlags) ? -1 : Posix().set_flags(descriptor, flags);
  }
  static int Poll(pollfd* descriptors, nfds_t count, int timeout) {
    return Fails(FileCall::kFlags) ? -1 : Posix().poll(descriptors, count, timeout);
  }
  static int Fsync(int descriptor) {
    return Fails(FileCall::kSync) ? -1 : Posix().fsync(descriptor);
  }
  static int WriteBack(int descriptor, off_t offset, off_t count) {
    return Fails(FileCall::kWriteBack) ? -1 : Posix().write_back(descriptor, offset, count);
  }
  static int Ftruncate(int descriptor, off_t length) {
    return Fails(FileCall::kTruncate) ? -1 : Posix().ftruncate(descriptor, length);
  }
  static int Fchmod(int descriptor, mode_t mode) {
    return Fails(FileCall::kMode) ? -1 : Posix().fchmod(descriptor, mode);
  }
  static int Fchown(int descriptor, uid_t owner, gid_t group) {
    return Fails(FileCall::kMode) ? -1 : Posix().fchown(descriptor, owner, group);
  }
  static int Chmod(const char* path, mode_t mode) {
    return Fails(FileCall::kMode) ? -1 : Posix().chmod(path, mode);
  }
  static int Rename(const char* from, const char* to) {
    return Fails(FileCall::kRename) ? -1 : Posix().rename(from, to);
  }
  static int Unlink(const char* path) {
    return Fails(FileCall::kUnlink) ? -1 : Posix().unlink(path);
  }
  static DIR* Opendir(const char* path) {
    return Fails(FileCall::kFolder) ? nullptr : Posix().opendir(path);
  }
  // Null also stands for the end of the folder; only the errno set by Fails tells the two apart.
  static dirent* Readdir(DIR* folder) {
    return Fails(FileCall::kFolder) ? nullptr : Posix().readdir(folder);
  }
  static int Closedir(DIR* folder) {
    if (Fails(FileCall::kFolder)) {
      Posix().closedir(folder);
      return -1;
    }
    return Posix().closedir(folder);
  }
};

// Designated initializers must keep the order in which FileServices declares its fields.
FaultyFiles::FaultyFiles()
    : table_{
          .open = FaultyCalls::Open,
          .close = FaultyCalls::Close,
          .read = FaultyCalls::Read,
          .write = FaultyCalls::Write,
          .seek = FaultyCalls::Seek,
          .fstat = FaultyCalls::Fstat,
          .fstat_kind = FaultyCalls::FstatKind,
          .stat = FaultyCalls::Stat,
          .lstat = FaultyCalls::Lstat,
          .readlink = FaultyCalls::Readlink,
          .get_flags = FaultyCalls::GetFlags,
          .set_flags = FaultyCalls::SetFlags,
          .poll = FaultyCalls::Poll,
          .fsync = FaultyCalls::Fsync,
          .write_back = FaultyCalls::WriteBack,
          .ftruncate = FaultyCalls::Ftruncate,
          .fchmod = FaultyCalls::Fchmod,
          .fchown = FaultyCalls::Fchown,
          .chmod = FaultyCalls::Chmod,
          .rename = FaultyCalls::Rename,
          .unlink = FaultyCalls::Unlink,
          .opendir = FaultyCalls::Opendir,
          .readdir = FaultyCalls::Readdir,
          .closedir = FaultyCalls::Closedir,
      } {}

// Otherwise the file services would keep a pointer to a destroyed table.
FaultyFiles::~FaultyFiles() { Remove(); }

// err must not be 0, because Fails takes 0 as the mark of a short transfer.
void FaultyFiles::FailNth(FileCall call, int nth, int err) {
  faults_.push_back({call, nth, err, 0, false});
}

// Only Read and Write hand their count to Fails, so for other kinds this fault changes nothing.
void FaultyFiles::ShortNth(FileCall call, int nth, std::size_t bytes) {
  faults_.push_back({call, nth, 0, bytes, false});
}

void FaultyFiles::FailFrom(FileCall call, int nth, int err) {
  faults_.push_back({call, nth, err, 0, true});
}

void FaultyFiles::ShortFrom(FileCall call, int nth, std::size_t bytes) {
  faults_.push_back({call, nth, 0, bytes, true});
}

void FaultyFiles::Install() {
  // Installing the same object again is allowed and restarts its counts. A second object would
  // silently displace the first, so the process stops instead.
  if (g_installed != nullptr && g_installed != this) {
    std::fputs("FaultyFiles: another table is installed\n", stderr);
    std::abort();
  }
  // Only the counts are cleared. Armed faults stay, so they fit again after a new Install.
  std::fill(std::begin(calls_), std::end(calls_), 0);
  g_installed = this;
  installed_ = true;
  platform::UseFileServices(&table_);
}

void FaultyFiles::Remove() {
  // An object that is not installed must leave the shared state alone, or destroying it would take
  // out another object's table.
  if (!installed_) return;
  platform::UseFileServices(nullptr);
  g_installed = nullptr;
  installed_ = false;
}

int FaultyFiles::Calls(FileCall call) const { return calls_[static_cast<int>(call)]; }

const FaultyFiles::Fault* FaultyFiles::Next(FileCall call) {
  // Counting comes before the search, so the first call since Install has nth 1.
  const int nth = ++calls_[static_cast<int>(call)];
  for (const Fault& fault : faults_) {
    // With nth 3, FailNth fits call 3 alone, while FailFrom fits 3, 4 and so on.
    if (fault.call == call && (fault.nth == nth || (fault.onward && nth > fault.nth))) {
      // This points into faults_, so it holds only until another fault is armed.
      return &fault;
    }
  }
  return nullptr;
}

}  // namespace testing_support
