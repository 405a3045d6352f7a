// files.h - byte files, names, directory search and attributes.
//
// The programs were written for a file system whose names ignore case. Every
// name handed to this layer is resolved component by component: the exact
// spelling first, then the one entry of that directory that matches without
// regard to case. A name that matches nothing keeps the spelling given (so a
// new file is created with it). When several entries match and none is
// spelled as given, the name is ambiguous and nothing is chosen: it is not
// found (2; 3 for a folder on the way), for a create as well, so no file is
// touched. A name longer than 255 characters gives 3 before any system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/errors.h"

namespace platform {

// Attribute bits as the programs test them.
inline constexpr std::uint16_t kAttrReadOnly = 0x01;   // no write permission bit set
inline constexpr std::uint16_t kAttrHidden = 0x02;     // name begins with "."
inline constexpr std::uint16_t kAttrSystem = 0x04;     // device, pipe or socket
inline constexpr std::uint16_t kAttrVolume = 0x08;     // never reported
inline constexpr std::uint16_t kAttrDirectory = 0x10;
inline constexpr std::uint16_t kAttrArchive = 0x20;    // never reported

// Search attributes that find read-only, hidden and system files besides
// normal ones (never directories).
inline constexpr std::uint16_t kSearchFiles = 0x07;

enum class OpenMode {
  kReadWrite,  // an existing file, for reading and writing
  kReadOnly,   // an existing file (or device), for reading only
  kCreate,     // create, or cut an existing file to length 0 (mode 0666 less umask)
};

// A byte file. Plain data: the bound name and the descriptor (-1 when not
// open). Copying a File copies the binding, not the descriptor's ownership;
// close it through Close().
struct File {
  std::string name;  // the name as given at the last Open (unresolved)
  int descriptor = -1;
};

[[nodiscard]] bool IsOpen(const File& file);

// Binds `file` to `name` and opens it. A file still open is closed first.
// An existing regular file without any write permission bit is read-only:
// opening it with kReadWrite or kCreate gives 5, whoever asks.
[[nodiscard]] Code Open(File& file, std::string_view name, OpenMode mode);

// Closes the file. Closing a file that is not open is harmless. A close
// that fails to store what was written (EIO, as on a network file system)
// gives 29; the descriptor is gone all the same.
Code Close(File& file);

// Counted transfers at the current position. `moved` receives the bytes
// actually moved. A write that stores fewer bytes than asked (ENOSPC
// included) is not an error of its own: it gives 0 and a smaller `moved`.
[[nodiscard]] Code Read(File& file, std::span<std::uint8_t> buffer, std::size_t& moved);
[[nodiscard]] Code Write(File& file, std::span<const std::uint8_t> bytes, std::size_t& moved);

// Whole transfers: a short read gives 100, a short write 101.
[[nodiscard]] Code ReadAll(File& file, std::span<std::uint8_t> buffer);
[[nodiscard]] Code WriteAll(File& file, std::span<const std::uint8_t> bytes);

// Size, position and seek, with signed 32-bit values. A size or position
// that does not fit gives 31, as does a position on a pipe or device.
[[nodiscard]] Code Size(File& file, std::int32_t& size);
[[nodiscard]] Code Position(File& file, std::int32_t& position);
[[nodiscard]] Code Seek(File& file, std::int32_t position);

// The size however large.
[[nodiscard]] Code Size64(File& file, std::int64_t& size);

// Whether the open file is a regular file (not a pipe, device or socket).
[[nodiscard]] bool IsRegularFile(const File& file);

// Cuts the open file back to `length` bytes; the position stays where it is.
[[nodiscard]] Code Truncate(File& file, std::int32_t length);

// Writes what the system still holds of the file to the disk. A failure
// (EIO, a full disk found late) gives 29. A pipe or device, which cannot be
// synced, gives 0.
[[nodiscard]] Code Sync(File& file);

// Starts the writing of the bytes from `from` up to `to` to the disk and
// goes on without waiting for it, so that a later Sync has less to wait
// for. It is only a hint: where the system cannot, or fails, nothing
// changes, and whatever fails to reach the disk shows at the Sync.
void StartWriteBack(File& file, std::int32_t from, std::int32_t to);

// Replacing a file all at once. CreateTemporaryBeside creates a new empty
// file, open for reading and writing, in the folder of the file `target`
// names (resolved as any name, and through symbolic links, so that the file
// replaced is the one a link points to). Its name begins with "." and ends in
// ".tmp"; `file.name` is its path. When the target is an existing regular
// file, the new one gets its permission bits (and owner, where allowed), as
// cutting the target to length 0 would have kept them; else 0666 less the
// umask. ReplaceFile then renames the temporary over the target in one step;
// on a failure the caller removes the temporary with RemoveTemporary. The
// temporary's path is at most 255 characters unless the target's folder
// alone leaves no room for it; it is used as it is, never resolved.
[[nodiscard]] Code CreateTemporaryBeside(File& file, std::string_view target);
[[nodiscard]] Code ReplaceFile(std::string_view temporary, std::string_view target);
// Removes the temporary by the path CreateTemporaryBeside gave, whatever
// its length.
[[nodiscard]] Code RemoveTemporary(std::string_view temporary);

// Removes the named file (a link itself, not what it points to).
[[nodiscard]] Code RemoveFile(std::string_view name);

// The path that `name` denotes after case-insensitive resolution (the name
// as given when it is ambiguous or too long).
[[nodiscard]] std::string ResolveName(std::string_view name);

// Directory search for the first entry matching `pattern` ("*" and "?" in
// its last component, matched without regard to case) whose attributes fit
// `search_attributes`. With kSearchFiles: regular files and hidden or system
// files, never directories. Gives true when one is found.
[[nodiscard]] bool FindFirst(std::string_view pattern, std::uint16_t search_attributes);

// True when both names exist and denote the same file (the same file
// reached by another path, a symbolic or a hard link).
[[nodiscard]] bool SameFile(std::string_view first, std::string_view second);

// Attributes of a named file. Setting acts on the read-only bit alone:
// setting it clears every write bit, clearing it adds the owner's write bit
// when no write bit is set.
[[nodiscard]] Code GetAttributes(std::string_view name, std::uint16_t& attributes);
[[nodiscard]] Code SetAttributes(std::string_view name, std::uint16_t attributes);

}  // namespace platform
