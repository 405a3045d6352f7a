// lint.h - the checks of vbk lint over one book's text.
#pragma once

#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vbk {

struct Diagnostic {
  std::size_t line = 0;
  std::size_t column = 0;
  std::string_view rule;
  std::string message;
};

// The names of the rules, as --no-NAME switches them off.
[[nodiscard]] std::span<const std::string_view> LintRules();

// Every warning about `book`, in line order, leaving out the `disabled`
// rules.
[[nodiscard]] std::vector<Diagnostic> LintBook(std::string_view book,
                                               const std::set<std::string>& disabled);

}  // namespace vbk
