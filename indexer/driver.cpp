// driver.cpp - varn's main flow: banner, book names, settings, book loop.

#include "indexer/driver.h"

#include <array>
#include <string_view>

#include "indexer/menu_writer.h"
#include "indexer/scan.h"
#include "indexer/words.h"
#include "indexsupport/book_reader.h"
#include "platform/console.h"
#include "platform/exit_steps.h"

namespace indexer {
namespace {

constexpr std::string_view kSettingsFileName = "VRN.SET";
constexpr std::string_view kBookExtension = ".VBK";

// Terminator slot that ends lines with the control character 31 unless the
// settings say otherwise.
constexpr std::size_t kUnitSeparatorSlot = 3;
constexpr std::uint8_t kUnitSeparator = 31;

constexpr std::array<std::string_view, 8> HelpText = {
    " Varn is an indexing utility for virtual books.  ",
    " It scans the specified book(s) looking for lines",
    " which begin and end with a exclamation point(!).",
    " Each \"keyword\" on these special lines is then   ",
    " indexed to current topic name (label).          ",
    " When the entire book is read, Varn creates a    ",
    " series of \"index menus\" which can be written to ",
    " a new file or appended to your existing book.   ",
};

void Cut(std::string& text) {
  if (text.size() > kMaxLineLength) text.resize(kMaxLineLength);
}

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

// A word read as a signed number, "+" or "-" first and "$" before
// hexadecimal digits allowed; 0 when it is not one (or too large for 32
// bits).
std::int32_t NumberValue(std::string_view word) {
  bool negative = false;
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
    negative = word.front() == '-';
    word.remove_prefix(1);
  }
  int base = 10;
  if (!word.empty() && word.front() == '$') {
    base = 16;
    word.remove_prefix(1);
  }
  if (word.empty()) return 0;
  std::int64_t value = 0;
  for (char c : word) {
    const int digit = DigitValue(c, base);
    if (digit < 0) return 0;
    value = value * base + digit;
    if (value > INT32_MAX) return 0;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

void ShowHelp() {
  auto lines = [](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i <= last; ++i) {
      platform::PutText(HelpText[i - 1]);
      platform::PutText("\r\n");
    }
    platform::PutText("\r\n");
  };
  lines(1, 3);
  lines(4, 5);
  lines(6, 8);
}

// "/" separates words, but in a command-line argument it is a path: an
// argument that holds one goes into the list between quotes of a kind it
// does not hold, so that it comes out as one name.
std::string ListedName(std::string_view argument) {
  if (argument.find('/') == std::string_view::npos) {
    return std::string(argument);
  }
  for (char quote : {'"', '\'', '`'}) {
    if (argument.find(quote) == std::string_view::npos) {
      return quote + std::string(argument) + quote;
    }
  }
  return std::string(argument);
}

void GatherNames(int argc, char** argv) {
  BookNames = " ";
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::string name = ListedName(argv[i]);
      name += ' ';
      BookNames.insert(BookNames.size() - 1, name);
      Cut(BookNames);
    }
  } else {
    ShowHelp();
    platform::PutText("\n>BookName? ");
    BookNames = platform::ReadLine(kMaxLineLength);
    Cut(BookNames);
    platform::PutText("\r\n");
  }
  for (char& c : BookNames) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
}

}  // namespace

std::string BookNames{};
constinit std::uint8_t NameCursor = 1;
std::string BookName{};
constinit std::int32_t BookPosition = 0;
std::string LineEnd{};

void ApplySettingsLine(std::string_view line) {
  std::size_t slot = 1;
  std::uint8_t p = 1;
  for (;;) {
    std::string word = NextWord(line, p);
    if (!word.empty() && word.front() == '#') word.erase(0, 1);
    const auto value = static_cast<std::uint8_t>(NumberValue(word) & 0xFF);
    indexsupport::Terminators[slot - 1].Code = value;
    ++slot;
    platform::PutText(" .. #");
    platform::PutNumber(value);
    if (slot == 5) break;
    std::uint8_t peek = p;
    if (NextWord(line, peek).empty()) break;
  }
  for (; slot <= 4; ++slot) {
    indexsupport::Terminators[slot - 1].Code = indexsupport::Terminators[0].Code;
  }
}

void ReadSettings() {
  platform::Code status = 0;
  indexsupport::ReaderOpen(kSettingsFileName, false, status);
  if (status != platform::kOk) return;
  platform::PutText(">Opening .. ");
  platform::PutText(kSettingsFileName);
  BookPosition = 0;
  std::string line;
  indexsupport::ReadField(line, BookPosition, status);
  if (status != platform::kOk || line.empty()) {
    platform::PutText(" .. file is empty!\n\r\n");
    return;
  }
  ApplySettingsLine(line);
  platform::PutText("\n\r\n");
}

void OpenBook() {
  ResetIndexState();
  ErrorCode = 0;
  if (BookName.find('.') == std::string::npos) {
    BookName += kBookExtension;
    Cut(BookName);
  }
  platform::PutText(">Opening .. ");
  platform::PutText(BookName);
  platform::PutText("\n\r\n");
  indexsupport::ReaderOpen(BookName, false, ErrorCode);
  BookPosition = 0;
  ReportError();
}

void ProcessBook() {
  OpenBook();
  if (ErrorCode == 0) ScanBook();
  if (ErrorCode == 0) ChooseOutput();
  if (ErrorCode == 0) WriteIndex();
}

void RunVarn(int argc, char** argv) {
  indexsupport::ReaderInit();
  platform::PutText("\n>Varn 1.2\n\r\n");
  GatherNames(argc, argv);
  if (BookNames.empty()) platform::Terminate(kExitNoName);
  NameCursor = 1;
  BookName = NextWord(BookNames, NameCursor);
  indexsupport::Terminators[kUnitSeparatorSlot - 1].Code = kUnitSeparator;
  ReadSettings();
  LineEnd.assign({static_cast<char>(indexsupport::Terminators[0].Code),
                  static_cast<char>(indexsupport::Terminators[1].Code)});
  do {
    ProcessBook();
    BookName = NextWord(BookNames, NameCursor);
  } while (!BookName.empty());
  platform::PutText(">Varn is done.\r\n");
  platform::Terminate(0);
}

}  // namespace indexer
