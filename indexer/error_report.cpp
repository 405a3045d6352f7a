// error_report.cpp - messages for failure codes, and the wait after them.

#include "indexer/error_report.h"

#include "indexer/screen.h"
#include "indexsupport/book_reader.h"
#include "platform/console.h"

namespace indexer {

std::string ErrorMessage(platform::Code code) {
  switch (code) {
    case platform::kFileNotFound: return "File could not be opened";
    case indexsupport::kLineTooLong: return "Line too long.";
    case platform::kDiskReadError: return "Error while reading disk";
    case platform::kDiskWriteError: return "Error while saving file";
    case kTooManyTopics: return "Too many topics or keys";
    default: return "Dos error code: " + std::to_string(code);
  }
}

void ReportError(VarnState& state) {
  if (state.ErrorCode == 0 || state.Screen == Dialogue::kSilent) return;
  platform::ClearToEndOfLine();
  platform::PutGlyph(platform::kGlyphRightGuillemet);
  platform::PutText(" .. ");
  platform::PutText(ErrorMessage(state.ErrorCode));
  platform::PutText(" .. Press <Enter> ..\r");
  // Piped, nobody is there to read the message first: the run goes on as
  // if Enter had been pressed at once, and the answers stay for questions.
  if (platform::IsInteractive()) (void)platform::ReadLine(kMaxLineLength);
  platform::PutText("\n\r\n");
}

bool NoError(VarnState& state) {
  ReportError(state);
  return state.ErrorCode == 0;
}

}  // namespace indexer
