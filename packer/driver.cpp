// driver.cpp - corvane's dialogue, file checks, block loop and exit step.
#include "packer/driver.h"

#include <algorithm>

#include "packer/block_writer.h"
#include "packer/error_table.h"
#include "packer/startup_hooks.h"
#include "platform/console.h"
#include "platform/exit_steps.h"

namespace packer {

std::string BookName;
std::string PackedName;
platform::File BookFile;
platform::File PackedFile;
std::uint16_t BookAttributes = 0;
std::uint16_t PackedAttributes = 0;
platform::MemoryBlock BlockBuffer;
std::uint16_t BlockLength = 0;
std::uint16_t TransferCount = 0;

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBanner = "Corvane 0.26  text compression program";
constexpr std::string_view kBookPrompt = "Name of book to pack: ";
constexpr std::string_view kPackedPrompt = "Name for packed book: ";

// Attribute bits that make a name something other than a plain file.
constexpr std::uint16_t kNotPlainAttributes = platform::kAttrHidden | platform::kAttrSystem |
                                              platform::kAttrVolume | platform::kAttrDirectory;

// An empty answer at either prompt ends the run with this code.
constexpr int kNoNameExitCode = 2;
// A book the index cannot describe is refused with this code.
constexpr int kBookTooLargeExitCode = 13;

// The exit step that was in place before CloseOnExit.
platform::ExitStep saved_exit_step{};
// The book's attributes were cleared and are still to be put back.
bool book_attributes_pending = false;

void RestoreBookAttributes() {
  if (!book_attributes_pending) return;
  book_attributes_pending = false;
  (void)platform::SetAttributes(BookName, BookAttributes);
}

std::int32_t BookSize() {
  std::int32_t size = 0;
  const platform::Code code = platform::Size(BookFile, size);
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

bool BookFound() {
  if (FileExists(BookName)) return true;
  platform::PutText("Sorry, ");
  platform::PutText(BookName);
  platform::PutText(" not found.");
  platform::PutText(kLineEnd);
  BookName.clear();
  return false;
}

// Equal names, or two names of one existing file (another path to it, a
// link): packing a book onto itself would cut it to nothing.
bool NamesDiffer() {
  if (BookName != PackedName && !platform::SameFile(BookName, PackedName)) return true;
  platform::PutText("-> Sorry, names must be different.");
  platform::PutText(kLineEnd);
  BookName.clear();
  PackedName.clear();
  return false;
}

bool ReplaceAllowed() {
  if (!FileExists(PackedName)) return true;
  std::string text = "Replace existing ";
  text += PackedName;
  ShowQuestion(text, 'N');
  if (AskYesNo()) return true;
  PackedName.clear();
  return false;
}

void RunNamingDialogue() {
  for (;;) {
    SettleName(BookName, kBookPrompt);
    if (!BookFound()) continue;
    SettleName(PackedName, kPackedPrompt);
    UpperCaseName(BookName);
    UpperCaseName(PackedName);
    if (!NamesDiffer()) continue;
    if (!ReplaceAllowed()) continue;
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
std::int32_t OpenFiles() {
  platform::PutText(BookName);
  platform::PutText(" -> ");
  platform::PutText(PackedName);
  platform::PutText(" ");
  ReportDosError(OpenWithAttributes(BookFile, BookName, BookAttributes, true));
  const std::int32_t book_size = BookSize();
  RefuseOversizeBook(book_size);
  ReportDosError(OpenWithAttributes(PackedFile, PackedName, PackedAttributes, false));
  return book_size;
}

void TakeBlockBuffer() {
  if (platform::LargestFreeBlock() < BufferSize) ReportDosError(platform::kNotEnoughMemory);
  BlockBuffer = platform::AllocateZeroed(BufferSize);
  if (BlockBuffer.empty()) ReportDosError(platform::kNotEnoughMemory);
}

// Packs exactly the `book_size` bytes the header area announces: a book
// that grows while it is packed keeps its first `book_size` bytes, and one
// that comes up short cancels with a read error rather than leave a packed
// book that disagrees with its own header.
void PackBlocks(std::int32_t book_size) {
  do {
    platform::PutGlyph(platform::kGlyphLightShade);
    platform::PutChar('\b');
    BlockLength = static_cast<std::uint16_t>(
        std::min<std::int32_t>(BlockSize, book_size - PackedSoFar));
    TransferCount = ReadBlock(BookFile, BlockBuffer.span(), BlockLength);
    if (TransferCount < BlockLength) CancelOnError(platform::kDiskReadError);
    platform::PutGlyph(platform::kGlyphMediumShade);
    platform::PutChar('\b');
    BlockLength = TransferCount;
    WriteBlockRecord(PackedFile, BlockBuffer.span(), BlockLength);
    platform::PutGlyph(platform::kGlyphDarkShade);
  } while (PackedSoFar < book_size);
}

// Both header areas are written for the same size, so the final one covers
// the provisional one exactly.
void PackBook(std::int32_t book_size) {
  WriteHeader(PackedFile);
  ResetBlockWriter();
  WriteHeaderArea(PackedFile, book_size);
  TakeBlockBuffer();
  PackBlocks(book_size);
  const platform::Code code = platform::Seek(PackedFile, kHeaderAreaOffset);
  if (code != platform::kOk) platform::AbnormalEnd(code);
  WriteHeaderArea(PackedFile, book_size);
}

void CloseFiles() {
  BlockBuffer.Release();
  book_attributes_pending = false;
  CloseWithAttributes(BookFile, BookAttributes);
  CloseWithAttributes(PackedFile, PackedAttributes);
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

void UpperCaseName(std::string& name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

bool FileExists(std::string_view name) {
  return !name.empty() && platform::FindFirst(name, platform::kSearchFiles);
}

bool IsPlainFile(std::string_view name) {
  std::uint16_t attributes = 0;
  return platform::GetAttributes(name, attributes) == platform::kOk &&
         (attributes & kNotPlainAttributes) == 0;
}

platform::Code OpenWithAttributes(platform::File& file, std::string_view name,
                                  std::uint16_t& attributes, bool for_book) {
  attributes = 0;
  if (for_book && IsPlainFile(name)) {
    (void)platform::GetAttributes(name, attributes);
    (void)platform::SetAttributes(name, 0);
    book_attributes_pending = true;
  }
  return platform::Open(file, name,
                        for_book ? platform::OpenMode::kReadWrite : platform::OpenMode::kCreate);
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
    std::uint8_t key = platform::ReadKey();
    if (key >= 'a' && key <= 'z') key = static_cast<std::uint8_t>(key - 'a' + 'A');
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

void CloseOnExit(void*) {
  (void)platform::Close(BookFile);
  (void)platform::Close(PackedFile);
  RestoreBookAttributes();
  platform::SetExitStep(saved_exit_step);
}

void RunPacker(std::span<const char* const> arguments) {
  InstallStartupHooks();
  saved_exit_step = platform::InstallExitStep({CloseOnExit, nullptr});

  platform::PutText("\n\r");
  platform::PutText(kBanner);
  platform::PutText(kLineEnd);

  const std::vector<std::string> words = CommandWords(arguments);
  BookName = words.size() >= 1 ? words[0] : std::string();
  PackedName = words.size() >= 2 ? words[1] : std::string();
  RunNamingDialogue();

  PackBook(OpenFiles());
  CloseFiles();

  platform::PutText(" Done.");
  platform::PutText(kLineEnd);
  platform::Terminate(0);
}

}  // namespace packer
