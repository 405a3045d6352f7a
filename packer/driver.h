// driver.h - corvane's main flow: the naming dialogue, the file checks, the
// pack and the ends of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "packer/block_writer.h"
#include "packer/startup_hooks.h"
#include "platform/errors.h"
#include "platform/exit_steps.h"
#include "platform/files.h"

namespace packer {

// The longest name a path may have; a longer one is refused with
// platform::kPathNotFound before anything is opened.
inline constexpr std::size_t kMaxNameLength = 255;

// Everything corvane's run holds, one object for the run. The exit step
// CloseOnExit takes it as its context.
struct PackerState {
  // The names as the user gave them, for the file services (empty: not yet
  // known), and upper-cased, as they are shown and compared.
  std::string BookSpelling;
  std::string PackedSpelling;
  std::string BookName;
  std::string PackedName;
  platform::File BookFile;
  platform::File PackedFile;
  // Where the packed book goes: the name of the existing file it replaces or
  // of the new one; and the temporary it is written to until it is complete
  // (empty when there is none: a device is written directly).
  std::string PackedTarget;
  std::string TemporaryName;
  std::uint16_t BookAttributes = 0;    // as found; 0 when not a plain file
  std::uint16_t PackedAttributes = 0;  // always 0
  PackJob Job;                         // the block buffer, the index and the counts
  // The book's attributes count as cleared and are still to be put back.
  // Only the dialogue's state: the book's mode on disk is never changed.
  bool BookAttributesPending = false;
  // The exit step that was in place before CloseOnExit.
  platform::ExitStep SavedExitStep{};
  StartupHooks Hooks;
};

// The words of the command line: the arguments joined by one blank, split
// at every blank and control character, each word whole.
[[nodiscard]] std::vector<std::string> CommandWords(std::span<const char* const> arguments);

// A file (read-only, hidden and system ones too, never a directory) matches
// `name`; wildcards match as the directory search takes them.
[[nodiscard]] bool FileExists(std::string_view name);
[[nodiscard]] bool IsPlainFile(std::string_view name);

// Which of the two files OpenWithAttributes binds.
enum class FileRole : std::uint8_t {
  kBook,    // an existing regular file, opened for reading only
  kPacked,  // a new temporary beside it, or a device written directly
};

[[nodiscard]] platform::Code OpenWithAttributes(PackerState& state, platform::File& file,
                                                std::string_view name,
                                                std::uint16_t& attributes, FileRole role);

void ShowQuestion(std::string_view text, char letter);
[[nodiscard]] bool AskYesNo();
// Nothing for 0; otherwise the message on a line of its own and the end.
void ReportDosError(platform::Code code);
// Nothing for 0. Otherwise a line end, "DOS error: " code ". Program
// cancelled.", a line end, and the program ends with the code.
void CancelOnError(platform::Code code);
// The report and end of a pack that did not finish; nothing when it did.
void EndFailedPack(const PackStatus& status);

// Opens the packed book for writing: a device directly; otherwise, after
// the checks that cutting the existing file would make, a new temporary in
// its folder that takes its name once it is complete.
[[nodiscard]] platform::Code OpenPackedBook(PackerState& state, platform::File& file,
                                            std::string_view name);

// Exit step over a PackerState: closes both files, removes an unfinished
// temporary, ends the book's simulated attribute state, and hands on.
void CloseOnExit(void* context);

// The whole run of corvane; never returns.
[[noreturn]] void RunPacker(std::span<const char* const> arguments);

}  // namespace packer
