// ascii.h - the one case rule of the project: ASCII letters only.
//
// Names, keys and keywords fold case by ASCII alone; every other byte (the
// old PC character set's letters included) is left as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

[[nodiscard]] constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
[[nodiscard]] constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
[[nodiscard]] constexpr std::uint8_t AsciiUpperKey(std::uint8_t key) {
  return static_cast<std::uint8_t>(AsciiUpper(static_cast<char>(key)));
}

inline void UpperCaseInPlace(std::string& text) {
  for (char& c : text) c = AsciiUpper(c);
}

[[nodiscard]] constexpr bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Orders as the lower-cased texts would compare byte by byte (bytes taken as
// unsigned, a prefix first): negative, zero or positive.
[[nodiscard]] constexpr int CompareIgnoringCase(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(AsciiLower(a[i]));
    const auto y = static_cast<unsigned char>(AsciiLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace platform
