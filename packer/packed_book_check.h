// packed_book_check.h - reads a packed book back: header, index, every
// record, every decoded block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace packer {

struct BlockSummary {
  std::size_t number = 0;
  std::int32_t offset = 0;       // file offset of the record
  std::uint8_t method = 0;
  std::uint16_t stored_length = 0;  // payload bytes in the file
  std::uint16_t book_length = 0;    // bytes of the book the block decodes to
};

struct CheckResult {
  bool sound = false;
  std::string fault;                // the first fault found; empty when sound
  std::int32_t book_size = 0;       // as the header area gives it
  std::vector<BlockSummary> blocks;  // every block read before any fault
  std::vector<std::uint8_t> book;    // the book decoded so far
};

// Checks every field of `packed`, never reading past its end.
[[nodiscard]] CheckResult CheckPackedBook(std::span<const std::uint8_t> packed);

// Empty when `decoded` and `original` hold the same bytes; otherwise what
// differs.
[[nodiscard]] std::string CompareWithBook(std::span<const std::uint8_t> decoded,
                                          std::span<const std::uint8_t> original);

// How many leading bytes `decoded` and `original` have in common: the
// offset of their first difference, or the shorter length when one begins
// the other.
[[nodiscard]] std::size_t FirstDifference(std::span<const std::uint8_t> decoded,
                                          std::span<const std::uint8_t> original);

// The text of CompareWithBook for books of these sizes whose first
// difference is at `first_difference` (as FirstDifference gives it).
[[nodiscard]] std::string DifferenceText(std::size_t decoded_size, std::size_t original_size,
                                         std::size_t first_difference);

// A method's name for listings.
[[nodiscard]] const char* MethodName(std::uint8_t method);

}  // namespace packer
