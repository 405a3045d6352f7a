// reference_book_check.h - the straightforward checker of packed books, kept
// as the reference for the one vbkcheck runs: the same result, fault texts,
// listing bytes and exit codes for every packed book and every book.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "packer/packed_book_check.h"

namespace reference {

[[nodiscard]] packer::CheckResult CheckPackedBook(std::span<const std::uint8_t> packed);
[[nodiscard]] std::string CompareWithBook(std::span<const std::uint8_t> decoded,
                                          std::span<const std::uint8_t> original);
[[nodiscard]] int CheckPackedFile(const char* packed_name, const char* book_name,
                                  std::FILE* out);

}  // namespace reference
