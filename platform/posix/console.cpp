// console.cpp - the console on standard input and output.
//
// Output goes to the descriptor with write(2). Unbuffered (the default) each
// text is written at once; buffered, it is gathered and written in large
// pieces, and flushed before every read, at every end of the program and
// whenever 100 ms have passed since the last flush, so that nothing is lost
// or reordered and progress still moves.
//
// Input is read one byte at a time from a pipe or file so that a line read
// never takes bytes past its line feed: keys and lines from one script come
// in order. Piped, every answer is one line, a single key too (its first
// byte is the key); a NUL byte ends the input and no line is longer than
// kPipedLineLimit bytes, so input that is not text can never keep a prompt
// reading. On a terminal a key read puts the terminal in raw mode for that
// one read only; a line read goes through the line editor below (or, when
// the terminal's type is unknown, leaves the terminal in its own line
// mode). Every end of the program puts back the mode a read changed. A byte
// that KeyWaiting had to take to see it is held back and delivered by the
// next key or line read.
#include "platform/console.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <histedit.h>
#include <locale.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/ascii.h"
#include "platform/exit_steps.h"
#include "platform/files.h"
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

// Output not yet written: [g_pending_start, g_pending_end) of g_pending.
// Unbuffered, every text is written before the call that puts it returns.
constexpr std::size_t kOutputBufferSize = 64 * 1024;
constexpr auto kFlushInterval = std::chrono::milliseconds(100);
constinit bool g_buffering = false;
constinit std::array<char, kOutputBufferSize> g_pending{};
constinit std::size_t g_pending_start = 0;
constinit std::size_t g_pending_end = 0;
constinit std::chrono::steady_clock::time_point g_last_flush{};

// What was written since the last line end (the prompt of a line read), as
// long as it is short enough to keep; longer, its size is kLineStartKept + 1.
constexpr std::size_t kLineStartKept = 256;
constinit std::array<char, kLineStartKept> g_line_start{};
constinit std::size_t g_line_start_size = 0;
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
  if (PollReady(g_output, POLLOUT, 0)) return true;  // most writes find room at once
  if (posix::EndingOnSignal()) return false;
  if (!WaitReady(g_output, POLLOUT)) {
    CheckBreak();  // returns only while the exit steps run
    return PollReady(g_output, POLLOUT, 0);
  }
  return true;
}

// Writes out what is pending. Every byte written is taken off the pending
// bytes at once, so that a break acted on inside the wait (which runs the
// exit steps, whose text comes after) writes none of them twice.
void FlushPending() {
  while (g_pending_start < g_pending_end && !g_output_gone) {
    if (!OutputReady()) break;  // ending on a signal, and nobody reads
    // Once the program ends on a signal no other signal will break a blocked
    // write, so it writes no more than a pipe that polls writable takes at
    // once.
    std::size_t part = g_pending_end - g_pending_start;
    if (posix::EndingOnSignal()) part = std::min<std::size_t>(part, PIPE_BUF);
    const ssize_t put = write(g_output, g_pending.data() + g_pending_start, part);
    if (put > 0) {
      g_pending_start += static_cast<std::size_t>(put);
    } else if (put < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    } else {
      g_output_gone = true;  // the screen is gone; there is no one left to tell
    }
  }
  g_pending_start = 0;
  g_pending_end = 0;
  g_last_flush = std::chrono::steady_clock::now();
}

void NoteLineStart(const char* data, std::size_t size) {
  const char* from = data;
  for (const char* at = data + size; at > data; --at) {
    if (at[-1] == '\r' || at[-1] == '\n') {
      from = at;
      g_line_start_size = 0;
      break;
    }
  }
  const std::size_t added = static_cast<std::size_t>(data + size - from);
  if (g_line_start_size + added > kLineStartKept) {
    g_line_start_size = kLineStartKept + 1;
    return;
  }
  std::copy_n(from, added, g_line_start.begin() + static_cast<std::ptrdiff_t>(g_line_start_size));
  g_line_start_size += added;
}

void WriteBytes(const char* data, std::size_t size) {
  if (IsInteractive()) NoteLineStart(data, size);
  while (size > 0 && !g_output_gone) {
    if (g_pending_end == g_pending.size()) FlushPending();
    const std::size_t part = std::min(size, g_pending.size() - g_pending_end);
    std::copy_n(data, part, g_pending.data() + g_pending_end);
    g_pending_end += part;
    data += part;
    size -= part;
  }
  if (!g_buffering || std::chrono::steady_clock::now() - g_last_flush >= kFlushInterval) {
    FlushPending();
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

// --- The line editor at a terminal ------------------------------------------
//
// Line prompts at a terminal are edited with libedit (emacs keys: Backspace
// and Ctrl-H erase, the arrows, Home and End move, Ctrl-U clears, TAB
// completes file names). The program has written the prompt already; the
// editor is told it, so that it knows the cursor's column, and the copy it
// draws first is not written again. Keys come through EditorReadChar: it
// acts on Ctrl-C and lets through only the escape sequences bound here, so
// an unknown one never lands in the answer. When the terminal cannot be set
// up (TERM unset, "dumb" or unknown) or the output goes elsewhere, the
// terminal's own line mode serves.

constexpr char kEscape = '\x1b';
constexpr std::size_t kLongestSequence = 16;

// The escape sequences the editor knows, and what each does.
struct BoundSequence {
  const char* keys;
  const char* action;
};
constexpr BoundSequence kBoundSequences[] = {
    {"\x1b[D", "ed-prev-char"},      {"\x1bOD", "ed-prev-char"},
    {"\x1b[C", "ed-next-char"},      {"\x1bOC", "ed-next-char"},
    {"\x1b[H", "ed-move-to-beg"},    {"\x1bOH", "ed-move-to-beg"},
    {"\x1b[1~", "ed-move-to-beg"},   {"\x1b[7~", "ed-move-to-beg"},
    {"\x1b[F", "ed-move-to-end"},    {"\x1bOF", "ed-move-to-end"},
    {"\x1b[4~", "ed-move-to-end"},   {"\x1b[8~", "ed-move-to-end"},
    {"\x1b[3~", "ed-delete-next-char"},
};

struct Editor {
  EditLine* line = nullptr;
  FILE* in = nullptr;
  FILE* out = nullptr;
  FILE* errors = nullptr;
  bool tried = false;  // set up once; `line` stays null when that failed
  // The prompt as the editor draws it, and how much of its first drawing is
  // still to be held back (it is on the screen already).
  std::array<char, kLineStartKept + 1> prompt{};
  std::size_t prompt_held = 0;
  std::size_t prompt_at = 0;
  // A bound sequence on its way to the editor, one key at a time.
  std::array<wchar_t, kLongestSequence> queued{};
  locale_t utf8 = nullptr;  // the editor shows typed characters as UTF-8
  std::size_t queued_at = 0;
  std::size_t queued_size = 0;
};
constinit Editor g_editor{};

char* EditorPrompt(EditLine*) { return g_editor.prompt.data(); }

ssize_t EditorWrite(void*, const char* data, std::size_t size) {
  std::size_t held = 0;
  while (g_editor.prompt_held > 0 && held < size &&
         data[held] == g_editor.prompt[g_editor.prompt_at]) {
    ++held;
    ++g_editor.prompt_at;
    --g_editor.prompt_held;
  }
  if (held < size) g_editor.prompt_held = 0;  // the editor draws something else
  WriteBytes(data + held, size - held);
  FlushOutput();  // echo is never held back, buffered or not
  return static_cast<ssize_t>(size);
}

// The next byte from the terminal, acting on Ctrl-C (a signal, or the key
// when the editor's mode delivers it); false at the end of input.
bool ReadEditorByte(char& byte) {
  for (;;) {
    WaitForInput();
    const ssize_t got = read(g_input, &byte, 1);
    if (got == 1) break;
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) return false;
  }
  if (static_cast<std::uint8_t>(byte) == kKeyCtrlC) {
    posix::MarkBreak(false);
    Terminate(kUserBreak);
  }
  return true;
}

bool IsBoundSequence(std::string_view keys) {
  return std::any_of(std::begin(kBoundSequences), std::end(kBoundSequences),
                     [keys](const BoundSequence& bound) { return keys == bound.keys; });
}

// Reads the rest of an escape sequence (CSI: parameters up to a final byte;
// SS3: one byte) into `keys`. Gives the byte that ended it when it was no
// sequence at all (an escape key on its own), else -1.
int ReadEscapeSequence(std::string& keys) {
  char next = 0;
  if (!ReadEditorByte(next)) return -1;
  while (next == kEscape) {  // an escape key on its own, then perhaps a sequence
    if (!ReadEditorByte(next)) return -1;
  }
  if (next != '[' && next != 'O') return static_cast<unsigned char>(next);
  keys += next;
  const bool csi = next == '[';
  while (keys.size() < kLongestSequence && ReadEditorByte(next)) {
    keys += next;
    // CSI parameters and intermediates are 0x20 to 0x3F; a final byte ends.
    if (!csi || next < 0x20 || next > 0x3F) break;
  }
  return -1;
}

// Typed text reaches the editor as characters: UTF-8 decoded, and each byte
// that is no part of a valid UTF-8 character as kByteEscape plus the byte,
// so that the answer gets back exactly the bytes typed (names are never
// re-encoded).
constexpr char32_t kByteEscape = 0xDC00;

std::wstring Widen(std::string_view bytes) {
  std::wstring wide;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    char32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    bool valid = length > 0 && at + length <= bytes.size();
    for (std::size_t i = 1; valid && i < length; ++i) {
      const auto next = static_cast<unsigned char>(bytes[at + i]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3Fu);
    }
    // Overlong forms and surrogates are no characters.
    valid = valid && !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000) &&
            code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (valid) {
      wide += static_cast<wchar_t>(code);
      at += length;
    } else {
      wide += static_cast<wchar_t>(kByteEscape + lead);
      ++at;
    }
  }
  return wide;
}

std::string Narrow(const wchar_t* begin, const wchar_t* end) {
  std::string bytes;
  const auto put = [&bytes](char32_t byte) { bytes += static_cast<char>(byte); };
  for (const wchar_t* at = begin; at < end; ++at) {
    const auto code = static_cast<char32_t>(*at);
    if (code >= kByteEscape + 0x80 && code <= kByteEscape + 0xFF) {
      put(code - kByteEscape);
    } else if (code < 0x80) {
      put(code);
    } else if (code < 0x800) {
      put(0xC0 | code >> 6);
      put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      put(0xE0 | code >> 12);
      put(0x80 | ((code >> 6) & 0x3F));
      put(0x80 | (code & 0x3F));
    } else {
      put(0xF0 | code >> 18);
      put(0x80 | ((code >> 12) & 0x3F));
      put(0x80 | ((code >> 6) & 0x3F));
      put(0x80 | (code & 0x3F));
    }
  }
  return bytes;
}

void QueueKeys(std::string_view bytes) {
  const std::wstring keys = Widen(bytes);
  std::copy(keys.begin(), keys.end(), g_editor.queued.begin());
  g_editor.queued_at = 0;
  g_editor.queued_size = keys.size();
}

int EditorReadChar(EditLine*, wchar_t* key) {
  for (;;) {
    if (g_editor.queued_at < g_editor.queued_size) {
      *key = g_editor.queued[g_editor.queued_at++];
      return 1;
    }
    char byte = 0;
    if (!ReadEditorByte(byte)) return 0;
    std::string keys(1, byte);
    if (byte == kEscape) {
      if (const int alone = ReadEscapeSequence(keys); alone >= 0) {
        keys.assign(1, static_cast<char>(alone));  // the escape key is dropped
      } else if (!IsBoundSequence(keys)) {
        continue;  // unknown: dropped whole
      }
    }
    // The rest of a UTF-8 character comes with its first byte.
    const auto lead = static_cast<unsigned char>(keys[0]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    while (keys.size() < length && ReadEditorByte(byte)) {
      keys += byte;
      if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) break;
    }
    QueueKeys(keys);
  }
}

// The entries of the folder that `typed` names whose names begin with its
// last part, without regard to case; `where` and `start` receive the folder
// searched and that last part.
std::vector<std::string> NameMatches(const std::string& typed, std::string& where,
                                     std::string& start) {
  const std::size_t slash = typed.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : typed.substr(0, slash + 1);
  start = typed.substr(folder.size());
  where = folder.empty() ? "." : ResolveName(folder);
  std::vector<std::string> matches;
  DIR* listing = opendir(where.c_str());
  if (listing == nullptr) return matches;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || (name[0] == '.' && start.empty())) continue;
    if (name.size() >= start.size() && EqualIgnoringCase(name.substr(0, start.size()), start)) {
      matches.emplace_back(name);
    }
  }
  closedir(listing);
  return matches;
}

// TAB: completes the file name before the cursor, matching names without
// regard to case as the file layer finds them. A line may hold several
// names separated by blanks (varn's answer): when the whole line names no
// file, the word after the last blank is completed. One match takes its own
// spelling (a folder gets its "/"); several are completed as far as they
// agree, or listed when they agree no further.
unsigned char CompleteName(EditLine* line, int) {
  const LineInfoW* info = el_wline(line);
  const std::string typed = Narrow(info->buffer, info->cursor);
  std::string where;
  std::string start;
  std::vector<std::string> matches = NameMatches(typed, where, start);
  if (const std::size_t blank = typed.rfind(' ');
      matches.empty() && blank != std::string::npos) {
    matches = NameMatches(typed.substr(blank + 1), where, start);
  }
  if (matches.empty()) return CC_NORM;
  std::sort(matches.begin(), matches.end(), [](const std::string& a, const std::string& b) {
    return CompareIgnoringCase(a, b) < 0;
  });
  std::string insert;
  if (matches.size() == 1) {
    struct stat info_of {};
    insert = matches[0];
    if (stat((where + "/" + insert).c_str(), &info_of) == 0 && S_ISDIR(info_of.st_mode)) {
      insert += '/';
    }
    el_deletestr(line, static_cast<int>(Widen(start).size()));
  } else {
    std::size_t agreed = matches[0].size();
    for (const std::string& name : matches) {
      std::size_t same = 0;
      while (same < agreed && same < name.size() &&
             AsciiUpper(name[same]) == AsciiUpper(matches[0][same])) {
        ++same;
      }
      agreed = same;
    }
    if (agreed == start.size()) {
      PutText("\r\n");
      for (const std::string& name : matches) {
        PutText(name);
        PutText("  ");
      }
      PutText("\r\n");
      return CC_REDISPLAY;
    }
    insert = matches[0].substr(start.size(), agreed - start.size());
  }
  el_winsertstr(line, Widen(insert).c_str());
  return CC_REFRESH;
}

bool TerminalCanEdit() {
  const char* type = std::getenv("TERM");
  return type != nullptr && *type != '\0' && std::string_view(type) != "dumb";
}

// Sets the editor up on the first line read at a terminal; false when it
// cannot be (the reader of the terminal's own line mode serves then).
bool EditorReady() {
  if (g_editor.tried) return g_editor.line != nullptr;
  g_editor.tried = true;
  // The editor draws on the output: it must be the terminal too, or the
  // drawing would land in the file the output goes to.
  if (!TerminalCanEdit() || !OutputIsTerminal()) return false;
  static cookie_io_functions_t writer{nullptr, EditorWrite, nullptr, nullptr};
  g_editor.in = fdopen(dup(g_input), "r");
  g_editor.out = fopencookie(nullptr, "w", writer);
  g_editor.errors = fopen("/dev/null", "w");
  if (g_editor.in == nullptr || g_editor.out == nullptr || g_editor.errors == nullptr) return false;
  setvbuf(g_editor.out, nullptr, _IONBF, 0);
  // The editor sets the terminal to a mode of its own choosing between
  // reads; the user's mode is put back after every step.
  struct termios mode {};
  if (tcgetattr(g_input, &mode) != 0) return false;
  EditLine* line = el_init_fd("vb", g_editor.in, g_editor.out, g_editor.errors, g_input,
                              g_output, g_output);
  tcsetattr(g_input, TCSANOW, &mode);
  if (line == nullptr) return false;
  // While it edits, output line ends stay as the user's terminal has them.
  el_set(line, EL_SETTY, "-d", (mode.c_oflag & OPOST) != 0 ? "+opost" : "-opost",
         (mode.c_oflag & ONLCR) != 0 ? "+onlcr" : "-onlcr", nullptr);
  const char* terminal = nullptr;
  int editing = 0;
  if (el_get(line, EL_TERMINAL, &terminal) != 0 || terminal == nullptr ||
      std::string_view(terminal) == "dumb" || el_get(line, EL_EDITMODE, &editing) != 0 ||
      editing == 0) {
    el_end(line);
    return false;
  }
  el_set(line, EL_EDITOR, "emacs");
  el_set(line, EL_SIGNAL, 0);
  el_set(line, EL_GETCFN, EditorReadChar);
  el_set(line, EL_PROMPT, EditorPrompt);
  el_set(line, EL_ADDFN, "vb-complete", "Complete a file name", CompleteName);
  el_set(line, EL_BIND, "^I", "vb-complete", nullptr);
  el_set(line, EL_BIND, "^H", "ed-delete-prev-char", nullptr);
  el_set(line, EL_BIND, "^?", "ed-delete-prev-char", nullptr);
  el_set(line, EL_BIND, "^U", "em-kill-line", nullptr);
  for (const BoundSequence& bound : kBoundSequences) {
    el_set(line, EL_BIND, bound.keys, bound.action, nullptr);
  }
  // Characters from 128 up are part of a name, not meta keys.
  for (wchar_t code = 0x80; code <= 0xFF; ++code) {
    const wchar_t key[] = {code, L'\0'};
    el_wset(line, EL_BIND, key, L"ed-insert", nullptr);
  }
  g_editor.utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  g_editor.line = line;
  return true;
}

// The editor is bound to the console's descriptors; it is set up afresh
// when they change.
void CloseEditor() {
  if (g_editor.line != nullptr) el_end(g_editor.line);
  for (FILE* file : {g_editor.in, g_editor.out, g_editor.errors}) {
    if (file != nullptr) fclose(file);
  }
  if (g_editor.utf8 != nullptr) freelocale(g_editor.utf8);
  g_editor = Editor{};
}

// One line through the editor. The terminal's mode is noted first, so that
// every end of the program puts it back.
std::string ReadEditedLine(std::size_t max_length) {
  const std::size_t shown = std::min(g_line_start_size, kLineStartKept);
  std::copy_n(g_line_start.begin(), shown, g_editor.prompt.begin());
  g_editor.prompt[shown] = '\0';
  g_editor.prompt_held = shown;
  g_editor.prompt_at = 0;
  g_editor.queued_size = 0;
  if (tcgetattr(g_input, &g_saved_mode) == 0) {
    g_raw_descriptor = g_input;
    g_raw_active = 1;
  }
  el_resize(g_editor.line);  // the window may have changed since the last line
  int count = 0;
  const locale_t previous = g_editor.utf8 != nullptr ? uselocale(g_editor.utf8) : nullptr;
  const wchar_t* typed = el_wgets(g_editor.line, &count);
  if (previous != nullptr) uselocale(previous);
  posix::RestoreTerminal();
  g_editor.prompt_held = 0;
  std::string line;
  if (typed == nullptr || count <= 0) return line;
  const wchar_t* end = typed + count;
  while (end > typed && (end[-1] == L'\n' || end[-1] == L'\r')) --end;
  line = Narrow(typed, end);
  if (line.size() > max_length) line.resize(max_length);
  return line;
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
  FlushOutput();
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
  FlushOutput();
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
  FlushOutput();
  CheckBreak();
  if (IsInteractive()) {
    const bool editable = g_held_byte == kNothingHeld && g_line_start_size <= kLineStartKept;
    return editable && EditorReady() ? ReadEditedLine(max_length) : ReadTerminalLine(max_length);
  }
  std::string line;
  (void)ReadStreamLine(line, max_length);
  return line;
}

void SetOutputBuffering(bool on) {
  if (!on) FlushPending();
  g_buffering = on;
}

void FlushOutput() {
  if (g_pending_end > g_pending_start) FlushPending();
}

void SetBreakChecking(bool on) { g_break_checking = on; }

bool BreakChecking() { return g_break_checking; }

void SetConsoleDescriptors(int input, int output) {
  FlushOutput();
  CloseEditor();
  g_line_start_size = 0;
  g_input = input;
  g_output = output;
  g_held_byte = kNothingHeld;
  g_output_gone = false;
  g_input_ended = false;
  g_input_terminal = kNotAsked;
  g_output_terminal = kNotAsked;
}

}  // namespace platform
