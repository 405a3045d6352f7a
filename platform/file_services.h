// file_services.h - the operating system calls under the file services.
//
// Every call that platform/files.h makes on the file system goes through one
// table of plain function pointers with the POSIX signatures. The table in
// use is the POSIX one unless a test puts another in its place: a table that
// fails a chosen call with a chosen errno reaches the paths that a healthy
// disk never takes (EIO, a failed seek or size query, a short read, a disk
// that fills part way). A replacement reports failures as POSIX does: -1 (or
// null) with errno set. The POSIX table's entries are the calls they are
// named after.
#pragma once

#include <cstddef>

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

struct FileServices {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int descriptor);
  ssize_t (*read)(int descriptor, void* buffer, std::size_t count);
  ssize_t (*write)(int descriptor, const void* bytes, std::size_t count);
  off_t (*seek)(int descriptor, off_t offset, int whence);
  // fstat twice over, so that a test can fail the size query alone: `fstat`
  // asks for the size (Size, Size64), `fstat_kind` for what an open file is
  // (a folder, a pipe, a regular file).
  int (*fstat)(int descriptor, struct stat* info);
  int (*fstat_kind)(int descriptor, struct stat* info);
  int (*stat)(const char* path, struct stat* info);
  int (*lstat)(const char* path, struct stat* info);
  ssize_t (*readlink)(const char* path, char* buffer, std::size_t size);
  int (*get_flags)(int descriptor);             // fcntl F_GETFL
  int (*set_flags)(int descriptor, int flags);  // fcntl F_SETFL
  int (*poll)(pollfd* descriptors, nfds_t count, int timeout);  // a full pipe
  int (*fsync)(int descriptor);
  // Starts the writing of `count` bytes from `offset` to the disk without
  // waiting for it (sync_file_range with SYNC_FILE_RANGE_WRITE where the
  // system has it, nothing elsewhere).
  int (*write_back)(int descriptor, off_t offset, off_t count);
  int (*ftruncate)(int descriptor, off_t length);
  int (*fchmod)(int descriptor, mode_t mode);
  int (*fchown)(int descriptor, uid_t owner, gid_t group);
  int (*chmod)(const char* path, mode_t mode);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* folder);
  int (*closedir)(DIR* folder);
};

// The table of the operating system's own calls.
[[nodiscard]] const FileServices& PosixFileServices();

// The table in use. `services` must outlive its use; null puts the POSIX
// table back.
void UseFileServices(const FileServices* services);
[[nodiscard]] const FileServices& CurrentFileServices();

}  // namespace platform
