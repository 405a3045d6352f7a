// faulty_files.h - a file services table for tests that fails chosen calls.
//
// It passes every call to the POSIX table and counts the calls of each kind
// since Install(). Armed faults act on the Nth call of a kind (counted from
// 1): FailNth makes it fail with a chosen errno; ShortNth makes a read or a
// write move at most a chosen number of bytes (0 reads as the end of the
// file, or a write that stores nothing). FailFrom and ShortFrom act on the
// Nth call and every one after it (a disk that stays full, a file cut short
// by someone else). Several faults may be armed at once; the first armed
// that fits a call acts on it.
//
//   testing_support::FaultyFiles faults;
//   faults.FailNth(testing_support::FileCall::kWrite, 3, ENOSPC);
//   faults.Install();
//   ...            // the third write fails with ENOSPC
//   faults.Remove();  // or let the object go
//
// One table is installed at a time. A clean run with the table installed
// tells how many calls of a kind a path makes (Calls), so a test can fail
// exactly the last of them.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/file_services.h"

namespace testing_support {

enum class FileCall {
  kOpen,      // open
  kClose,     // close
  kRead,      // read
  kWrite,     // write
  kSeek,      // lseek: seeks and position queries
  kSize,      // fstat: the size of an open file
  kKind,      // fstat: what an open file is (at the open, IsRegularFile)
  kNameInfo,  // stat, lstat, readlink: what a name denotes
  kFlags,     // fcntl, and poll for a full pipe
  kSync,      // fsync
  kWriteBack, // the start of a write-back (sync_file_range)
  kTruncate,  // ftruncate
  kMode,      // fchmod, fchown, chmod
  kRename,    // rename
  kUnlink,    // unlink
  kFolder,    // opendir, readdir, closedir
};
inline constexpr int kFileCallKinds = static_cast<int>(FileCall::kFolder) + 1;

class FaultyFiles {
 public:
  FaultyFiles();
  ~FaultyFiles();  // removes the table when it is installed
  FaultyFiles(const FaultyFiles&) = delete;
  FaultyFiles& operator=(const FaultyFiles&) = delete;

  void FailNth(FileCall call, int nth, int err);
  void ShortNth(FileCall call, int nth, std::size_t bytes);
  void FailFrom(FileCall call, int nth, int err);
  void ShortFrom(FileCall call, int nth, std::size_t bytes);

  // Puts the table in use (counts start again from 0) / the POSIX one back.
  void Install();
  void Remove();

  // Calls of `call` since Install().
  [[nodiscard]] int Calls(FileCall call) const;

  struct Fault {
    FileCall call;
    int nth;
    int err;            // 0 for a short transfer
    std::size_t bytes;  // the most a short transfer moves
    bool onward;        // the Nth call and every later one
  };

 private:
  friend struct FaultyCalls;  // the table's functions
  // Counts a call of `call` and gives the fault armed for it, if any.
  const Fault* Next(FileCall call);

  platform::FileServices table_{};
  std::vector<Fault> faults_;
  int calls_[kFileCallKinds] = {};
  bool installed_ = false;
};

}  // namespace testing_support
