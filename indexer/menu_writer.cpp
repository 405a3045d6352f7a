// menu_writer.cpp - the output question and the index menus.

#include "indexer/menu_writer.h"

#include "indexer/error_report.h"
#include "indexer/screen.h"
#include "indexer/words.h"
#include "indexsupport/book_reader.h"
#include "indexsupport/keyword_list.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/exit_steps.h"
#include "platform/files.h"

namespace indexer {
namespace {

namespace list = indexsupport;

// Menu items per line of the index.
constexpr std::uint8_t kItemsPerLine = 4;

constexpr std::string_view kIndexFileExtension = ".VRN";

// The quoted name of the list's Current entry.
std::string QuotedName(VarnState& state) {
  std::string name;
  list::CurrentName(state.Keywords, name);
  return QuoteName(name);
}

// Items of the current level, four to a line, then the line end of a last,
// shorter line.
void WriteItemsOfLevel(VarnState& state) {
  while (list::GetListStatus(state.Keywords) != list::kListEmpty && NoError(state)) {
    WriteMenuItem(state, "?" + QuotedName(state));
    list::NextNode(state.Keywords);
  }
  if (state.ItemCount != 0) WriteIndexLine(state, "");
  state.ItemCount = 0;
}

std::string Joined(const VarnState& state, std::initializer_list<std::string_view> lines) {
  std::string text;
  bool first = true;
  for (std::string_view line : lines) {
    if (!first) text += state.LineEnd;
    text += line;
    first = false;
  }
  return text;
}

void ShowAnswer(char answer) {
  platform::PutChar('\b');
  platform::PutGlyph(platform::kGlyphRightTriangle);
  platform::PutChar(answer);
  platform::PutGlyph(platform::kGlyphLeftTriangle);
  platform::PutText("\n\r\n");
}

}  // namespace

std::string QuoteName(std::string_view name) {
  if (name.empty()) return {};
  if (IsQuote(name.front())) {
    std::string quoted(name);
    if (name.back() != name.front()) quoted += name.front();
    return quoted;
  }
  std::string quoted = "\"";
  quoted += name;
  quoted += '"';
  return quoted;
}

std::string IndexFileName(std::string_view book) {
  const std::size_t slash = book.find_last_of('/');
  const std::size_t component = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = book.find('.', component);
  std::string name(book.substr(0, dot));
  name += kIndexFileExtension;
  if (name.size() > kMaxLineLength) name.resize(kMaxLineLength);
  return name;
}

std::string IndexFilePath(std::string_view book_path) {
  std::string path = IndexFileName(book_path);
  const std::size_t slash = path.find_last_of('/');
  for (std::size_t i = slash == std::string::npos ? 0 : slash + 1; i < path.size(); ++i) {
    path[i] = platform::AsciiUpper(path[i]);
  }
  return path;
}

void ChooseOutput(VarnState& state) {
  platform::PutText("\nAppend index to book, or Write new file (A/W) [A]\b\b");
  const OutputMode mode =
      platform::AsciiUpperKey(platform::ReadKey()) == 'W' ? OutputMode::kNewFile
                                                          : OutputMode::kAppend;
  ShowAnswer(mode == OutputMode::kNewFile ? 'W' : 'A');
  if (mode == OutputMode::kNewFile) platform::PutChar('\n');
  OpenOutput(state, mode, IndexFileName(state.BookName), IndexFilePath(state.BookPath));
}

namespace {

// Opens a new file beside the index file's name, for a new index that takes
// the name once complete; the checks of creating the file under its name
// come first (an existing read-only index file gives 5). Gives false, having
// done nothing, for a name that is not a plain file (a device is written
// directly, a folder refused as the open finds it).
bool OpenIndexFileBeside(VarnState& state) {
  platform::File& file = state.Reader.ReaderFile;
  platform::Close(file);
  std::uint16_t found = 0;
  const bool named = platform::GetAttributes(state.BookPath, found) == platform::kOk;
  if (named && (found & (platform::kAttrSystem | platform::kAttrDirectory)) != 0) return false;
  if (named) {
    state.ErrorCode = platform::Open(file, state.BookPath, platform::OpenMode::kReadWrite);
    platform::Close(file);
    if (state.ErrorCode != platform::kOk) return true;
  }
  state.ErrorCode = platform::CreateTemporaryBeside(file, state.BookPath);
  if (state.ErrorCode == platform::kOk) {
    state.TemporaryName = file.name;
    state.Pending = PendingIndex::kNewFile;
  }
  return true;
}

// A complete new index file written beside its name takes the name; a
// failure to store or rename it fails the index.
void PlaceIndexFile(VarnState& state) {
  if (state.Pending != PendingIndex::kNewFile || state.TemporaryName.empty()) return;
  if (state.WriteFailure != 0) return;
  platform::Code code = platform::ReplaceFile(state.TemporaryName, state.BookPath);
  if (code == platform::kOk) {
    state.TemporaryName.clear();
    state.Pending = PendingIndex::kNone;
    return;
  }
  state.WriteFailure = code;
  if (state.ErrorCode == platform::kOk) state.ErrorCode = code;
}

}  // namespace

void OpenOutput(VarnState& state, OutputMode mode, std::string_view index_name,
                std::string_view index_path) {
  state.WriteFailure = 0;
  if (mode == OutputMode::kAppend) {
    ShowOpeningLine(state, state.BookName);
    list::ReaderOpen(state.Reader, state.BookPath, list::OpenKind::kExisting, state.ErrorCode);
    if (state.ErrorCode == platform::kOk) {
      state.Pending = PendingIndex::kAppended;
      state.LengthBefore = list::BookSize(state.Reader);
      list::ReaderClose(state.Reader);  // the first piece opens it at its end
    }
    ReportError(state);
    return;
  }
  const std::string book = state.BookName;
  const std::string book_path = state.BookPath;
  state.BookName = index_name;
  state.BookPath = index_path;
  ShowOpeningLine(state, state.BookName);
  // Never empty the book itself: not by its own name, nor by another name
  // of the same file.
  if (state.BookName == book || platform::SameFile(state.BookPath, book_path)) {
    state.ErrorCode = platform::kFileNotFound;
  }
  if (NoError(state)) {
    if (!state.IndexFileBeside || !OpenIndexFileBeside(state)) {
      list::ReaderOpen(state.Reader, state.BookPath, list::OpenKind::kCreate, state.ErrorCode);
      // A device (such as /dev/full) is written directly and never removed.
      if (state.ErrorCode == platform::kOk && platform::IsRegularFile(state.Reader.ReaderFile)) {
        state.Pending = PendingIndex::kNewFile;
      }
    }
    list::ReaderClose(state.Reader);  // the first piece opens it, as in append mode
    ReportError(state);
  }
}

void UndoIndex(VarnState& state) {
  platform::File& file = state.Reader.ReaderFile;
  switch (state.Pending) {
    case PendingIndex::kNone:
      break;
    case PendingIndex::kAppended:
      if (platform::Open(file, state.BookPath, platform::OpenMode::kReadWrite) == platform::kOk) {
        (void)platform::Truncate(file, state.LengthBefore);
      }
      platform::Close(file);
      break;
    case PendingIndex::kNewFile:
      platform::Close(file);
      if (state.TemporaryName.empty()) {
        (void)platform::RemoveFile(state.BookPath);
      } else {
        (void)platform::RemoveTemporary(state.TemporaryName);
        state.TemporaryName.clear();
      }
      break;
  }
  state.Pending = PendingIndex::kNone;
}

void UndoIndexOnExit(void* context) {
  auto& state = *static_cast<VarnState*>(context);
  UndoIndex(state);
  platform::Close(state.Reader.ReaderFile);
  platform::SetExitStep(state.PriorExitStep);
}

void AppendToOutput(VarnState& state, std::string_view text) {
  platform::File& file = state.Reader.ReaderFile;
  state.ErrorCode = platform::kOk;
  // The file stays open from one piece to the next; it is opened again,
  // at its end, only after a piece that failed.
  if (!platform::IsOpen(file)) {
    state.ErrorCode = platform::Open(file, file.name, platform::OpenMode::kReadWrite);
    std::int32_t size = 0;
    if (state.ErrorCode == platform::kOk) state.ErrorCode = platform::Size(file, size);
    if (state.ErrorCode == platform::kOk) state.ErrorCode = platform::Seek(file, size);
  }
  if (state.ErrorCode == platform::kOk) {
    state.ErrorCode = platform::WriteAll(
        file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }
  if (state.ErrorCode != platform::kOk) platform::Close(file);
  if (state.WriteFailure == 0) state.WriteFailure = state.ErrorCode;
}

void WriteIndexLine(VarnState& state, std::string_view text) {
  std::string line(text);
  line += state.LineEnd;
  AppendToOutput(state, line);
  Show(state, line);
  Show(state, "\r\n");
}

void WriteMenuItem(VarnState& state, std::string_view text) {
  std::string item(text);
  if (++state.ItemCount == kItemsPerLine) {
    item += state.LineEnd;
    state.ItemCount = 0;
  }
  AppendToOutput(state, item);
  Show(state, item);
  Show(state, "\r\n");
}

void WriteIndex(VarnState& state) {
  list::KeywordList& keywords = state.Keywords;
  state.ItemCount = 0;
  WriteIndexLine(state, Joined(state, {"", "!", "! --> INDEX BEGINS", "!", ""}));
  WriteIndexLine(state, ":{..Index..}");
  WriteIndexLine(state, Joined(state, {"", "|** INDEX **", "|choose indice, or",
                                       "|press <BkSp> to return"}));

  list::GoToTopLevel(keywords);
  list::FindName(keywords, "");
  WriteItemsOfLevel(state);
  WriteIndexLine(state, Joined(state, {"*", ""}));

  list::FindName(keywords, "");
  while (list::GetListStatus(keywords) != list::kListEmpty && NoError(state)) {
    const std::string keyword = QuotedName(state);
    WriteIndexLine(state, ":" + keyword);
    list::EnterSubList(keywords);
    if (list::GetListStatus(keywords) == list::kListOk) {
      list::FindName(keywords, "");
      WriteIndexLine(state, Joined(state, {"", "|" + keyword, "|choose any label",
                                           "|press <BkSp> to return"}));
      WriteItemsOfLevel(state);
      list::LeaveSubList(keywords);
    }
    WriteIndexLine(state, Joined(state, {"*", ""}));
    list::NextNode(keywords);
  }

  WriteIndexLine(state, Joined(state, {"!", "! --> INDEX ENDS.", "!", ""}));
  // A close that fails to store what was written fails the last piece, and
  // so does a failed sync of a file that is to take the index file's name.
  if (!state.TemporaryName.empty() && state.ErrorCode == platform::kOk) {
    state.ErrorCode = platform::Sync(state.Reader.ReaderFile);
    if (state.WriteFailure == 0) state.WriteFailure = state.ErrorCode;
  }
  const platform::Code close = platform::Close(state.Reader.ReaderFile);
  if (state.ErrorCode == platform::kOk && close != platform::kOk) {
    state.ErrorCode = close;
    if (state.WriteFailure == 0) state.WriteFailure = close;
  }
  PlaceIndexFile(state);
  // An index that lost a piece is taken back whole: the book is cut back to
  // its old length, a new index file removed.
  if (state.WriteFailure != 0) {
    UndoIndex(state);
    if (state.ErrorCode == 0) state.ErrorCode = state.WriteFailure;
  }
  state.Pending = PendingIndex::kNone;
  if (NoError(state)) {
    Show(state, ">");
    Show(state, state.BookName);
    Show(state, " is saved.\n\r\n");
  }
}

}  // namespace indexer
