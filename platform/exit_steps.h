// exit_steps.h - the chain of steps that runs at every end of a program.
//
// One step is in place at a time. A step that is installed remembers the one
// it replaces (InstallExitStep gives it back) and hands on to it by putting
// it back in place with SetExitStep before it returns. Terminate takes the
// step in place, empties the slot and runs it, as long as a step is in place;
// so the last installed runs first and no step runs twice.
//
// Terminate runs at the normal end, after any exit code, at the abnormal end
// and after Ctrl-C. Ctrl-C (SIGINT) only sets a flag in its handler; the flag
// is acted on at the next file operation or console read or blocked console
// write (exit code 255; at a terminal "^C" and a line end are shown first).
// SIGTERM, SIGHUP and SIGQUIT are noted the same way; once the exit steps
// have run, the signal ends the process. From such an end on, console text
// that the output cannot take at once is dropped, so a full pipe nobody
// reads never holds the end up. SIGXFSZ is ignored, so a write past the file
// size limit fails as on a full disk. Buffered console output is written
// out after the steps.
#pragma once

#include "platform/errors.h"

namespace platform {

// A step is a function and the run state it acts on, so that a program's
// state can live in one object of its own rather than in globals.
struct ExitStep {
  void (*run)(void* context) = nullptr;
  void* context = nullptr;

  explicit operator bool() const { return run != nullptr; }
  friend bool operator==(const ExitStep&, const ExitStep&) = default;
};

// Puts `step` in place and gives the step it replaced (may be empty).
ExitStep InstallExitStep(ExitStep step);
// Puts `step` in place without remembering; used by a step to hand on.
void SetExitStep(ExitStep step);
[[nodiscard]] ExitStep CurrentExitStep();

// Runs the exit steps and ends the process with `code`.
[[noreturn]] void Terminate(int code);

// The abnormal end of a failed query or seek: "Runtime error " code on a line
// of its own, then Terminate(code).
[[noreturn]] void AbnormalEnd(int code);

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is
// closed, so that no file the program opens can take its place. A program
// that handles its own signals calls this alone, first.
void OpenClosedStandardDescriptors();

// OpenClosedStandardDescriptors, then installs the signal handlers and makes
// sure the terminal is never left in raw mode. Called once at the start of
// each program, before anything else.
void StartProgram();

// Ends the program with 255 when Ctrl-C has been pressed since the last
// check, or by the signal when an end was asked for. The file operations and
// the console reads call it.
void CheckBreak();

// Whether Ctrl-C or a request to end is waiting for CheckBreak.
[[nodiscard]] bool BreakPending();

}  // namespace platform
