// checker_calls.h - vbk's one way into the packed book checker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vbk {

struct CheckedBlock {
  std::size_t number = 0;
  std::int32_t offset = 0;
  std::uint8_t method = 0;
  const char* method_name = "";
  std::uint16_t stored_length = 0;
  std::uint16_t book_length = 0;
};

struct CheckedBook {
  bool sound = false;
  std::string fault;  // the first fault; empty when sound
  std::int32_t book_size = 0;
  std::vector<CheckedBlock> blocks;  // every block read before the fault
  std::vector<std::uint8_t> book;    // the book, whole when sound
};

// The largest packed book the format allows: every block stored.
[[nodiscard]] std::size_t LargestPackedBook();

// Reads every field and decodes every block. A packed book whose header is
// sound but whose index was never filled in (packing cut short) is named as
// such.
[[nodiscard]] CheckedBook CheckPacked(std::span<const std::uint8_t> packed);

// Empty when the two hold the same bytes; otherwise where they differ.
[[nodiscard]] std::string Difference(std::span<const std::uint8_t> decoded,
                                     std::span<const std::uint8_t> original);

}  // namespace vbk
