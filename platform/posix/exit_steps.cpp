// exit_steps.cpp - the exit chain, the abnormal end and Ctrl-C.
//
// SIGINT is caught without SA_RESTART: its handler only sets a flag, and a
// blocked read returns EINTR so that the flag is seen at once. The flag is
// acted on by CheckBreak, which the file operations and the line read call.
// SIGTERM, SIGHUP and SIGQUIT are noted the same way and end the process by
// their signal once the exit steps have run. SIGXFSZ is ignored: a write
// past the file size limit then fails like one on a full disk, and the
// program ends through its report and its exit steps.
#include "platform/exit_steps.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/posix/terminal.h"

namespace platform {
namespace {

constinit ExitStep g_step{};
constinit volatile std::sig_atomic_t g_break_pending = 0;
// A request to end (SIGTERM, SIGHUP): the signal's number, 0 for none.
constinit volatile std::sig_atomic_t g_end_requested = 0;
constinit bool g_terminating = false;   // the steps are running; no more breaks
constinit bool g_in_exit_hook = false;  // the steps run from std::exit's hooks
constinit bool g_started = false;
constinit bool g_ending_on_signal = false;

void OnInterrupt(int) { g_break_pending = 1; }

// Like Ctrl-C, a request to end is only noted here and acted on by
// CheckBreak, so that the exit steps run (files closed, attributes put
// back) before the signal ends the process.
void OnEndRequest(int number) { g_end_requested = number; }

void RunExitSteps() {
  g_terminating = true;
  while (const ExitStep step = g_step) {
    g_step = ExitStep{};
    step.run(step.context);
  }
  FlushOutput();
  posix::RestoreTerminal();
}

// Returning from main ends the program through the steps as well.
void RunExitStepsAtExit() {
  g_in_exit_hook = true;
  RunExitSteps();
}

void CatchEndingSignal(int number, void (*handler)(int)) {
  struct sigaction previous {};
  if (sigaction(number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns and checks
  sigaction(number, &action, nullptr);
}

// Runs the exit steps, then lets the signal end the process as it would
// have, so the parent sees the signal.
[[noreturn]] void EndBySignal(int number) {
  g_ending_on_signal = true;
  RunExitSteps();
  std::signal(number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(number);
  _exit(128 + number);
}

}  // namespace

// A standard descriptor left closed by the caller would be taken by the
// first file the program opens, and console text would land in that file.
// Each closed one is opened on /dev/null instead: input for reading, output
// and errors for writing. open gives the lowest free descriptor, so going
// up from 0 fills each gap in turn.
void OpenClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

ExitStep InstallExitStep(ExitStep step) {
  const ExitStep previous = g_step;
  g_step = step;
  return previous;
}

void SetExitStep(ExitStep step) { g_step = step; }

ExitStep CurrentExitStep() { return g_step; }

void Terminate(int code) {
  RunExitSteps();
  // A step that ends the program while the hooks of std::exit run must not
  // enter std::exit a second time.
  if (g_in_exit_hook) _exit(code);
  std::exit(code);
}

void AbnormalEnd(int code) {
  PutText("\r\nRuntime error ");
  PutNumber(code);
  PutText("\r\n");
  Terminate(code);
}

void StartProgram() {
  if (g_started) return;
  g_started = true;
  OpenClosedStandardDescriptors();

  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  sigaction(SIGINT, &action, nullptr);

  // A reader that went away is no reason to stop packing halfway.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  CatchEndingSignal(SIGTERM, OnEndRequest);
  CatchEndingSignal(SIGHUP, OnEndRequest);
  CatchEndingSignal(SIGQUIT, OnEndRequest);

  std::atexit(RunExitStepsAtExit);
}

void CheckBreak() {
  if (g_terminating) {
    // A signal while the steps run: they go on, but the console no longer
    // waits for a reader.
    if (BreakPending()) g_ending_on_signal = true;
    return;
  }
  if (const int number = g_end_requested; number != 0) EndBySignal(number);
  if (g_break_pending == 0) return;
  g_break_pending = 0;
  g_ending_on_signal = true;
  posix::MarkBreak(true);
  Terminate(kUserBreak);
}

bool BreakPending() { return g_break_pending != 0 || g_end_requested != 0; }

namespace posix {

bool EndingOnSignal() { return g_ending_on_signal; }

}  // namespace posix
}  // namespace platform
