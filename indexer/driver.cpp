// driver.cpp - varn's main flow: banner, book names, settings, book loop.

#include "indexer/driver.h"

#include <string_view>

#include "indexer/error_report.h"
#include "indexer/menu_writer.h"
#include "indexer/scan.h"
#include "indexer/screen.h"
#include "indexer/words.h"
#include "indexsupport/book_reader.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/exit_steps.h"

namespace indexer {
namespace {

constexpr char kSettingsFileName[] = "VRN.SET";
constexpr char kBookExtension[] = ".VBK";

// Slot 3 ends lines with the control character 31 unless the settings say
// otherwise.
constexpr std::uint8_t kUnitSeparator = 31;

// In three paragraphs, each followed by an empty line. (A plain array of
// characters: nothing in it needs relocating at load time.)
constexpr char kHelpText[] =
    " Varn is an indexing utility for virtual books.  \r\n"
    " It scans the specified book(s) looking for lines\r\n"
    " which begin and end with a exclamation point(!).\r\n"
    "\r\n"
    " Each \"keyword\" on these special lines is then   \r\n"
    " indexed to current topic name (label).          \r\n"
    "\r\n"
    " When the entire book is read, Varn creates a    \r\n"
    " series of \"index menus\" which can be written to \r\n"
    " a new file or appended to your existing book.   \r\n"
    "\r\n";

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

void ShowHelp() { platform::PutText(kHelpText); }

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

// Whether cutting `names` to the length of the list splits a word.
bool CutSplitsAWord(std::string_view names) {
  return names.size() > kMaxLineLength && !IsSeparator(names[kMaxLineLength - 1]) &&
         !IsSeparator(names[kMaxLineLength]);
}

void GatherNames(VarnState& state, int argc, char** argv) {
  std::string& paths = state.BookPaths;
  paths = " ";
  if (argc > 1) {
    // Every argument followed by a space, then the list's own space.
    paths.clear();
    for (int i = 1; i < argc; ++i) {
      paths += ListedName(argv[i]);
      paths += ' ';
    }
    paths += ' ';
  } else {
    ShowHelp();
    platform::PutText("\n>BookName? ");
    // One character more than the list holds tells whether a name is cut.
    paths = platform::ReadLine(kMaxLineLength + 1);
    platform::PutText("\r\n");
  }
  state.NamesCut = CutSplitsAWord(paths);
  Cut(paths);
  state.BookNames = paths;
  platform::UpperCaseInPlace(state.BookNames);
}

// Takes the next name from the list, as shown and as spelled; empty at the
// end. Upper-casing moves no separator or quote, so one cursor serves both.
bool NextBook(VarnState& state) {
  std::uint8_t cursor = state.NameCursor;
  state.BookPath = NextWord(state.BookPaths, cursor);
  state.BookName = NextWord(state.BookNames, state.NameCursor);
  // The word that runs to the end of a list that was cut is cut too.
  state.BookNameCut = state.NamesCut && state.NameCursor == 0 && !state.BookName.empty();
  return !state.BookName.empty();
}

void OpenBook(VarnState& state) {
  ResetIndexState(state);
  state.ErrorCode = 0;
  if (state.BookName.find('.') == std::string::npos) {
    state.BookName += kBookExtension;
    state.BookPath += kBookExtension;
    if (state.BookName.size() > kMaxLineLength) state.BookNameCut = true;
  }
  ShowOpeningLine(state, state.BookName);
  if (state.BookNameCut) {
    state.ErrorCode = platform::kPathNotFound;
  } else {
    indexsupport::ReaderOpen(state.Reader, state.BookPath, indexsupport::OpenKind::kExisting,
                             state.ErrorCode);
  }
  state.BookPosition = 0;
  ReportError(state);
}

void ProcessBook(VarnState& state) {
  OpenBook(state);
  if (state.ErrorCode == 0) ScanBook(state);
  if (state.ErrorCode == 0) ChooseOutput(state);
  if (state.ErrorCode == 0) WriteIndex(state);
  const int status = BookStatus(state.ErrorCode, state.PoolFullShown);
  if (status != 0) state.ExitStatus = status;
}

}  // namespace

int BookStatus(platform::Code code, bool entries_ran_out) {
  if (code == 0) return entries_ran_out ? kExitEntriesRanOut : 0;
  return code > 0 && code <= kExitLargestCode ? code : kExitLargestCode;
}

void SetDefaultTerminators(VarnState& state) {
  state.Reader.Terminators = {{{13}, {10}, {kUnitSeparator}, {10}}};
}

void ApplySettingsLine(VarnState& state, std::string_view line) {
  auto& slots = state.Reader.Terminators;
  std::size_t slot = 0;
  std::uint8_t p = 1;
  for (;;) {
    std::string word = NextWord(line, p);
    if (!word.empty() && word.front() == '#') word.erase(0, 1);
    const auto value = static_cast<std::uint8_t>(NumberValue(word) & 0xFF);
    slots[slot].Code = value;
    ++slot;
    Show(state, " .. #");
    Show(state, std::to_string(value));
    if (slot == slots.size()) break;
    std::uint8_t peek = p;
    if (NextWord(line, peek).empty()) break;
  }
  for (; slot < slots.size(); ++slot) slots[slot].Code = slots[0].Code;
}

void ReadSettings(VarnState& state) {
  platform::Code status = 0;
  indexsupport::ReaderOpen(state.Reader, kSettingsFileName, indexsupport::OpenKind::kExisting,
                           status);
  if (status != platform::kOk) return;
  ShowOpening(state, kSettingsFileName);
  state.BookPosition = 0;
  std::string line;
  indexsupport::ReadField(state.Reader, line, state.BookPosition, status);
  if (status != platform::kOk || line.empty()) {
    Show(state, " .. file is empty!\n\r\n");
    return;
  }
  ApplySettingsLine(state, line);
  Show(state, "\n\r\n");
}

void RunVarn(VarnState& state, int argc, char** argv) {
  state.PriorExitStep = platform::InstallExitStep({UndoIndexOnExit, &state});
  state.IndexFileBeside = true;
  platform::SetOutputBuffering(true);
  indexsupport::ReaderInit(state.Reader);
  platform::PutText("\n>Varn 1.2\n\r\n");
  GatherNames(state, argc, argv);
  if (state.BookNames.empty()) platform::Terminate(kExitNoName);
  state.NameCursor = 1;
  (void)NextBook(state);
  SetDefaultTerminators(state);
  ReadSettings(state);
  const auto& slots = state.Reader.Terminators;
  state.LineEnd.assign({static_cast<char>(slots[0].Code), static_cast<char>(slots[1].Code)});
  do {
    ProcessBook(state);
  } while (NextBook(state));
  platform::PutText(">Varn is done.\r\n");
  platform::Terminate(state.ExitStatus);
}

}  // namespace indexer
