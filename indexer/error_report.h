// error_report.h - the index builder's messages for failure codes.
//
// The state's ErrorCode is the current book's last failure. ReportError
// shows its message after a double angle quotation mark and waits for
// Enter (at a terminal only: piped, it goes on at once); NoError does so
// too when a code is set, and says whether none is. A silent run shows
// nothing and never waits.
#pragma once

#include <string>

#include "indexer/varn_state.h"
#include "platform/errors.h"

namespace indexer {

// Codes of the index builder's own.
inline constexpr platform::Code kTooManyTopics = 255;

// The message shown for a code.
[[nodiscard]] std::string ErrorMessage(platform::Code code);

// Shows the message of ErrorCode and waits for Enter at a terminal; nothing
// when it is 0.
// ErrorCode stays as it is.
void ReportError(VarnState& state);

// ReportError, then whether ErrorCode is 0.
[[nodiscard]] bool NoError(VarnState& state);

}  // namespace indexer
