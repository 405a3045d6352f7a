// screen.cpp - the index builder's output, through the console.

#include "indexer/screen.h"

#include "platform/console.h"

namespace indexer {

// Passes text and control output to the console only while Screen is kShown, so callers need no
// test of their own for a silent run. The opening messages are built on Show and follow the same
// rule.
void Show(const VarnState& state, std::string_view text) {
  if (state.Screen == Dialogue::kShown) platform::PutText(text);
}

void ShowChar(const VarnState& state, char c) {
  if (state.Screen == Dialogue::kShown) platform::PutChar(c);
}

void ShowGlyph(const VarnState& state, std::uint8_t code) {
  if (state.Screen == Dialogue::kShown) platform::PutGlyph(code);
}

void ShowClearToEndOfLine(const VarnState& state) {
  if (state.Screen == Dialogue::kShown) platform::ClearToEndOfLine();
}

// Leaves the line open; ShowOpeningLine adds the line end.
void ShowOpening(const VarnState& state, std::string_view name) {
  Show(state, ">Opening .. ");
  Show(state, name);
}

void ShowOpeningLine(const VarnState& state, std::string_view name) {
  ShowOpening(state, name);
  Show(state, "\n\r\n");
}

}  // namespace indexer
