// menu_writer.cpp - the output question and the index menus.

#include "indexer/menu_writer.h"

#include "indexer/driver.h"
#include "indexer/words.h"
#include "indexsupport/book_reader.h"
#include "indexsupport/keyword_list.h"
#include "platform/console.h"
#include "platform/files.h"

namespace indexer {
namespace {

namespace list = indexsupport;

// Menu items per line of the index.
constexpr std::uint8_t kItemsPerLine = 4;

constexpr std::string_view kIndexFileExtension = ".VRN";

// Items of the current level, four to a line, then the line end of a last,
// shorter line.
void WriteItemsOfLevel() {
  while (list::GetListStatus() != list::kListEmpty && NoError()) {
    WriteMenuItem("?" + QuotedName());
    list::NextNode();
  }
  if (ItemCount != 0) WriteIndexLine("");
  ItemCount = 0;
}

std::string Joined(std::initializer_list<std::string_view> lines) {
  std::string text;
  bool first = true;
  for (std::string_view line : lines) {
    if (!first) text += LineEnd;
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

void ShowOpening() {
  platform::PutText(">Opening .. ");
  platform::PutText(BookName);
  platform::PutText("\n\r\n");
}

}  // namespace

constinit std::uint8_t ItemCount = 0;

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

std::string QuotedName() {
  std::string name;
  list::CurrentName(name);
  return QuoteName(name);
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

void ChooseOutput() {
  platform::PutText("\nAppend index to book, or Write new file (A/W) [A]\b\b");
  std::uint8_t key = platform::ReadKey();
  if (key >= 'a' && key <= 'z') key = static_cast<std::uint8_t>(key - ('a' - 'A'));
  if (key != 'W') {
    ShowAnswer('A');
    ShowOpening();
    indexsupport::ReaderOpen(BookName, false, ErrorCode);
    ReportError();
    return;
  }
  ShowAnswer('W');
  const std::string book = BookName;
  BookName = IndexFileName(book);
  platform::PutChar('\n');
  ShowOpening();
  // Never empty the book itself: not by its own name, nor by another name
  // of the same file.
  if (BookName == book || platform::SameFile(BookName, book)) ErrorCode = platform::kFileNotFound;
  if (NoError()) {
    indexsupport::ReaderOpen(BookName, true, ErrorCode);
    ReportError();
  }
}

void AppendToOutput(std::string_view text) {
  platform::File& file = indexsupport::ReaderFile;
  ErrorCode = platform::Open(file, file.name, platform::OpenMode::kReadWrite);
  if (ErrorCode != platform::kOk) return;
  std::int32_t size = 0;
  ErrorCode = platform::Size(file, size);
  if (ErrorCode == platform::kOk) ErrorCode = platform::Seek(file, size);
  if (ErrorCode == platform::kOk) {
    ErrorCode = platform::WriteAll(
        file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }
  const platform::Code close = platform::Close(file);
  if (ErrorCode == platform::kOk) ErrorCode = close;
}

void WriteIndexLine(std::string_view text) {
  std::string line(text);
  line += LineEnd;
  AppendToOutput(line);
  platform::PutText(line);
  platform::PutText("\r\n");
}

void WriteMenuItem(std::string_view text) {
  std::string item(text);
  if (++ItemCount == kItemsPerLine) {
    item += LineEnd;
    ItemCount = 0;
  }
  AppendToOutput(item);
  platform::PutText(item);
  platform::PutText("\r\n");
}

void WriteIndex() {
  ItemCount = 0;
  WriteIndexLine(Joined({"", "!", "! --> INDEX BEGINS", "!", ""}));
  WriteIndexLine(":{..Index..}");
  WriteIndexLine(Joined({"", "|** INDEX **", "|choose indice, or", "|press <BkSp> to return"}));

  list::GoToTopLevel();
  list::FindName("");
  WriteItemsOfLevel();
  WriteIndexLine(Joined({"*", ""}));

  list::FindName("");
  while (list::GetListStatus() != list::kListEmpty && NoError()) {
    const std::string keyword = QuotedName();
    WriteIndexLine(":" + keyword);
    list::EnterSubList();
    if (list::GetListStatus() == list::kListOk) {
      list::FindName("");
      WriteIndexLine(Joined({"", "|" + keyword, "|choose any label", "|press <BkSp> to return"}));
      WriteItemsOfLevel();
      list::LeaveSubList();
    }
    WriteIndexLine(Joined({"*", ""}));
    list::NextNode();
  }

  WriteIndexLine(Joined({"!", "! --> INDEX ENDS.", "!", ""}));
  if (NoError()) {
    platform::PutText(">");
    platform::PutText(BookName);
    platform::PutText(" is saved.\n\r\n");
  }
}

}  // namespace indexer
