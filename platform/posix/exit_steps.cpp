// exit_steps.cpp - the exit chain, the abnormal end and Ctrl-C.
//
// SIGINT is caught without SA_RESTART: its handler only sets a flag, and a
// blocked read returns EINTR so that the flag is seen at once. The flag is
// acted on by CheckBreak, which the file operations and the line read call.
// Other signals that end the process put the terminal back first.
#include "platform/exit_steps.h"

#include <csignal>
#include <cstdlib>

#include <unistd.h>

#include "platform/console.h"
#include "platform/posix/terminal.h"

namespace platform {
namespace {

constinit ExitStep g_step = nullptr;
constinit volatile std::sig_atomic_t g_break_pending = 0;
constinit bool g_terminating = false;   // the steps are running; no more breaks
constinit bool g_in_exit_hook = false;  // the steps run from std::exit's hooks
constinit bool g_started = false;

void OnInterrupt(int) { g_break_pending = 1; }

void OnEndingSignal(int number) {
  posix::RestoreTerminal();
  std::signal(number, SIG_DFL);
  std::raise(number);
}

void RunExitSteps() {
  g_terminating = true;
  while (ExitStep step = g_step) {
    g_step = nullptr;
    step();
  }
  posix::RestoreTerminal();
}

// Returning from main ends the program through the steps as well.
void RunExitStepsAtExit() {
  g_in_exit_hook = true;
  RunExitSteps();
}

void CatchEndingSignal(int number) {
  struct sigaction previous {};
  if (sigaction(number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
}

}  // namespace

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

  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  sigaction(SIGINT, &action, nullptr);

  // A reader that went away is no reason to stop packing halfway.
  std::signal(SIGPIPE, SIG_IGN);

  CatchEndingSignal(SIGTERM);
  CatchEndingSignal(SIGHUP);
  CatchEndingSignal(SIGQUIT);

  std::atexit(RunExitStepsAtExit);
}

void CheckBreak() {
  if (g_break_pending == 0 || g_terminating) return;
  g_break_pending = 0;
  Terminate(kUserBreak);
}

bool BreakPending() { return g_break_pending != 0; }

void ClearBreak() { g_break_pending = 0; }

}  // namespace platform
