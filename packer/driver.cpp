// driver.cpp - corvane's dialogue, file checks, block loop and exit step.
#include "packer/driver.h"

#include <algorithm>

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

void RestoreBookAttributes(PackerState& state) {
  if (!state.BookAttributesPending) return;
  state.BookAttributesPending = false;
  (void)platform::SetAttributes(state.BookName, state.BookAttributes);
}

std::int32_t BookSize(PackerState& state) {
  std::int32_t size = 0;
  const platform::Code code = platform::Size(state.BookFile, size);
  if (code != platform::kOk) platform::AbnormalEnd(code);
  return size;
}

// Asks for a name when it is not known yet; an empty answer ends the run.
void SettleName(std::string& name, std::string_view prompt) {
  if (name.empty()) {
    platform::PutText(prompt);
    name = platform::ReadLine(kMaxNameLength);
  }
  if (name.empty()) platform::Terminate(kNoNameExitCode);
}

bool BookFound(PackerState& state) {
  if (FileExists(state.BookName)) return true;
  platform::PutText("Sorry, ");
  platform::PutText(state.BookName);
  platform::PutText(" not found.");
  platform::PutText(kLineEnd);
  state.BookName.clear();
  return false;
}

// Equal names, or two names of one existing file (another path to it, a
// link): packing a book onto itself would cut it to nothing.
bool NamesDiffer(PackerState& state) {
  if (state.BookName != state.PackedName &&
      !platform::SameFile(state.BookName, state.PackedName)) {
    return true;
  }
  platform::PutText("-> Sorry, names must be different.");
  platform::PutText(kLineEnd);
  state.BookName.clear();
  state.PackedName.clear();
  return false;
}

bool ReplaceAllowed(PackerState& state) {
  if (!FileExists(state.PackedName)) return true;
  std::string text = "Replace existing ";
  text += state.PackedName;
  ShowQuestion(text, 'N');
  if (AskYesNo()) return true;
  state.PackedName.clear();
  return false;
}

void RunNamingDialogue(PackerState& state) {
  for (;;) {
    SettleName(state.BookName, kBookPrompt);
    if (!BookFound(state)) continue;
    SettleName(state.PackedName, kPackedPrompt);
    platform::UpperCaseInPlace(state.BookName);
    platform::UpperCaseInPlace(state.PackedName);
    if (!NamesDiffer(state)) continue;
    if (!ReplaceAllowed(state)) continue;
    return;
  }
}

void RefuseOversizeBook(std::int32_t book_size) {
  if (book_size <= kLargestBookSize) return;
  platform::PutText(kLineEnd);
  platform::PutText("Sorry, book too large to pack (at most ");
  platform::PutNumber(kLargestBookSize);
  platform::PutText(" bytes).");
  platform::PutText(kLineEnd);
  platform::Terminate(kBookTooLargeExitCode);
}

// Gives the book's size, asked once: the size that was checked against the
// limit is the size that both header areas announce and the loop packs.
std::int32_t OpenFiles(PackerState& state) {
  platform::PutText(state.BookName);
  platform::PutText(" -> ");
  platform::PutText(state.PackedName);
  platform::PutText(" ");
  ReportDosError(OpenWithAttributes(state, state.BookFile, state.BookName, state.BookAttributes,
                                    FileRole::kBook));
  const std::int32_t book_size = BookSize(state);
  RefuseOversizeBook(book_size);
  ReportDosError(OpenWithAttributes(state, state.PackedFile, state.PackedName,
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

void CloseFiles(PackerState& state) {
  state.BookAttributesPending = false;
  CloseWithAttributes(state.BookFile, state.BookAttributes);
  CloseWithAttributes(state.PackedFile, state.PackedAttributes);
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
    if (i > start) words.push_back(line.substr(start, std::min(i - start, kMaxNameLength)));
  }
  return words;
}

bool FileExists(std::string_view name) {
  return !name.empty() && platform::FindFirst(name, platform::kSearchFiles);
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
  const bool book = role == FileRole::kBook;
  if (book && IsPlainFile(name)) {
    (void)platform::GetAttributes(name, attributes);
    (void)platform::SetAttributes(name, 0);
    state.BookAttributesPending = true;
  }
  return platform::Open(file, name,
                        book ? platform::OpenMode::kReadWrite : platform::OpenMode::kCreate);
}

void CloseWithAttributes(platform::File& file, std::uint16_t attributes) {
  const std::string name = file.name;
  (void)platform::Close(file);
  (void)platform::SetAttributes(name, attributes);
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
  RestoreBookAttributes(state);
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
  state.BookName = words.size() >= 1 ? words[0] : std::string();
  state.PackedName = words.size() >= 2 ? words[1] : std::string();
  RunNamingDialogue(state);

  const std::int32_t book_size = OpenFiles(state);
  state.Job.Threads = CoderThreads();
  EndFailedPack(PackBook(state.Job, state.BookFile, state.PackedFile, book_size, {ShowShade, nullptr}));
  CloseFiles(state);

  platform::PutText(" Done.");
  platform::PutText(kLineEnd);
  platform::Terminate(0);
}

}  // namespace packer
