// scan.cpp - book scanning: label lines, keyword lines and the entry pool.

#include "indexer/scan.h"

#include "indexer/driver.h"
#include "indexer/words.h"
#include "indexsupport/book_reader.h"
#include "platform/console.h"

namespace indexer {
namespace {

using indexsupport::kMaxNameLength;

static_assert(kEntryPoolSize <= UINT16_MAX, "FreeEntries counts the pool in 16 bits");

// Whether the user has been told this book's pool is full.
constinit bool PoolFullShown = false;

std::string Cut(std::string word) {
  if (word.size() > kMaxNameLength) word.resize(kMaxNameLength);
  return word;
}

indexsupport::IndexNode* TakeEntry(const std::string& name) {
  indexsupport::IndexNode* entry = &EntryPool[kEntryPoolSize - FreeEntries];
  --FreeEntries;
  entry->Name = name;
  return entry;
}

// Ends the keywords of this line; the first time in a book, says why.
void PoolFull() {
  indexsupport::SetListStatus(indexsupport::kListStoreFull);
  if (PoolFullShown) return;
  PoolFullShown = true;
  ErrorCode = kTooManyTopics;
  ReportError();
  ErrorCode = 0;
}

void ShowKeyword() {
  platform::ClearToEndOfLine();
  platform::PutText(">Topic:");
  platform::PutText(CurrentTopic);
  platform::PutText("  Word: ");
  platform::PutText(CurrentKeyword);
  platform::PutChar('\r');
}

}  // namespace

std::array<indexsupport::IndexNode, kEntryPoolSize> EntryPool{};
constinit std::uint16_t FreeEntries = 0;
std::string LineBuffer{};
std::string CurrentTopic{};
std::string CurrentKeyword{};

void ResetIndexState() {
  FreeEntries = kEntryPoolSize;
  indexsupport::ClearNodes(EntryPool);
  indexsupport::ResetList();
  PoolFullShown = false;
}

bool IsLabelLine(std::string_view line) { return !line.empty() && line.front() == ':'; }

bool IsKeywordLine(std::string& line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return !line.empty() && line.front() == '!' && line.back() == '!';
}

void ShowPage() {
  std::uint8_t p = 2;
  CurrentTopic = Cut(NextWord(LineBuffer, p));
  platform::ClearToEndOfLine();
  platform::PutText(">Page: ");
  platform::PutText(CurrentTopic);
  platform::PutChar('\r');
}

void AddKeyword() {
  if (FreeEntries == 0) {
    PoolFull();
    return;
  }
  indexsupport::InsertNode(TakeEntry(CurrentKeyword));
}

void AddTopic() {
  if (FreeEntries == 0) {
    PoolFull();
    return;
  }
  indexsupport::InsertSubNode(TakeEntry(CurrentTopic));
}

void ScanBook() {
  do {
    indexsupport::ReadField(LineBuffer, BookPosition, ErrorCode);
    if (!NoError()) return;
    if (IsLabelLine(LineBuffer)) {
      ShowPage();
    } else if (IsKeywordLine(LineBuffer)) {
      std::uint8_t p = 2;
      CurrentKeyword = Cut(NextWord(LineBuffer, p));
      indexsupport::SetListStatus(indexsupport::kListOk);
      while (!CurrentKeyword.empty() && indexsupport::GetListStatus() == indexsupport::kListOk) {
        ShowKeyword();
        indexsupport::FindName(CurrentKeyword);
        if (indexsupport::GetListStatus() > 0) AddKeyword();
        if (indexsupport::GetListStatus() == indexsupport::kListOk) AddTopic();
        CurrentKeyword = Cut(NextWord(LineBuffer, p));
      }
    }
  } while (BookPosition != 0);
  platform::PutText("\r\n");
}

}  // namespace indexer
