// driver.h - corvane's main flow: the naming dialogue, the file checks, the
// block loop and the ends of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace packer {

// File names keep at most this many characters.
inline constexpr std::size_t kMaxNameLength = 79;

// The driver's state, one instance for the run.
extern std::string BookName;    // empty: not yet known
extern std::string PackedName;  // empty: not yet known
extern platform::File BookFile;
extern platform::File PackedFile;
extern std::uint16_t BookAttributes;    // as found; 0 when not a plain file
extern std::uint16_t PackedAttributes;  // always 0
extern platform::MemoryBlock BlockBuffer;
extern std::uint16_t BlockLength;
extern std::uint16_t TransferCount;

// The words of the command line: the arguments joined by one blank, split
// at every blank and control character, each word cut to kMaxNameLength.
[[nodiscard]] std::vector<std::string> CommandWords(std::span<const char* const> arguments);

void UpperCaseName(std::string& name);
// A file (read-only, hidden and system ones too, never a directory) matches
// `name`; wildcards match as the directory search takes them.
[[nodiscard]] bool FileExists(std::string_view name);
[[nodiscard]] bool IsPlainFile(std::string_view name);

// Binds and opens: the book for reading and writing, with a plain book's
// attributes saved and cleared first; otherwise created empty.
[[nodiscard]] platform::Code OpenWithAttributes(platform::File& file, std::string_view name,
                                                std::uint16_t& attributes, bool for_book);
void CloseWithAttributes(platform::File& file, std::uint16_t attributes);

void ShowQuestion(std::string_view text, char letter);
[[nodiscard]] bool AskYesNo();
// Nothing for 0; otherwise the message on a line of its own and the end.
void ReportDosError(platform::Code code);

// Exit step: closes both files, puts back the book's attributes when they
// were cleared and not yet restored, and hands on.
void CloseOnExit(void* context);

// The whole run of corvane; never returns.
[[noreturn]] void RunPacker(std::span<const char* const> arguments);

}  // namespace packer
