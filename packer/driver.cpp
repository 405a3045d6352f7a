// driver.cpp - corvane's dialogue, file checks, block loop and exit step.
#include "packer/driver.h"

#include "packer/block_pool.h"
#include "packer/error_table.h"
#include "platform/ascii.h"
#include "platform/console.h"

namespace packer {

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr char kBanner[] = "Corvane 0.26  text compression program";
constexpr char kBookPrompt[] = "Name of book to pack: ";
constexpr char kPackedPrompt[] = "Name for packed book: ";

// Attribute bits that make a name something other than a plain file.
constexpr std::uint16_t kNotPlainAttributes = platform::kAttrHidden | platform::kAttrSystem |
                                              platform::kAttrVolume | platform::kAttrDirectory;

// An empty answer at either prompt ends the run with this code.
constexpr int kNoNameExitCode = 2;
// A book the index cannot describe is refused with this code.
constexpr int kBookTooLargeExitCode = 13;

void RefuseOversizeBook(std::int64_t book_size) {
  if (book_size <= kLargestBookSize) return;
  platform::PutText(kLineEnd);
  platform::PutText("Sorry, book too large to pack (at most ");
  platform::PutNumber(kLargestBookSize);
  platform::PutText(" bytes).");
  platform::PutText(kLineEnd);
  platform::Terminate(kBookTooLargeExitCode);
}

// The book's size; a book too large for the index, however large, is
// refused.
std::int32_t BookSize(PackerState& state) {
  std::int64_t size = 0;
  const platform::Code code = platform::Size64(state.BookFile, size);
  if (code != platform::kOk) platform::AbnormalEnd(code);
  RefuseOversizeBook(size);
  return static_cast<std::int32_t>(size);
}

// Asks for a name when it is not known yet; an empty answer ends the run,
// and so does a name too long to be a path, before anything is opened.
void SettleName(std::string& name, std::string_view prompt) {
  if (name.empty()) {
    platform::PutText(prompt);
    // One byte more than a name may hold tells a name that is too long.
    name = platform::ReadLine(kMaxNameLength + 1);
  }
  if (name.empty()) platform::Terminate(kNoNameExitCode);
  if (name.size() > kMaxNameLength) ReportDosError(platform::kPathNotFound);
}

bool BookFound(PackerState& state) {
  if (FileExists(state.BookSpelling)) return true;
  platform::PutText("Sorry, ");
  platform::PutText(state.BookSpelling);
  platform::PutText(" not found.");
  platform::PutText(kLineEnd);
  state.BookSpelling.clear();
  return false;
}

// Equal names, or two names of one existing file (another path to it, a
// link): packing a book onto itself would cut it to nothing.
bool NamesDiffer(PackerState& state) {
  if (state.BookName != state.PackedName &&
      !platform::SameFile(state.BookSpelling, state.PackedSpelling)) {
    return true;
  }
  platform::PutText("-> Sorry, names must be different.");
  platform::PutText(kLineEnd);
  state.BookSpelling.clear();
  state.PackedSpelling.clear();
  return false;
}

bool ReplaceAllowed(PackerState& state) {
  if (!FileExists(state.PackedSpelling)) return true;
  std::string text = "Replace existing ";
  text += state.PackedName;
  ShowQuestion(text, 'N');
  if (AskYesNo()) return true;
  state.PackedSpelling.clear();
  return false;
}

void RunNamingDialogue(PackerState& state) {
  for (;;) {
    SettleName(state.BookSpelling, kBookPrompt);
    if (!BookFound(state)) continue;
    SettleName(state.PackedSpelling, kPackedPrompt);
    state.BookName = state.BookSpelling;
    state.PackedName = state.PackedSpelling;
    platform::UpperCaseInPlace(state.BookName);
    platform::UpperCaseInPlace(state.PackedName);
    if (!NamesDiffer(state)) continue;
    if (!ReplaceAllowed(state)) continue;
    return;
  }
}

// Gives the book's size, asked once: the size that was checked against the
// limit is the size that both header areas announce and the loop packs.
std::int32_t OpenFiles(PackerState& state) {
  platform::PutText(state.BookName);
  platform::PutText(" -> ");
  platform::PutText(state.PackedName);
  platform::PutText(" ");
  ReportDosError(OpenWithAttributes(state, state.BookFile, state.BookSpelling,
                                    state.BookAttributes, FileRole::kBook));
  const std::int32_t book_size = BookSize(state);
  ReportDosError(OpenWithAttributes(state, state.PackedFile, state.PackedSpelling,
                                    state.PackedAttributes, FileRole::kPacked));
  return book_size;
}

// The shade glyphs: light while a block is read, medium while it is coded,
// dark once its record is written.
void ShowShade(void*, PackStep step) {
  switch (step) {
    case PackStep::kReading:
      platform::PutGlyph(platform::kGlyphLightShade);
      platform::PutChar('\b');
      break;
    case PackStep::kCoding:
      platform::PutGlyph(platform::kGlyphMediumShade);
      platform::PutChar('\b');
      break;
    case PackStep::kWritten:
      platform::PutGlyph(platform::kGlyphDarkShade);
      break;
  }
}

// The packed book is complete: its bytes go to the disk, and a temporary
// then takes the packed name in one step. A failure on the way is a write
// failure like any other, and the exit step removes the temporary.
void FinishPackedBook(PackerState& state) {
  platform::Code code = platform::Sync(state.PackedFile);
  const platform::Code closed = platform::Close(state.PackedFile);
  if (code == platform::kOk) code = closed;
  CancelOnError(code == platform::kOk ? platform::kOk : platform::kWriteFault);
  if (state.TemporaryName.empty()) return;
  if (platform::ReplaceFile(state.TemporaryName, state.PackedTarget) != platform::kOk) {
    CancelOnError(platform::kWriteFault);
  }
  state.TemporaryName.clear();
}

void CloseFiles(PackerState& state) {
  FinishPackedBook(state);
  state.BookAttributesPending = false;
  (void)platform::Close(state.BookFile);
}

}  // namespace

std::vector<std::string> CommandWords(std::span<const char* const> arguments) {
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += ' ';
    line += arguments[i];
  }
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && static_cast<unsigned char>(line[i]) <= ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && static_cast<unsigned char>(line[i]) > ' ') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool FileExists(std::string_view name) {
  return !name.empty() && platform::FindFirst(name, platform::kSearchFiles);
}

platform::Code OpenPackedBook(PackerState& state, platform::File& file, std::string_view name) {
  std::uint16_t found = 0;
  const bool named = platform::GetAttributes(name, found) == platform::kOk;
  if (named && (found & (platform::kAttrSystem | platform::kAttrDirectory)) != 0) {
    // A device, such as /dev/full, is written directly; a folder is refused
    // as the open finds it.
    return platform::Open(file, name, platform::OpenMode::kCreate);
  }
  // An existing file is found by the spelling given. A new one is made in
  // the folder that spelling names, under its last component upper-cased,
  // as new packed books have always been named. A spelling that matches
  // several files is not found, and the open refuses it.
  const bool exists = named || FileExists(state.PackedName);
  state.PackedTarget = name;
  if (!exists) {
    const std::size_t start = state.PackedTarget.rfind('/') + 1;  // 0 without a folder
    std::string last = state.PackedTarget.substr(start);
    platform::UpperCaseInPlace(last);
    state.PackedTarget.replace(start, std::string::npos, last);
  }
  if (exists) {
    // The checks of cutting it to length 0 (a read-only packed book gives
    // 5), without changing it.
    const platform::Code code =
        platform::Open(file, state.PackedTarget, platform::OpenMode::kReadWrite);
    (void)platform::Close(file);
    if (code != platform::kOk) return code;
  }
  const platform::Code code = platform::CreateTemporaryBeside(file, state.PackedTarget);
  if (code == platform::kOk) state.TemporaryName = file.name;
  return code;
}

bool IsPlainFile(std::string_view name) {
  std::uint16_t attributes = 0;
  return platform::GetAttributes(name, attributes) == platform::kOk &&
         (attributes & kNotPlainAttributes) == 0;
}

platform::Code OpenWithAttributes(PackerState& state, platform::File& file,
                                  std::string_view name, std::uint16_t& attributes,
                                  FileRole role) {
  attributes = 0;
  if (role == FileRole::kPacked) return OpenPackedBook(state, file, name);
  // The book is only ever read, and its mode on disk never changes. The
  // attribute steps are kept as state: a plain book's attributes count as
  // cleared while it is open; any other book keeps them, and a read-only one
  // cannot be opened for writing, as the old open for reading and writing
  // found. A book that is not a regular file has no bytes to pack.
  std::uint16_t found = 0;
  if (IsPlainFile(name)) {
    (void)platform::GetAttributes(name, attributes);
    state.BookAttributesPending = true;
  } else if (platform::GetAttributes(name, found) == platform::kOk &&
             (found & (platform::kAttrSystem | platform::kAttrReadOnly)) != 0) {
    return platform::kAccessDenied;
  }
  const platform::Code code = platform::Open(file, name, platform::OpenMode::kReadOnly);
  if (code != platform::kOk || platform::IsRegularFile(file)) return code;
  (void)platform::Close(file);
  return platform::kAccessDenied;
}

void ShowQuestion(std::string_view text, char letter) {
  platform::PutText("-> ");
  platform::PutText(text);
  platform::PutText(" [");
  platform::PutChar(letter);
  platform::PutText("]\b\b");
}

bool AskYesNo() {
  for (;;) {
    const std::uint8_t key = platform::AsciiUpperKey(platform::ReadKey());
    if (key == platform::kKeyEnter || key == 'N' || key == 'Y') {
      platform::PutChar(static_cast<char>(key));
      platform::PutText(kLineEnd);
      return key == 'Y';
    }
  }
}

void ReportDosError(platform::Code code) {
  if (code == platform::kOk) return;
  platform::PutText(kLineEnd);
  platform::PutText("Sorry, dos error (");
  platform::PutNumber(code);
  platform::PutText("): ");
  platform::PutText(ErrorMessage(code));
  platform::PutText(".");
  platform::PutText(kLineEnd);
  platform::Terminate(code);
}

void CancelOnError(platform::Code code) {
  if (code == platform::kOk) return;
  platform::PutText("\r\nDOS error: ");
  platform::PutNumber(code);
  platform::PutText(". Program cancelled.\r\n");
  platform::Terminate(code);
}

void EndFailedPack(const PackStatus& status) {
  switch (status.end) {
    case PackEnd::kDone: return;
    case PackEnd::kCancelled: CancelOnError(status.code); return;
    case PackEnd::kRefused: ReportDosError(status.code); return;
    case PackEnd::kAbnormal: platform::AbnormalEnd(status.code);
  }
}

void CloseOnExit(void* context) {
  PackerState& state = *static_cast<PackerState*>(context);
  (void)platform::Close(state.BookFile);
  (void)platform::Close(state.PackedFile);
  // An unfinished packed book never takes the packed name.
  if (!state.TemporaryName.empty()) (void)platform::RemoveTemporary(state.TemporaryName);
  state.TemporaryName.clear();
  // The book's attributes were never changed on disk: putting them back is
  // only the end of the simulated state.
  state.BookAttributesPending = false;
  platform::SetExitStep(state.SavedExitStep);
}

void RunPacker(std::span<const char* const> arguments) {
  PackerState state;
  InstallStartupHooks(state.Hooks);
  state.SavedExitStep = platform::InstallExitStep({CloseOnExit, &state});

  platform::PutText("\n\r");
  platform::PutText(kBanner);
  platform::PutText(kLineEnd);

  const std::vector<std::string> words = CommandWords(arguments);
  state.BookSpelling = words.size() >= 1 ? words[0] : std::string();
  state.PackedSpelling = words.size() >= 2 ? words[1] : std::string();
  RunNamingDialogue(state);

  const std::int32_t book_size = OpenFiles(state);
  state.Job.Threads = CoderThreads();
  EndFailedPack(
      PackBook(state.Job, state.BookFile, state.PackedFile, book_size, {ShowShade, nullptr}));
  CloseFiles(state);

  platform::PutText(" Done.");
  platform::PutText(kLineEnd);
  platform::Terminate(0);
}

}  // namespace packer
