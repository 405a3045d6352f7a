// program_run.h - runs a built program as a user meets it.
//
// PtySession runs it in a pseudo-terminal (output post-processing off, so the
// screen bytes are exactly what the program wrote), in a working folder, and
// lets a test type keys and read the screen.
//
// The screen also holds what the terminal echoes while it is in its cooked
// line mode: a typed line shows as its bytes and "\n" for Enter (no CR, as
// output post-processing is off). Wait for a prompt before typing its
// answer; answer a single-key question with TypeKeys, which waits until the
// program reads the key in raw mode, so the key is not echoed. RunPiped runs it with standard
// input from a pipe (or closed) and standard output to a pipe.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A fresh scratch folder under the system's temporary folder, removed with
// everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  // path() + "/" + name
  [[nodiscard]] std::string File(std::string_view name) const;
  void Write(std::string_view name, std::string_view bytes) const;
  [[nodiscard]] std::string Read(std::string_view name) const;
  [[nodiscard]] bool Exists(std::string_view name) const;
  // Binds a Unix socket at `name` (the entry stays after the socket is
  // closed); false when it cannot.
  [[nodiscard]] bool MakeSocket(std::string_view name) const;

 private:
  std::string path_;
};

using namespace std::chrono_literals;

class PtySession {
 public:
  // Starts `program` with `args` in `workdir` on a new pseudo-terminal, in
  // this process's environment changed by `environment` ("NAME=value" sets,
  // a bare "NAME" removes). The terminal is an xterm unless TERM is changed.
  PtySession(const std::string& program, const std::vector<std::string>& args,
             const std::string& workdir,
             const std::vector<std::string>& environment = {"TERM=xterm"});
  ~PtySession();  // kills the program if it still runs
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types the bytes as keys.
  void Type(std::string_view keys);

  // Types the bytes once the program waits for a single key (the terminal is
  // then in raw mode, without echo). A key typed before that would be echoed
  // by the terminal. Gives false when the program did not ask in time.
  bool TypeKeys(std::string_view keys, std::chrono::milliseconds timeout = 10s);

  // Sends signal `number` to the program.
  void Signal(int number) const;

  // Whether the terminal is in raw mode, without line editing and echo, as
  // during a single key read.
  [[nodiscard]] bool WaitingForKey() const;

  // Reads screen bytes until `needle` has appeared in all that was read since
  // the start, or the time-out passes. Gives whether it appeared.
  bool WaitFor(std::string_view needle, std::chrono::milliseconds timeout = 10s);

  // Reads until the program ends (or the time-out passes) and gives its exit
  // code; -1 when it did not end in time (it is then killed), 128 + n when
  // killed by signal n.
  int Wait(std::chrono::milliseconds timeout = 20s);

  // Every byte the program wrote so far.
  [[nodiscard]] const std::string& Screen() const { return screen_; }

  // Whether the terminal is in canonical mode with echo, as a shell expects
  // it between programs.
  [[nodiscard]] bool TerminalInCookedMode() const;

 private:
  void Pump(std::chrono::milliseconds timeout);
  int master_ = -1;
  int pid_ = -1;
  int exit_code_ = -1;
  bool ended_ = false;
  bool master_closed_ = false;  // the program's side is closed, all read
  std::string screen_;
};

// How the program's standard descriptors differ from plain pipes: closed,
// as `<&-`, `>&-` and `2>&-` leave them in a shell, or standard input from a
// file (`< FILE`).
struct Streams {
  bool close_input = false;
  bool close_output = false;
  bool close_error = false;
  std::string input_file;  // empty: the pipe fed with `input`
};

struct PipedResult {
  int exit_code = -1;   // -1 when it did not end in time
  std::string output;   // standard output and standard error, as written
};

// Runs `program` with `args` in `workdir`, feeding `input` on standard input
// and then closing it (an empty `input` is an input closed at once), with
// the descriptors changed as `streams` says.
PipedResult RunPiped(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workdir, std::string_view input,
                     std::chrono::milliseconds timeout = 20s, const Streams& streams = {});

// A program whose standard output and error go to a pipe that nobody reads,
// so that its writes block once the pipe is full; standard input is closed.
// The test signals it and waits for its end.
class UnreadOutputRun {
 public:
  UnreadOutputRun(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workdir);
  ~UnreadOutputRun();  // kills the program if it still runs
  UnreadOutputRun(const UnreadOutputRun&) = delete;
  UnreadOutputRun& operator=(const UnreadOutputRun&) = delete;

  // Whether the pipe is full: the program has written all it can.
  [[nodiscard]] bool OutputFull() const;
  // Waits until the pipe is full; false when it did not fill in time.
  bool WaitUntilFull(std::chrono::milliseconds timeout = 10s) const;
  void Signal(int number) const;
  // As PtySession::Wait; the pipe is never read.
  int Wait(std::chrono::milliseconds timeout = 20s);
  // Closes the reading end: the program's next write fails with EPIPE.
  void CloseOutput();

 private:
  int pid_ = -1;
  int reader_ = -1;
  int exit_code_ = -1;
  bool ended_ = false;
};

// The permission bits of `path`; 0 when it does not exist.
unsigned Mode(const std::string& path);

// The mode a new file is created with: 0666 less the umask.
unsigned NewFileMode();

// A book of `size` bytes of text lines ending in CR LF.
std::string TextBook(std::size_t size);

}  // namespace testing_support
