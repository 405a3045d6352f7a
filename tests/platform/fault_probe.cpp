// fault_probe.cpp - corvane or varn run whole, as their mains run them, with
// the faulty file table in place, so that the process tests reach the ends
// that a healthy disk never gives (EIO, a failed size query or seek, a short
// read, a disk that fills part way).
//
//   fault_probe corvane|varn [KIND:N:ERROR ...] -- ARGUMENTS...
//
// KIND is one of open close read write seek size kind name sync truncate
// rename unlink; N counts the calls of that kind from 1 ("N+": that call and
// every later one); ERROR is EIO, ENOSPC, EBADF or EINVAL, or short=BYTES for
// a read or write that moves at most BYTES bytes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "indexer/driver.h"
#include "packer/driver.h"
#include "platform/exit_steps.h"
#include "tests/support/faulty_files.h"

namespace {

using testing_support::FaultyFiles;
using testing_support::FileCall;

constexpr std::pair<std::string_view, FileCall> kKinds[] = {
    {"open", FileCall::kOpen},         {"close", FileCall::kClose},
    {"read", FileCall::kRead},         {"write", FileCall::kWrite},
    {"seek", FileCall::kSeek},         {"size", FileCall::kSize},
    {"kind", FileCall::kKind},         {"name", FileCall::kNameInfo},
    {"sync", FileCall::kSync},         {"truncate", FileCall::kTruncate},
    {"rename", FileCall::kRename},     {"unlink", FileCall::kUnlink},
};
constexpr std::pair<std::string_view, int> kErrors[] = {
    {"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EBADF", EBADF}, {"EINVAL", EINVAL}};

[[noreturn]] void Usage(std::string_view what) {
  std::fprintf(stderr, "fault_probe: bad %.*s\n", static_cast<int>(what.size()), what.data());
  std::exit(64);
}

// Arms one "KIND:N:ERROR" fault.
void Arm(FaultyFiles& faults, std::string_view text) {
  const std::size_t first = text.find(':');
  const std::size_t second = text.find(':', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) Usage(text);
  const std::string_view kind = text.substr(0, first);
  const std::string count(text.substr(first + 1, second - first - 1));
  const int nth = std::atoi(count.c_str());
  const bool onward = count.ends_with('+');
  const std::string_view error = text.substr(second + 1);
  const FileCall* call = nullptr;
  for (const auto& [name, value] : kKinds) {
    if (name == kind) call = &value;
  }
  if (call == nullptr || nth < 1) Usage(text);
  if (error.starts_with("short=")) {
    const std::size_t bytes = std::strtoul(std::string(error.substr(6)).c_str(), nullptr, 10);
    onward ? faults.ShortFrom(*call, nth, bytes) : faults.ShortNth(*call, nth, bytes);
    return;
  }
  for (const auto& [name, value] : kErrors) {
    if (name != error) continue;
    onward ? faults.FailFrom(*call, nth, value) : faults.FailNth(*call, nth, value);
    return;
  }
  Usage(text);
}

}  // namespace

int main(int argc, char** argv) {
  platform::StartProgram();
  if (argc < 2) Usage("program");
  const std::string_view program = argv[1];
  FaultyFiles faults;
  int next = 2;
  for (; next < argc && std::string_view(argv[next]) != "--"; ++next) Arm(faults, argv[next]);
  if (next == argc) Usage("arguments: no --");
  faults.Install();
  // The program's own arguments, after the program's name as argv[0].
  argv[next] = argv[1];
  if (program == "corvane") {
    packer::RunPacker(std::span<const char* const>(argv + next + 1,
                                                   static_cast<std::size_t>(argc - next - 1)));
  }
  if (program == "varn") {
    indexer::VarnState state;
    indexer::RunVarn(state, argc - next, argv + next);
  }
  Usage("program");
}
