// platform_probe.cpp - a tiny program that drives the platform layer as the
// real programs do and prints what it sees, for the process-level tests.
//
//   platform_probe keys N [nobreak]   reads N keys, prints each code
//   platform_probe line               reads a line, prints it
//   platform_probe line-key           reads a line, then a key
//   platform_probe waiting            waits for a key to be waiting, then reads it
//   platform_probe end HOW [CODE]     installs three exit steps, then ends:
//                                     HOW is return, exit, abnormal, line, key,
//                                     key-after-break, term, file
//   platform_probe glyphs             writes the glyphs and a line clear
//   platform_probe ticks              writes "tick " every 20 ms, for ever
//   platform_probe flood KB           writes KB kilobytes of lines; its exit
//                                     step leaves a file "steps-ran" behind
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/exit_steps.h"
#include "platform/files.h"

namespace {

using platform::PutNumber;
using platform::PutText;

platform::ExitStep g_before_a{};
platform::ExitStep g_before_b{};
platform::ExitStep g_before_c{};

void StepA(void*) {
  PutText("[step A]");
  platform::SetExitStep(g_before_a);
}
void StepB(void*) {
  PutText("[step B]");
  platform::SetExitStep(g_before_b);
}
void StepC(void*) {
  PutText("[step C]");
  platform::SetExitStep(g_before_c);
}

void PrintKey(std::uint8_t key) {
  PutText("key=");
  PutNumber(key);
  PutText("\r\n");
}

int ReadKeys(int count) {
  for (int i = 0; i < count; ++i) {
    PutText("key? ");
    PrintKey(platform::ReadKey());
  }
  PutText("done\r\n");
  return 0;
}

int ReadLineAndMaybeKey(bool then_key) {
  PutText("line? ");
  const std::string line = platform::ReadLine(79);
  PutText("line=<");
  PutText(line);
  PutText(">\r\n");
  if (then_key) {
    PutText("key? ");
    PrintKey(platform::ReadKey());
  }
  return 0;
}

int WaitForKey() {
  PutText("ready\r\n");
  for (int tries = 0; tries < 1000 && !platform::KeyWaiting(); ++tries) usleep(10000);
  PutText(platform::KeyWaiting() ? "waiting=1\r\n" : "waiting=0\r\n");
  PutText(platform::KeyWaiting() ? "still=1\r\n" : "still=0\r\n");
  PrintKey(platform::ReadKey());
  return 0;
}

int End(std::string_view how, int code) {
  g_before_a = platform::InstallExitStep({StepA, nullptr});
  g_before_b = platform::InstallExitStep({StepB, nullptr});
  g_before_c = platform::InstallExitStep({StepC, nullptr});
  PutText("steps in place\r\n");
  if (how == "exit") platform::Terminate(code);
  if (how == "abnormal") platform::AbnormalEnd(code);
  if (how == "line") (void)platform::ReadLine(79);
  if (how == "key") (void)platform::ReadKey();
  if (how == "key-after-break") {
    std::raise(SIGINT);
    (void)platform::ReadKey();
  }
  if (how == "term") {
    std::raise(SIGTERM);
    platform::File file;
    (void)platform::Open(file, "anything", platform::OpenMode::kReadOnly);
  }
  if (how == "file") {
    std::raise(SIGINT);
    platform::File file;
    (void)platform::Open(file, "anything", platform::OpenMode::kReadOnly);
  }
  PutText("end of main\r\n");
  return code;
}

int Glyphs() {
  for (std::uint8_t code : {platform::kGlyphLightShade, platform::kGlyphMediumShade,
                            platform::kGlyphDarkShade, platform::kGlyphRightTriangle,
                            platform::kGlyphLeftTriangle, platform::kGlyphRightGuillemet,
                            std::uint8_t{'x'}}) {
    platform::PutGlyph(code);
  }
  platform::ClearToEndOfLine();
  PutText("|\r\n");
  return 0;
}

// The exit step of flood: console text may not get out, a file does.
void LeaveMark(void*) {
  const int fd = open("steps-ran", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) close(fd);
}

int Flood(int kilobytes) {
  (void)platform::InstallExitStep({LeaveMark, nullptr});
  const std::string line(63, 'x');
  for (int i = 0; i < kilobytes * 16; ++i) {
    PutText(line);
    PutText("\n");
  }
  PutText("end of main\r\n");
  return 0;
}

[[noreturn]] void Ticks() {
  for (;;) {
    PutText("tick ");
    usleep(20000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::StartProgram();
  if (argc > 1 && std::string_view(argv[argc - 1]) == "buffered") {
    platform::SetOutputBuffering(true);
    --argc;
  }
  const std::string_view mode = argc > 1 ? argv[1] : "";
  const int number = argc > 2 ? std::atoi(argv[2]) : 0;
  if (mode == "keys") {
    if (argc > 3 && std::string_view(argv[3]) == "nobreak") platform::SetBreakChecking(false);
    return ReadKeys(number);
  }
  if (mode == "line") return ReadLineAndMaybeKey(false);
  if (mode == "line-key") return ReadLineAndMaybeKey(true);
  if (mode == "waiting") return WaitForKey();
  if (mode == "end") return End(argc > 2 ? argv[2] : "", argc > 3 ? std::atoi(argv[3]) : 0);
  if (mode == "glyphs") return Glyphs();
  if (mode == "flood") return Flood(number);
  if (mode == "ticks") Ticks();
  PutText("unknown mode\r\n");
  return 64;
}
