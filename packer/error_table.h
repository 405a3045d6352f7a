// error_table.h - the readable text for each numeric failure code.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace packer {

// The text for `code`, or "Unknown error" when the table has no row for it.
// Codes are compared whole: 0, negative codes and codes above 255 have no row.
[[nodiscard]] std::string_view ErrorMessage(std::int16_t code);

// The rows, for tests that walk the table.
struct ErrorRow {
  std::int16_t code;
  std::string_view text;
};
[[nodiscard]] std::span<const ErrorRow> ErrorRows();

}  // namespace packer
