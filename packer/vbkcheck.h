// vbkcheck.h - vbkcheck's run: reads a packed book back, block by block, and
// compares it with the book when one is named. The checks themselves are in
// packer/packed_book_check.h.
#pragma once

#include <cstdio>
#include <span>

namespace packer {

// vbkcheck's exit codes.
inline constexpr int kCheckSound = 0;
inline constexpr int kCheckFaulty = 1;
inline constexpr int kCheckUsage = 2;

// Reads the packed book `packed_name` whole and checks it, writing to `out`
// one line per block read, then the first fault or the summary; with a
// `book_name` (null for none), compares the decoded bytes with that book.
// Gives kCheckSound or kCheckFaulty (a file that cannot be read, or is
// larger than any packed book, is faulty).
[[nodiscard]] int CheckPackedFile(const char* packed_name, const char* book_name,
                                  std::FILE* out);

// vbkcheck's whole run over its arguments (without the program's name):
// PACKED [BOOK], or the usage line and kCheckUsage.
[[nodiscard]] int RunChecker(std::span<const char* const> arguments, std::FILE* out);

}  // namespace packer
