// program_run.cpp - runs built programs in a pseudo-terminal or on pipes.
//
// Every wait has a time-out, every child is reaped, and a child that does not
// end in time is killed, so a faulty program can fail a test but never hang
// it or leave a zombie behind.
#include "tests/support/program_run.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// Shells use the same code for a command that is not found. A program that itself exits with 127
// cannot be told apart from one that did not start.
constexpr int kExecFailed = 127;
// After the program has ended, how long to wait for the last of its output.
constexpr std::chrono::milliseconds kDrainTimeout = 2000ms;

// Rounds down to whole milliseconds and stops at 0, because poll takes a negative time as "wait
// for ever". With 0.4 ms left the result is already 0, which callers treat as timed out.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

// Follows the shell's rule: exit(3) gives 3, and death by signal 9 gives 128 + 9 = 137.
int ExitCodeFromStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// argv for execv, built before the fork so that the child only calls
// async-signal-safe functions.
std::vector<char*> ArgumentVector(const std::string& program, const std::vector<std::string>& args,
                                  std::vector<std::string>& storage) {
  storage.clear();
  storage.push_back(program);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once storage is complete, since a later push_back could move the
  // strings. The caller must keep storage alive and unchanged until the exec.
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

// The environment for execve, built before the fork: this process's own,
// with each "NAME=value" of `changes` put in place of NAME's entry (a bare
// "NAME" removes it).
std::vector<char*> EnvironmentVector(const std::vector<std::string>& changes,
                                     std::vector<std::string>& storage) {
  storage.clear();
  // Names are compared up to the first '='. Without one, find gives npos and substr keeps the
  // whole text, so both "TERM" and "TERM=dumb" match the entry "TERM=xterm".
  const auto changed = [&changes](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    return std::any_of(changes.begin(), changes.end(), [name](const std::string& change) {
      return std::string_view(change).substr(0, change.find('=')) == name;
    });
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!changed(*entry)) storage.emplace_back(*entry);
  }
  for (const std::string& change : changes) {
    // A bare name was dropped above and is not added again. "NAME=" does get here and sets an
    // empty value.
    if (change.find('=') != std::string::npos) storage.push_back(change);
  }
  std::vector<char*> envp;
  for (std::string& entry : storage) envp.push_back(entry.data());
  envp.push_back(nullptr);
  return envp;
}

// In the child: signals as a shell would leave them, then the program.
[[noreturn]] void StartChild(const std::string& workdir, const std::vector<char*>& argv,
                             char* const* envp = environ) {
  // Blocked and ignored signals survive an exec. The parent ignores SIGPIPE (see
  // IgnoreBrokenPipes), and without this reset the program would inherit that.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int number : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGTSTP}) signal(number, SIG_DFL);
  // The folder changes before the exec, so a relative program path is looked up from workdir.
  if (chdir(workdir.c_str()) != 0) _exit(kExecFailed);
  execve(argv[0], argv.data(), envp);
  // _exit rather than exit: the forked copy must not run the test's exit handlers or flush its
  // buffered output a second time.
  _exit(kExecFailed);
}

void KillAndReap(int pid) {
  // To kill, a pid of 0 means the caller's whole process group and -1 every process it may signal.
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  // SIGKILL cannot be caught, so this wait needs no time-out; it is repeated only when a signal
  // interrupts it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Writes to a pipe whose reader may be gone must not end the test process.
void IgnoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

}  // namespace

// ---------------------------------------------------------------------------
// ScratchDir

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, or the folder would be made in the root.
  std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
  pattern += "/vbtest-XXXXXX";
  // mkdtemp fills in the X's in place, so pattern holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    // Without a folder of its own a test would write next to other files.
    std::fprintf(stderr, "cannot make a scratch folder %s: %s\n", pattern.c_str(),
                 std::strerror(errno));
    std::abort();
  }
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  // Folders a test made unwritable would keep their entries.
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // chmod follows symbolic links and could change a folder outside this one, so links are
    // skipped. The mode is set before the iterator steps into the folder, which must be readable
    // by then.
    if (it->is_directory(error) && !it->is_symlink(error)) {
      chmod(it->path().c_str(), 0700);
    }
  }
  std::filesystem::remove_all(path_, error);
}

std::string ScratchDir::File(std::string_view name) const {
  std::string full = path_;
  full += '/';
  full.append(name);
  return full;
}

void ScratchDir::Write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ScratchDir::Read(std::string_view name) const {
  std::ifstream in(File(name), std::ios::binary);
  // A file that cannot be opened gives an empty string, the same as an empty file.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ScratchDir::Exists(std::string_view name) const {
  struct stat info {};
  // lstat looks at the name itself, so a dangling symbolic link counts as existing.
  return lstat(File(name).c_str(), &info) == 0;
}

bool ScratchDir::MakeSocket(std::string_view name) const {
  const std::string path = File(name);
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  // The path must leave room for a closing zero. copy adds none; it comes from the zeroed address.
  if (path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
  if (descriptor < 0) return false;
  const bool bound =
      bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  // Closing does not remove the name: the socket file made by bind stays in the folder.
  close(descriptor);
  return bound;
}

// ---------------------------------------------------------------------------
// PtySession

PtySession::PtySession(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workdir, const std::vector<std::string>& environment) {
  IgnoreBrokenPipes();
  std::vector<std::string> storage;
  const std::vector<char*> argv = ArgumentVector(program, args, storage);
  std::vector<std::string> environment_storage;
  const std::vector<char*> envp = EnvironmentVector(environment, environment_storage);

  struct termios mode {};
  // A sane cooked terminal, as a shell leaves it, but without output
  // post-processing: the screen bytes are exactly the bytes written.
  mode.c_iflag = ICRNL | IXON | BRKINT | IUTF8;
  mode.c_oflag = 0;
  mode.c_cflag = CS8 | CREAD | HUPCL;
  // ICANON and ECHO start out on; WaitingForKey relies on the program turning both off.
  mode.c_lflag = ICANON | ISIG | IEXTEN | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE;
  mode.c_cc[VINTR] = 3;     // Ctrl-C
  mode.c_cc[VQUIT] = 28;    // Ctrl-backslash
  mode.c_cc[VERASE] = 127;  // DEL
  mode.c_cc[VKILL] = 21;    // Ctrl-U
  mode.c_cc[VEOF] = 4;      // Ctrl-D
  mode.c_cc[VSUSP] = 26;    // Ctrl-Z
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  cfsetispeed(&mode, B38400);
  cfsetospeed(&mode, B38400);
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;

  int master = -1;
  // The child gets the other side as its controlling terminal and as its standard input, output
  // and error.
  const pid_t pid = forkpty(&master, nullptr, &mode, &size);
  if (pid == 0) StartChild(workdir, argv, envp.data());
  if (pid < 0) {
    // There is no child, so Wait must return at once and the destructor must not kill anything.
    ended_ = true;
    return;
  }
  pid_ = pid;
  master_ = master;
  // Programs started later must not inherit the master, or the terminal would outlive this
  // session's close.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  // Pump reads until nothing is left and Type must notice a full queue; on a blocking descriptor
  // both could hang.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  // Once a child is reaped its pid may be given to another process, so it is not signalled after
  // that.
  if (!ended_) KillAndReap(pid_);
  if (master_ >= 0) close(master_);
}

void PtySession::Type(std::string_view keys) {
  // The time is checked only when the queue is full. Keys not taken by then are dropped without a
  // report.
  const Clock::time_point deadline = Clock::now() + 5s;
  while (!keys.empty() && master_ >= 0) {
    const ssize_t put = write(master_, keys.data(), keys.size());
    if (put > 0) {
      keys.remove_prefix(static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno == EAGAIN && MillisecondsLeft(deadline) > 0) {
      // The terminal's input queue is full: let the program read some, and
      // keep its output flowing meanwhile.
      Pump(10ms);
      continue;
    }
    return;
  }
}

bool PtySession::TypeKeys(std::string_view keys, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  // Keys sent earlier would be echoed onto the screen by the terminal and held back until the end
  // of a line.
  while (!WaitingForKey()) {
    if (MillisecondsLeft(deadline) == 0 || master_ < 0 || master_closed_) return false;
    Pump(5ms);
  }
  Type(keys);
  return true;
}

void PtySession::Signal(int number) const {
  if (pid_ > 0 && !ended_) kill(pid_, number);
}

bool PtySession::WaitingForKey() const {
  struct termios mode {};
  // On Linux the master reports the settings that the program made on its own side.
  if (master_ < 0 || tcgetattr(master_, &mode) != 0) return false;
  return (mode.c_lflag & (ICANON | ECHO)) == 0;
}

void PtySession::Pump(std::chrono::milliseconds timeout) {
  if (master_ < 0 || master_closed_) return;
  pollfd ready{master_, POLLIN, 0};
  // The time-out covers only the wait for the first bytes; what is there is then read without
  // waiting.
  const int count = poll(&ready, 1, static_cast<int>(timeout.count()));
  if (count <= 0) return;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(master_, chunk, sizeof chunk);
    if (got > 0) {
      screen_.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    // EIO (or 0): every descriptor of the terminal's other side is closed
    // and all that was written has been read.
    master_closed_ = true;
    return;
  }
}

bool PtySession::WaitFor(std::string_view needle, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // The search covers all output since the start, so text shown long ago matches at once. It
    // comes before the time check, so even a time-out of 0 finds what was already read.
    if (screen_.find(needle) != std::string::npos) return true;
    if (master_closed_ || master_ < 0 || MillisecondsLeft(deadline) == 0) return false;
    Pump(std::chrono::milliseconds(std::min(MillisecondsLeft(deadline), 50)));
  }
}

int PtySession::Wait(std::chrono::milliseconds timeout) {
  // A child can be reaped only once, so later calls give the stored code.
  if (ended_) return exit_code_;
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!ended_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      ended_ = true;
      exit_code_ = ExitCodeFromStatus(status);
      break;
    }
    if (MillisecondsLeft(deadline) == 0) {
      KillAndReap(pid_);
      ended_ = true;
      // -1 marks a run stopped for taking too long, unlike the 137 of a program killed by someone
      // else.
      exit_code_ = -1;
      return exit_code_;
    }
    if (master_closed_) {
      // Nothing more to read: just wait for the exit.
      usleep(5000);
    } else {
      // Output is read while waiting, because a program blocked on a full terminal would not get
      // to its exit.
      Pump(std::chrono::milliseconds(std::min(MillisecondsLeft(deadline), 20)));
    }
  }
  // The program is gone; read what it wrote until the terminal reports that
  // its other side is closed.
  const Clock::time_point drain_deadline = Clock::now() + kDrainTimeout;
  // A process the program left behind may hold the terminal open, so this has its own time limit.
  while (!master_closed_ && master_ >= 0 && MillisecondsLeft(drain_deadline) > 0) {
    Pump(std::chrono::milliseconds(std::min(MillisecondsLeft(drain_deadline), 50)));
  }
  return exit_code_;
}

bool PtySession::TerminalInCookedMode() const {
  struct termios mode {};
  if (master_ < 0 || tcgetattr(master_, &mode) != 0) return false;
  // This is not the opposite of WaitingForKey: with just one of the two flags on, both give false.
  return (mode.c_lflag & ICANON) != 0 && (mode.c_lflag & ECHO) != 0;
}

// ---------------------------------------------------------------------------
// RunPiped

PipedResult RunPiped(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workdir, std::string_view input,
                     std::chrono::milliseconds timeout, const Streams& streams) {
  IgnoreBrokenPipes();
  PipedResult result;
  std::vector<std::string> storage;
  const std::vector<char*> argv = ArgumentVector(program, args, storage);

  int to_child[2] = {-1, -1};
  int from_child[2] = {-1, -1};
  // The original ends close at the exec, while the copies made by dup2 stay open. If the program
  // kept to_child[1], it would not see the end of its own input.
  if (pipe2(to_child, O_CLOEXEC) != 0) return result;
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal: the program sees only its pipes
    dup2(to_child[0], STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    // Both streams share one pipe, so the result holds them in the order they were written.
    dup2(from_child[1], STDERR_FILENO);
    if (!streams.input_file.empty()) {
      // Opened before StartChild changes the folder, so a relative name is looked up from the
      // test's own folder.
      const int file = open(streams.input_file.c_str(), O_RDONLY);
      if (file < 0 || dup2(file, STDIN_FILENO) < 0) _exit(kExecFailed);
    }
    // The closes come last, so close_input wins over input_file.
    if (streams.close_input) close(STDIN_FILENO);
    if (streams.close_output) close(STDOUT_FILENO);
    if (streams.close_error) close(STDERR_FILENO);
    StartChild(workdir, argv);
  }
  // The parent must drop its copies: while it held from_child[1], reading would not reach the end
  // of the output.
  close(to_child[0]);
  close(from_child[1]);
  if (pid < 0) {
    close(to_child[1]);
    close(from_child[0]);
    return result;
  }

  int input_fd = to_child[1];
  int output_fd = from_child[0];
  // A blocking write of a long input could wait for a program that is itself waiting for its
  // output to be read.
  fcntl(input_fd, F_SETFL, O_NONBLOCK);
  fcntl(output_fd, F_SETFL, O_NONBLOCK);
  if (input.empty()) {
    close(input_fd);
    input_fd = -1;
  }

  const Clock::time_point deadline = Clock::now() + timeout;
  bool exited = false;
  int status = 0;
  char chunk[4096];
  // The run is over only when the output has ended and the child is reaped; either can come first.
  while (output_fd >= 0 || !exited) {
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    // This also ends a run whose program has exited while another process holds the pipe open.
    // exited is then true, and the real exit code is kept.
    if (MillisecondsLeft(deadline) == 0) break;
    pollfd ready[2];
    nfds_t count = 0;
    if (output_fd >= 0) ready[count++] = {output_fd, POLLIN, 0};
    if (input_fd >= 0) ready[count++] = {input_fd, POLLOUT, 0};
    // The program closed its output but still runs; with nothing to poll, the sleep avoids a busy
    // loop.
    if (count == 0) {
      usleep(5000);
      continue;
    }
    if (poll(ready, count, std::min(MillisecondsLeft(deadline), 20)) <= 0) continue;
    for (nfds_t i = 0; i < count; ++i) {
      // POLLHUP and POLLERR count too: the read or write that follows turns them into an end or an
      // error.
      if (ready[i].revents == 0) continue;
      if (ready[i].fd == output_fd) {
        const ssize_t got = read(output_fd, chunk, sizeof chunk);
        if (got > 0) {
          result.output.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
          close(output_fd);
          output_fd = -1;
        }
      } else if (ready[i].fd == input_fd) {
        const ssize_t put = write(input_fd, input.data(), input.size());
        if (put > 0) input.remove_prefix(static_cast<std::size_t>(put));
        // Closing after the last byte gives the program its end of input. EPIPE closes early,
        // since a program may stop reading before it has everything.
        if (input.empty() || (put < 0 && errno != EINTR && errno != EAGAIN)) {
          close(input_fd);
          input_fd = -1;
        }
      }
    }
  }
  if (input_fd >= 0) close(input_fd);
  if (output_fd >= 0) close(output_fd);
  if (!exited) {
    KillAndReap(pid);
    result.exit_code = -1;
    return result;
  }
  result.exit_code = ExitCodeFromStatus(status);
  return result;
}

// ---------------------------------------------------------------------------
// UnreadOutputRun

UnreadOutputRun::UnreadOutputRun(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& workdir) {
  IgnoreBrokenPipes();
  std::vector<std::string> storage;
  const std::vector<char*> argv = ArgumentVector(program, args, storage);
  int output[2] = {-1, -1};
  if (pipe2(output, O_CLOEXEC) != 0) return;
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    close(STDIN_FILENO);
    StartChild(workdir, argv);
  }
  close(output[1]);
  if (pid < 0) {
    close(output[0]);
    return;
  }
  pid_ = pid;
  // The read end stays open but unread, so the program's writes fill the pipe and then block
  // instead of failing.
  reader_ = output[0];
  fcntl(reader_, F_SETFL, O_NONBLOCK);
}

UnreadOutputRun::~UnreadOutputRun() {
  if (!ended_) KillAndReap(pid_);
  if (reader_ >= 0) close(reader_);
}

bool UnreadOutputRun::OutputFull() const {
  int queued = 0;
  int capacity = fcntl(reader_, F_GETPIPE_SZ);
  if (reader_ < 0 || capacity <= 0 || ioctl(reader_, FIONREAD, &queued) != 0) return false;
  // A pipe counts as full when less than a page is left: a blocking write
  // of more than that waits.
  return queued > capacity - 4096;
}

bool UnreadOutputRun::WaitUntilFull(std::chrono::milliseconds timeout) const {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!OutputFull()) {
    // The child's exit is not watched, so a program that ends without filling the pipe uses up the
    // whole time-out.
    if (MillisecondsLeft(deadline) == 0) return false;
    usleep(2000);
  }
  return true;
}

void UnreadOutputRun::Signal(int number) const {
  if (pid_ > 0 && !ended_) kill(pid_, number);
}

// Nothing is read here, so a program blocked on the full pipe ends only through a signal,
// CloseOutput or the kill at the time-out.
int UnreadOutputRun::Wait(std::chrono::milliseconds timeout) {
  if (ended_ || pid_ <= 0) return exit_code_;
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exit_code_ = ExitCodeFromStatus(status);
      break;
    }
    if (MillisecondsLeft(deadline) == 0) {
      KillAndReap(pid_);
      exit_code_ = -1;
      break;
    }
    usleep(2000);
  }
  ended_ = true;
  return exit_code_;
}

// With the last reader gone, a blocked or later write raises SIGPIPE, which StartChild set back to
// its default of ending the program.
void UnreadOutputRun::CloseOutput() {
  if (reader_ >= 0) close(reader_);
  reader_ = -1;
}

// Follows symbolic links. 0 stands for a failed lookup as well as for a file with no permissions.
unsigned Mode(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

unsigned NewFileMode() {
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives 0666 &
  // ~022 = 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

std::string TextBook(std::size_t size) {
  const std::string line = "The path leads down to the quiet pond, where the frogs sing.\r\n";
  std::string book;
  while (book.size() < size) book += line;
  // The line is 62 bytes long, so a size of 100 takes two lines (124 bytes) and cuts them. The
  // text may end in mid-line, or between the carriage return and the newline, as with size 61.
  book.resize(size);
  return book;
}

}  // namespace testing_support
