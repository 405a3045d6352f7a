// screen.h - what the index builder shows, shown only in a run that talks
// to the user.
#pragma once

#include <cstdint>
#include <string_view>

#include "indexer/varn_state.h"

namespace indexer {

void Show(const VarnState& state, std::string_view text);
void ShowChar(const VarnState& state, char c);
void ShowGlyph(const VarnState& state, std::uint8_t code);
void ShowClearToEndOfLine(const VarnState& state);

// ">Opening .. " and the name of the file being opened.
void ShowOpening(const VarnState& state, std::string_view name);
// The same on a line of its own, as before a book or an index file.
void ShowOpeningLine(const VarnState& state, std::string_view name);

}  // namespace indexer
