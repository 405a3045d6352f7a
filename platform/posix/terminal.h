// terminal.h - what the console and the exit steps share about the terminal.
#pragma once

namespace platform::posix {

// Puts the terminal back in the mode it had before a raw key read, when one
// is under way. Does only signal-safe work, so signal handlers may call it.
void RestoreTerminal();

// When the program ends on Ctrl-C at a terminal: "^C" and a line end, so the
// shell's prompt starts on a fresh line (only the line end when the terminal
// has echoed the Ctrl-C itself). Nothing when input or output is not a
// terminal.
void MarkBreak(bool by_signal);

// Whether the program is ending on Ctrl-C or a request to end, or such a
// signal came while the exit steps run: the console then writes only what
// the output takes at once.
[[nodiscard]] bool EndingOnSignal();

}  // namespace platform::posix
