// driver.h - varn's main flow: names, settings, and the loop over the books.
#pragma once

#include <string_view>

#include "indexer/varn_state.h"

namespace indexer {

inline constexpr int kExitNoName = 255;

// Sets terminator slots from the first line of a settings file and shows
// each value: up to four words, "#" before a word dropped, each read as a
// signed number (decimal, or hexadecimal after "$") cut to its low 8 bits,
// 0 for anything that is not a number. Slots left over get slot 1's value.
void ApplySettingsLine(VarnState& state, std::string_view line);

// Sets the terminator codes every run starts with: 13, 10, 31, 10.
void SetDefaultTerminators(VarnState& state);

// Reads "VRN.SET" from the current folder, if it is there.
void ReadSettings(VarnState& state);

// The whole program; never returns.
[[noreturn]] void RunVarn(VarnState& state, int argc, char** argv);

}  // namespace indexer
