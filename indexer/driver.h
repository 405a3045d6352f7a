// driver.h - varn's main flow: names, settings, and the loop over the books.
#pragma once

#include <string_view>

#include "indexer/varn_state.h"
#include "platform/errors.h"

namespace indexer {

inline constexpr int kExitNoName = 255;
// A book whose index entries ran out counts as failed with this status.
inline constexpr int kExitEntriesRanOut = 8;
// The largest status a failure code is given as.
inline constexpr int kExitLargestCode = 254;

// The exit status a book leaves: 0 when it was indexed in full, else the
// code of its last message (kExitEntriesRanOut when that was the full
// pool), codes outside 1 to 254 as 254.
[[nodiscard]] int BookStatus(platform::Code code, bool entries_ran_out);

// Sets terminator slots from the first line of a settings file and shows
// each value: up to four words, "#" before a word dropped, each read as a
// signed number (decimal, or hexadecimal after "$") cut to its low 8 bits,
// 0 for anything that is not a number. Slots left over get slot 1's value.
void ApplySettingsLine(VarnState& state, std::string_view line);

// Sets the terminator codes every run starts with: 13, 10, 31, 10.
void SetDefaultTerminators(VarnState& state);

// Reads "VRN.SET" from the current folder, if it is there.
void ReadSettings(VarnState& state);

// The whole program; never returns. Its exit status is that of the last
// book that failed, 0 when none did; 255 when no name is given, on Ctrl-C
// and when a question meets the end of the answers.
[[noreturn]] void RunVarn(VarnState& state, int argc, char** argv);

}  // namespace indexer
