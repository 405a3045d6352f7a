// errors.cpp - the one table from errno values to the programs' failure codes.
#include "platform/errors.h"

#include <cerrno>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace platform {
namespace {

// ENOENT means "file not found" when the folder that should hold the name
// exists, and "path not found" when a folder on the way is missing.
Code CodeForMissingName(const char* path) {
  if (path == nullptr) return kFileNotFound;
  std::string_view name(path);
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return kFileNotFound;
  const std::string folder(name.substr(0, slash));
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return kPathNotFound;
  return kFileNotFound;
}

}  // namespace

Code CodeFromErrno(int err, Direction direction, const char* path) {
  switch (err) {
    case 0:
      return kOk;
    case ENOENT:
      return CodeForMissingName(path);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EBADF:
      return kInvalidHandle;
    case ENOMEM:
      return kNotEnoughMemory;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return kAccessDenied;
    case EBUSY:
    case ETXTBSY:
      return kSharingViolation;
    case EEXIST:
      return kFileExists;
    case EIO:
      if (direction == Direction::kRead) return kReadFault;
      if (direction == Direction::kWrite) return kWriteFault;
      return kGeneralFailure;
    default:
      return kGeneralFailure;
  }
}

}  // namespace platform
