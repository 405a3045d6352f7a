// little_endian.h - 16- and 32-bit numbers as the files store them: low
// byte first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// The first two or four bytes of `bytes`; the span must hold them.
[[nodiscard]] constexpr std::uint16_t LoadLe16(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}
[[nodiscard]] constexpr std::uint32_t LoadLe32(std::span<const std::uint8_t> bytes) {
  return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
         (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
}

constexpr void StoreLe16(std::span<std::uint8_t> bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}
constexpr void StoreLe32(std::span<std::uint8_t> bytes, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The bytes of a number, for a write of its own.
[[nodiscard]] constexpr std::array<std::uint8_t, 2> Le16Bytes(std::uint16_t value) {
  std::array<std::uint8_t, 2> bytes{};
  StoreLe16(bytes, value);
  return bytes;
}
[[nodiscard]] constexpr std::array<std::uint8_t, 4> Le32Bytes(std::uint32_t value) {
  std::array<std::uint8_t, 4> bytes{};
  StoreLe32(bytes, value);
  return bytes;
}

}  // namespace platform
