// error_table.h - the readable text for each numeric failure code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace packer {

// The text for `code`, or "Unknown error" when the table has no row for it.
// Codes are compared whole: 0, negative codes and codes above 255 have no row.
[[nodiscard]] std::string_view ErrorMessage(std::int16_t code);

// The longest text a row may carry.
inline constexpr std::size_t kMaxMessageLength = 37;

// The rows, for tests that walk the table. A row holds its text itself,
// padded with NULs, so the table is constant data without pointers; a text
// longer than kMaxMessageLength does not compile.
struct ErrorRow {
  std::int16_t code;
  char stored[kMaxMessageLength + 1];

  [[nodiscard]] constexpr std::string_view text() const { return stored; }
};
[[nodiscard]] std::span<const ErrorRow> ErrorRows();

}  // namespace packer
