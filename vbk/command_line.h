// command_line.h - vbk's command line: subcommands, options and help, parsed
// with CLI11. CLI11 reports through exceptions; they are all caught here,
// and the subcommands are called only once parsing is over.
#pragma once

namespace vbk {

// The whole program: gives the exit status.
[[nodiscard]] int RunCommandLine(int argc, char** argv);

}  // namespace vbk
