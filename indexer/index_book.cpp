// index_book.cpp - one book indexed in process, silently.

#include "indexer/index_book.h"

#include "indexer/driver.h"
#include "indexer/menu_writer.h"
#include "indexer/scan.h"
#include "indexsupport/book_reader.h"
#include "platform/errors.h"
#include "platform/exit_steps.h"

namespace indexer {

// Takes one book through opening, scanning and index writing, with VarnState carrying the data
// between steps. From the open on, a nonzero ErrorCode skips the later stages and falls through to
// the shared cleanup. Settings are read before LineEnd, which may be built from the terminator
// slots they change.
IndexResult IndexBook(VarnState& state, std::string_view book_name, const IndexOptions& options) {
  IndexResult result;
  state.Screen = Dialogue::kSilent;
  state.Reader.Failures = indexsupport::ReaderFailures::kGiveStatus;
  if (state.Reader.Window.empty() && !indexsupport::ReaderInit(state.Reader)) {
    result.status = platform::kNotEnoughMemory;
    return result;
  }
  SetDefaultTerminators(state);
  if (options.settings == SettingsFile::kRead) ReadSettings(state);
  const auto& slots = state.Reader.Terminators;
  state.LineEnd = options.line_end.value_or(
      std::string{static_cast<char>(slots[0].Code), static_cast<char>(slots[1].Code)});

  // Should the process end part way, the exit step takes the index back.
  state.PriorExitStep = platform::InstallExitStep({UndoIndexOnExit, &state});
  ResetIndexState(state);
  state.ErrorCode = 0;
  state.BookName = book_name;
  state.BookPath = book_name;
  state.BookPosition = 0;
  indexsupport::ReaderOpen(state.Reader, state.BookPath, indexsupport::OpenKind::kExisting,
                           state.ErrorCode);
  if (state.ErrorCode == 0) {
    ScanBook(state);
    // LinesRead counts only lines read without error, so a failure on the first line leaves it 0
    // and gives 1.
    if (state.ErrorCode != 0) result.failed_line = state.LinesRead + 1;
  }
  if (state.ErrorCode == 0) {
    const std::string index_path =
        options.index_name.empty() ? IndexFilePath(book_name) : options.index_name;
    OpenOutput(state, options.mode, index_path, index_path);
  }
  if (state.ErrorCode == 0) {
    // Taken after OpenOutput, which in new-file mode has changed BookPath from the book to the
    // index file.
    result.output_name = state.BookPath;
    WriteIndex(state);
  }
  UndoIndex(state);
  platform::Close(state.Reader.ReaderFile);
  if (platform::CurrentExitStep() == platform::ExitStep{UndoIndexOnExit, &state}) {
    platform::SetExitStep(state.PriorExitStep);
  }
  result.status = state.ErrorCode;
  // The scan clears the full pool's code again, so status can be 0 while this flag is true.
  result.entries_ran_out = state.PoolFullShown;
  return result;
}

}  // namespace indexer
