// console.h - text out, keys and lines in, on standard output and input.
//
// Text goes out as bytes, unchanged. The programs' own glyphs of the old PC
// character set (shades, triangles, the double angle quotation mark) go out
// through PutGlyph as UTF-8. Book and file names are never re-encoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Old PC character set codes the programs show.
inline constexpr std::uint8_t kGlyphRightTriangle = 16;   // U+25BA
inline constexpr std::uint8_t kGlyphLeftTriangle = 17;    // U+25C4
inline constexpr std::uint8_t kGlyphRightGuillemet = 175; // U+00BB
inline constexpr std::uint8_t kGlyphLightShade = 176;     // U+2591
inline constexpr std::uint8_t kGlyphMediumShade = 177;    // U+2592
inline constexpr std::uint8_t kGlyphDarkShade = 178;      // U+2593

inline constexpr std::uint8_t kKeyEnter = 13;
inline constexpr std::uint8_t kKeyCtrlC = 3;

// Writes the bytes as they are (CR, LF and BS move the cursor as usual).
void PutText(std::string_view text);
void PutChar(char c);
// Writes a number in decimal without padding.
void PutNumber(long value);
// Writes one of the glyph codes above as UTF-8; any other code as its byte.
void PutGlyph(std::uint8_t code);
// Clears from the cursor to the end of the line: ESC [ K on a terminal,
// nothing otherwise.
void ClearToEndOfLine();

// Whether standard input (the console's input) is a terminal, so that
// someone is there to answer; asked once and remembered. A wait for Enter
// reads nothing when it is not.
[[nodiscard]] bool IsInteractive();

// Piped input (not a terminal) comes as lines: a line ends at its line feed
// (a CR before it is dropped) or after 4096 bytes, and a NUL byte counts as
// the end of input.

// Reads one key without echo. On a terminal the terminal is in raw mode for
// this one read only (no echo, no signals: Ctrl-C arrives as 3, Enter as
// 13); when the terminal is gone: 13. Piped: one line, whose first byte is
// the key (an empty line is 13) and whose rest is dropped; at the end of
// input the program ends with 255 through the exit steps. With break
// checking on, a key 3 ends the program with 255 (at a terminal after "^C"
// and a line end).
[[nodiscard]] std::uint8_t ReadKey();

// Whether a key is waiting (piped: a byte), without consuming it.
[[nodiscard]] bool KeyWaiting();

// Reads one line. At a terminal it is edited with the usual keys
// (Backspace and Ctrl-H erase, the arrows, Home and End move, Ctrl-U clears,
// TAB completes a file name, matched without regard to case; other escape
// sequences are dropped), or in the terminal's own line mode when its type
// is unknown (TERM unset or "dumb"). Piped, one line as above. The line end
// is not part of the line; at the end of input the line is empty. Only the
// first `max_length` bytes are kept; the rest of the line is dropped.
// Ctrl-C while the line is typed ends the program with 255.
[[nodiscard]] std::string ReadLine(std::size_t max_length);

// Buffered output (off at start) gathers the text and writes it in large
// pieces: before every key or line read, at every end of the program
// (Terminate, AbnormalEnd, Ctrl-C and the requests to end, returning from
// main), when FlushOutput is called, when 64 KB are gathered, and with the
// first text put 100 ms or more after the last write out, so progress still
// moves at a terminal while text keeps coming. (Text put just before a long
// quiet stretch waits for the next of these; call FlushOutput before one.)
// The bytes are the same either way. Turning it off writes what is pending.
void SetOutputBuffering(bool on);
// Writes out what buffered output holds (nothing to do when unbuffered).
void FlushOutput();

// Break checking is on at start. Off, a key 3 is delivered like any other.
void SetBreakChecking(bool on);
[[nodiscard]] bool BreakChecking();

// Tests point the console at other descriptors (a pipe, a pseudo-terminal).
// The defaults are 0 and 1.
void SetConsoleDescriptors(int input, int output);

}  // namespace platform
