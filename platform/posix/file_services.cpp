// file_services.cpp - the POSIX table under the file services, and the slot
// that says which table is in use.
#include "platform/file_services.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

int OpenFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int GetFlags(int descriptor) { return ::fcntl(descriptor, F_GETFL); }
int SetFlags(int descriptor, int flags) { return ::fcntl(descriptor, F_SETFL, flags); }

int WriteBack([[maybe_unused]] int descriptor, [[maybe_unused]] off_t offset,
              [[maybe_unused]] off_t count) {
#if defined(__linux__)
  return ::sync_file_range(descriptor, offset, count, SYNC_FILE_RANGE_WRITE);
#else
  return 0;
#endif
}

constexpr FileServices kPosix = {
    .open = OpenFile,
    .close = ::close,
    .read = ::read,
    .write = ::write,
    .seek = ::lseek,
    .fstat = ::fstat,
    .fstat_kind = ::fstat,
    .stat = ::stat,
    .lstat = ::lstat,
    .readlink = ::readlink,
    .get_flags = GetFlags,
    .set_flags = SetFlags,
    .poll = ::poll,
    .fsync = ::fsync,
    .write_back = WriteBack,
    .ftruncate = ::ftruncate,
    .fchmod = ::fchmod,
    .fchown = ::fchown,
    .chmod = ::chmod,
    .rename = ::rename,
    .unlink = ::unlink,
    .opendir = ::opendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
};

// The platform's own machine state: which table the file services call.
const FileServices* g_services = &kPosix;

}  // namespace

const FileServices& PosixFileServices() { return kPosix; }

void UseFileServices(const FileServices* services) {
  g_services = services != nullptr ? services : &kPosix;
}

const FileServices& CurrentFileServices() { return *g_services; }

}  // namespace platform
