// errors.h - the numeric failure codes that both programs report.
//
// Every platform operation reports one of these numbers (0 for success),
// never an exception. They are the old system's file service codes and file
// input/output error numbers; the programs print them as they stand.
#pragma once

#include <cstdint>

namespace platform {

using Code = std::int16_t;

inline constexpr Code kOk = 0;
inline constexpr Code kFileNotFound = 2;
inline constexpr Code kPathNotFound = 3;
inline constexpr Code kTooManyOpenFiles = 4;
inline constexpr Code kAccessDenied = 5;
inline constexpr Code kInvalidHandle = 6;
inline constexpr Code kNotEnoughMemory = 8;
inline constexpr Code kWriteFault = 29;
inline constexpr Code kReadFault = 30;
inline constexpr Code kGeneralFailure = 31;
inline constexpr Code kSharingViolation = 32;
inline constexpr Code kFileExists = 80;
inline constexpr Code kDiskReadError = 100;   // a whole read came back short
inline constexpr Code kDiskWriteError = 101;  // a whole write stored fewer bytes
inline constexpr Code kUserBreak = 255;       // exit code after Ctrl-C

// Which way a failed transfer went; EIO is a read fault or a write fault.
enum class Direction { kNone, kRead, kWrite };

// The one errno table. `path` is the name the failing call worked on: ENOENT
// becomes 3 instead of 2 when a directory on the way to it is missing.
[[nodiscard]] Code CodeFromErrno(int err, Direction direction = Direction::kNone,
                                 const char* path = nullptr);

}  // namespace platform
