// console.cpp - the console on standard input and output.
//
// Output goes straight to the descriptor with write(2), unbuffered, so that
// nothing is lost or reordered when the program ends or waits for a key.
//
// Input is read one byte at a time from a pipe or file so that a line read
// never takes bytes past its line feed: keys and lines from one script come
// in order. Piped, every answer is one line, a single key too (its first
// byte is the key); a NUL byte ends the input and no line is longer than
// kPipedLineLimit bytes, so input that is not text can never keep a prompt
// reading. On a terminal a key read puts the terminal in raw mode for that
// one read only; a line read leaves the terminal as it is, in its own line
// editing mode. A byte that KeyWaiting had to take to see it is held back
// and delivered by the next key or line read.
#include "platform/console.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/exit_steps.h"
#include "platform/posix/terminal.h"

namespace platform {
namespace {

constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr int kNothingHeld = -1;
constexpr int kNotAsked = -1;
// The most bytes one piped answer takes, its line feed included.
constexpr std::size_t kPipedLineLimit = 4096;
// A terminal in its line editing mode hands over at most one line per read.
constexpr std::size_t kTerminalReadChunk = 256;

constinit int g_input = 0;
constinit int g_output = 1;
constinit bool g_break_checking = true;
constinit int g_held_byte = kNothingHeld;
constinit bool g_output_gone = false;  // a write failed: the output is closed
constinit bool g_input_ended = false;  // a NUL byte came: nothing more is read
// Whether input and output are terminals: asked once, then remembered.
constinit int g_input_terminal = kNotAsked;
constinit int g_output_terminal = kNotAsked;

// The mode to put back after a raw read; g_raw_active says one is under way.
constinit struct termios g_saved_mode {};
constinit volatile std::sig_atomic_t g_raw_active = 0;
constinit int g_raw_descriptor = -1;

bool OutputIsTerminal() {
  if (g_output_terminal == kNotAsked) g_output_terminal = isatty(g_output) == 1 ? 1 : 0;
  return g_output_terminal == 1;
}

// Whether `fd` is ready for `events` within `timeout` milliseconds.
bool PollReady(int fd, short events, int timeout) {
  pollfd ready{fd, events, 0};
  return poll(&ready, 1, timeout) == 1;
}

// Waits until `fd` is ready for `events`. SIGINT and the requests to end are
// let through only inside ppoll, so none can slip in between the check and
// the wait. Gives false when one of them is pending instead.
bool WaitReady(int fd, short events) {
  sigset_t interrupt;
  sigset_t previous;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigaddset(&interrupt, SIGTERM);
  sigaddset(&interrupt, SIGHUP);
  sigprocmask(SIG_BLOCK, &interrupt, &previous);
  if (!BreakPending()) {
    pollfd ready{fd, events, 0};
    ppoll(&ready, 1, nullptr, &previous);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return !BreakPending();
}

// Waits until the input can be read, acting on Ctrl-C and the requests to
// end.
void WaitForInput() {
  (void)WaitReady(g_input, POLLIN);
  CheckBreak();
}

// Output waits for the descriptor with the signals let through, as the key
// reads do, so Ctrl-C and the requests to end are acted on while a reader
// keeps the pipe full. Once the program ends on a signal, what the output
// cannot take at once is dropped: nobody may ever read it.
bool OutputReady() {
  if (posix::EndingOnSignal()) return PollReady(g_output, POLLOUT, 0);
  if (!WaitReady(g_output, POLLOUT)) {
    CheckBreak();  // returns only while the exit steps run
    return PollReady(g_output, POLLOUT, 0);
  }
  return true;
}

void WriteBytes(const char* data, std::size_t size) {
  while (size > 0 && !g_output_gone) {
    if (!OutputReady()) return;
    const ssize_t put = write(g_output, data, size);
    if (put > 0) {
      data += put;
      size -= static_cast<std::size_t>(put);
    } else if (put < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    } else {
      g_output_gone = true;  // the screen is gone; there is no one left to tell
    }
  }
}

// Raw mode for one read: no echo, no line editing, no signals and no input
// translation, so every key arrives as its own byte (Enter as 13, Ctrl-C as
// 3). `min_bytes` 0 makes the read give up at once when no key is waiting.
bool EnterRawMode(cc_t min_bytes) {
  struct termios mode {};
  if (tcgetattr(g_input, &mode) != 0) return false;
  g_saved_mode = mode;
  g_raw_descriptor = g_input;
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
  mode.c_cc[VMIN] = min_bytes;
  mode.c_cc[VTIME] = 0;
  g_raw_active = 1;
  if (tcsetattr(g_input, TCSANOW, &mode) != 0) {
    g_raw_active = 0;
    return false;
  }
  return true;
}

void LeaveRawMode() { posix::RestoreTerminal(); }

// Delivers the byte KeyWaiting took, if there is one.
bool TakeHeldByte(std::uint8_t& byte) {
  if (g_held_byte == kNothingHeld) return false;
  byte = static_cast<std::uint8_t>(g_held_byte);
  g_held_byte = kNothingHeld;
  return true;
}

// The next byte from a pipe or file; false at the end of input, which a
// NUL byte marks as well.
bool ReadStreamByte(std::uint8_t& byte) {
  if (g_input_ended) return false;
  bool got_byte = TakeHeldByte(byte);
  while (!got_byte) {
    WaitForInput();
    const ssize_t got = read(g_input, &byte, 1);
    if (got == 1) {
      got_byte = true;
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      return false;
    }
  }
  if (byte == 0) g_input_ended = true;
  return byte != 0;
}

// One key from the terminal in raw mode; false when the terminal is gone.
bool ReadTerminalKey(std::uint8_t& key) {
  if (TakeHeldByte(key)) return true;
  for (;;) {
    if (!EnterRawMode(1)) return ReadStreamByte(key);
    // A Ctrl-C typed before the terminal went raw came as a signal; in raw
    // mode no further one can come, so the read would wait past it.
    if (BreakPending()) {
      LeaveRawMode();
      CheckBreak();
    }
    const ssize_t got = read(g_input, &key, 1);
    const int err = errno;
    LeaveRawMode();
    if (got == 1) return true;
    if (got == 0) return false;
    if (err == EINTR) {
      CheckBreak();
      continue;
    }
    if (err == EAGAIN) {
      // A descriptor shared in non-blocking mode: wait for the key in raw
      // mode, where one key is enough to wake up.
      if (EnterRawMode(1)) {
        pollfd ready{g_input, POLLIN, 0};
        poll(&ready, 1, -1);
        LeaveRawMode();
      }
      continue;
    }
    return false;
  }
}

void KeepLinePart(std::string& line, const char* bytes, std::size_t size, std::size_t max_length) {
  if (line.size() < max_length) line.append(bytes, std::min(size, max_length - line.size()));
}

std::string ReadTerminalLine(std::size_t max_length) {
  std::string line;
  if (std::uint8_t held = 0; TakeHeldByte(held)) {
    if (held == kLineFeed || held == kCarriageReturn) return line;
    const char c = static_cast<char>(held);
    KeepLinePart(line, &c, 1, max_length);
  }
  char chunk[kTerminalReadChunk];
  for (;;) {
    WaitForInput();
    const ssize_t got = read(g_input, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;  // end of input, or the terminal is gone
    std::size_t size = static_cast<std::size_t>(got);
    const bool line_ended = chunk[size - 1] == '\n';
    if (line_ended) --size;
    if (line_ended && size > 0 && chunk[size - 1] == '\r') --size;
    KeepLinePart(line, chunk, size, max_length);
    // A chunk that neither ends the line nor fills the buffer was ended by
    // the end-of-file key.
    if (line_ended || static_cast<std::size_t>(got) < sizeof chunk) break;
  }
  return line;
}

// One piped line, of which the first `max_length` bytes are kept. Gives
// false when the input had ended before it.
bool ReadStreamLine(std::string& line, std::size_t max_length) {
  line.clear();
  std::uint8_t byte = 0;
  bool carriage_return_held = false;  // dropped when the line feed follows
  std::size_t taken = 0;
  while (taken < kPipedLineLimit && ReadStreamByte(byte)) {
    ++taken;
    if (byte == kLineFeed) break;
    if (carriage_return_held) KeepLinePart(line, "\r", 1, max_length);
    carriage_return_held = byte == kCarriageReturn;
    if (carriage_return_held) continue;
    const char c = static_cast<char>(byte);
    KeepLinePart(line, &c, 1, max_length);
  }
  if (carriage_return_held && taken == kPipedLineLimit) KeepLinePart(line, "\r", 1, max_length);
  return taken > 0;
}

// A piped single key: the first byte of one line, Enter for an empty line.
// With no line left the program ends, as on Ctrl-C: a script that ran out
// of answers changes nothing.
std::uint8_t ReadStreamKey() {
  std::string line;
  if (!ReadStreamLine(line, 1)) Terminate(kUserBreak);
  return line.empty() ? kKeyEnter : static_cast<std::uint8_t>(line[0]);
}

}  // namespace

namespace posix {

void MarkBreak(bool by_signal) {
  if (!IsInteractive() || !OutputIsTerminal()) return;
  // In its line mode the terminal has echoed the Ctrl-C itself.
  constexpr tcflag_t kEchoesCtrlC = ISIG | ECHO | ECHOCTL;
  struct termios mode {};
  const bool echoed =
      by_signal && tcgetattr(g_input, &mode) == 0 && (mode.c_lflag & kEchoesCtrlC) == kEchoesCtrlC;
  PutText(echoed ? "\r\n" : "^C\r\n");
}

void RestoreTerminal() {
  if (g_raw_active == 0) return;
  tcsetattr(g_raw_descriptor, TCSANOW, &g_saved_mode);
  g_raw_active = 0;
}

}  // namespace posix

void PutText(std::string_view text) { WriteBytes(text.data(), text.size()); }

void PutChar(char c) { WriteBytes(&c, 1); }

void PutNumber(long value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  WriteBytes(digits, static_cast<std::size_t>(result.ptr - digits));
}

void PutGlyph(std::uint8_t code) {
  switch (code) {
    case kGlyphRightTriangle: PutText("\u25BA"); break;
    case kGlyphLeftTriangle: PutText("\u25C4"); break;
    case kGlyphRightGuillemet: PutText("\u00BB"); break;
    case kGlyphLightShade: PutText("\u2591"); break;
    case kGlyphMediumShade: PutText("\u2592"); break;
    case kGlyphDarkShade: PutText("\u2593"); break;
    default: PutChar(static_cast<char>(code)); break;
  }
}

void ClearToEndOfLine() {
  if (OutputIsTerminal()) PutText("\x1b[K");
}

bool IsInteractive() {
  if (g_input_terminal == kNotAsked) g_input_terminal = isatty(g_input) == 1 ? 1 : 0;
  return g_input_terminal == 1;
}

std::uint8_t ReadKey() {
  CheckBreak();
  std::uint8_t key = kKeyEnter;
  if (IsInteractive()) {
    if (!ReadTerminalKey(key)) key = kKeyEnter;
  } else {
    key = ReadStreamKey();
  }
  if (key == kKeyCtrlC && g_break_checking) {
    posix::MarkBreak(false);
    Terminate(kUserBreak);
  }
  return key;
}

bool KeyWaiting() {
  if (g_held_byte != kNothingHeld) return true;
  if (g_input_ended) return false;
  std::uint8_t byte = 0;
  ssize_t got = -1;
  if (IsInteractive()) {
    if (!EnterRawMode(0)) return false;
    got = read(g_input, &byte, 1);
    LeaveRawMode();
  } else {
    pollfd ready{g_input, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0 || (ready.revents & (POLLIN | POLLHUP)) == 0) return false;
    got = read(g_input, &byte, 1);
  }
  if (got != 1) return false;
  g_held_byte = byte;
  return byte != 0 || IsInteractive();
}

std::string ReadLine(std::size_t max_length) {
  CheckBreak();
  if (IsInteractive()) return ReadTerminalLine(max_length);
  std::string line;
  (void)ReadStreamLine(line, max_length);
  return line;
}

void SetBreakChecking(bool on) { g_break_checking = on; }

bool BreakChecking() { return g_break_checking; }

void SetConsoleDescriptors(int input, int output) {
  g_input = input;
  g_output = output;
  g_held_byte = kNothingHeld;
  g_output_gone = false;
  g_input_ended = false;
  g_input_terminal = kNotAsked;
  g_output_terminal = kNotAsked;
}

}  // namespace platform
