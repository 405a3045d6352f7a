// scan.cpp - book scanning: label lines, keyword lines and the entry pool.

#include "indexer/scan.h"

#include "indexer/error_report.h"
#include "indexer/screen.h"
#include "indexer/words.h"
#include "indexsupport/book_reader.h"

namespace indexer {
namespace {

using indexsupport::kMaxNameLength;

std::string Cut(std::string word) {
  if (word.size() > kMaxNameLength) word.resize(kMaxNameLength);
  return word;
}

indexsupport::IndexNode* TakeEntry(VarnState& state, const std::string& name) {
  indexsupport::IndexNode* entry = &state.EntryPool[kEntryPoolSize - state.FreeEntries];
  --state.FreeEntries;
  entry->Name = name;
  return entry;
}

// Ends the keywords of this line; the first time in a book, says why.
void PoolFull(VarnState& state) {
  indexsupport::SetListStatus(state.Keywords, indexsupport::kListStoreFull);
  if (state.PoolFullShown) return;
  state.PoolFullShown = true;
  state.ErrorCode = kTooManyTopics;
  ReportError(state);
  state.ErrorCode = 0;
}

void ShowKeyword(const VarnState& state) {
  ShowClearToEndOfLine(state);
  Show(state, ">Topic:");
  Show(state, state.CurrentTopic);
  Show(state, "  Word: ");
  Show(state, state.CurrentKeyword);
  ShowChar(state, '\r');
}

void ShowPage(VarnState& state) {
  std::uint8_t p = 2;
  state.CurrentTopic = Cut(NextWord(state.LineBuffer, p));
  ShowClearToEndOfLine(state);
  Show(state, ">Page: ");
  Show(state, state.CurrentTopic);
  ShowChar(state, '\r');
}

void AddKeyword(VarnState& state) {
  if (state.FreeEntries == 0) {
    PoolFull(state);
    return;
  }
  indexsupport::InsertNode(state.Keywords, TakeEntry(state, state.CurrentKeyword));
}

void AddTopic(VarnState& state) {
  if (state.FreeEntries == 0) {
    PoolFull(state);
    return;
  }
  indexsupport::InsertSubNode(state.Keywords, TakeEntry(state, state.CurrentTopic));
}

void ScanKeywordLine(VarnState& state) {
  indexsupport::KeywordList& list = state.Keywords;
  std::uint8_t p = 2;
  state.CurrentKeyword = Cut(NextWord(state.LineBuffer, p));
  indexsupport::SetListStatus(list, indexsupport::kListOk);
  while (!state.CurrentKeyword.empty() &&
         indexsupport::GetListStatus(list) == indexsupport::kListOk) {
    ShowKeyword(state);
    if (state.FreeEntries == 0) {
      // Found or not, the keyword would meet the full pool: the search is
      // skipped. (Where it leaves the cursor matters to nothing: no entry
      // goes in any more, and the index writer starts from the head.)
      PoolFull(state);
    } else {
      indexsupport::FindName(list, state.CurrentKeyword);
      if (indexsupport::GetListStatus(list) > 0) AddKeyword(state);
      if (indexsupport::GetListStatus(list) == indexsupport::kListOk) AddTopic(state);
    }
    state.CurrentKeyword = Cut(NextWord(state.LineBuffer, p));
  }
}

}  // namespace

void ResetIndexState(VarnState& state) {
  state.FreeEntries = kEntryPoolSize;
  indexsupport::ClearNodes(state.Keywords, state.EntryPool);
  indexsupport::ResetList(state.Keywords);
  state.PoolFullShown = false;
  state.LinesRead = 0;
}

bool IsLabelLine(std::string_view line) { return !line.empty() && line.front() == ':'; }

bool IsKeywordLine(std::string& line) {
  const std::size_t last = line.find_last_not_of(' ');
  line.resize(last == std::string::npos ? 0 : last + 1);
  return !line.empty() && line.front() == '!' && line.back() == '!';
}

void ScanBook(VarnState& state) {
  do {
    std::string_view line;
    indexsupport::ReadFieldView(state.Reader, line, state.BookPosition, state.ErrorCode);
    if (!NoError(state)) return;
    ++state.LinesRead;
    // Only label and keyword lines are looked at further.
    if (line.empty() || (line.front() != ':' && line.front() != '!')) continue;
    state.LineBuffer.assign(line);
    if (IsLabelLine(state.LineBuffer)) {
      ShowPage(state);
    } else if (IsKeywordLine(state.LineBuffer)) {
      ScanKeywordLine(state);
    }
  } while (state.BookPosition != 0);
  Show(state, "\r\n");
}

}  // namespace indexer
