// driver.h - varn's main flow: names, settings, and the loop over the books.
#pragma once

#include <cstdint>
#include <string>

namespace indexer {

// Names and lines are short strings of at most 255 characters.
inline constexpr std::size_t kMaxLineLength = 255;

inline constexpr int kExitNoName = 255;

// Every book name still to come, upper-cased, each followed by a space.
extern std::string BookNames;
// 1-based position in BookNames of the next name.
extern std::uint8_t NameCursor;
// The current book; in new-file mode the index file that gets its index.
extern std::string BookName;
// Where the next line of the open file begins.
extern std::int32_t BookPosition;
// Written after every line of the index: terminator codes 1 and 2.
extern std::string LineEnd;

// Sets terminator slots from the first line of a settings file and shows
// each value: up to four words, "#" before a word dropped, each read as a
// signed number (decimal, or hexadecimal after "$") cut to its low 8 bits,
// 0 for anything that is not a number. Slots left over get slot 1's value.
void ApplySettingsLine(std::string_view line);

// Reads "VRN.SET" from the current folder, if it is there.
void ReadSettings();

void OpenBook();
void ProcessBook();

// The whole program; never returns.
[[noreturn]] void RunVarn(int argc, char** argv);

}  // namespace indexer
