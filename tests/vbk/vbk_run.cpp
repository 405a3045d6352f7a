// vbk_run.cpp - a child with its streams in files, waited for with a
// time-out.
#include "tests/vbk/vbk_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vbk_test {
namespace {

// Runs a built program as a child process and hands back its exit code and everything it wrote.
// Program keeps the child's streams as files in a fresh temporary folder, so the child cannot
// stall on a full pipe while the parent merely polls. Once the child has ended, the output files
// are read back whole and the folder is removed. Vbk is the same run with VBK_PATH as the program.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

Outcome Program(const std::string& path, const std::vector<std::string>& args,
            const std::string& workdir, const std::string& input) {
  char pattern[] = "/tmp/vbk-run-XXXXXX";
  const std::string streams = ::mkdtemp(pattern);
  const std::string in_path = streams + "/in";
  const std::string out_path = streams + "/out";
  const std::string err_path = streams + "/err";
  std::ofstream(in_path, std::ios::binary) << input;

  std::vector<std::string> storage = {path};
  storage.insert(storage.end(), args.begin(), args.end());
  // These pointers lead into the strings of `storage`, which must not change from here on; execv
  // needs the null that closes the list.
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int in = ::open(input.empty() ? "/dev/null" : in_path.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Comes before execv, so a relative `path` is looked up from `workdir`.
    if (::chdir(workdir.c_str()) != 0) ::_exit(127);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  Outcome run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      // A child ended by a signal gives 128 plus the signal's number, as in a shell: SIGABRT (6)
      // becomes 134.
      run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    // A timed-out run keeps the exit_code of -1 it began with; the second waitpid reaps the killed
    // child.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    ::usleep(2000);
  }
  run.out = Slurp(out_path);
  run.err = Slurp(err_path);
  std::filesystem::remove_all(streams);
  return run;
}

Outcome Vbk(const std::vector<std::string>& args, const std::string& workdir,
        const std::string& input) {
  return Program(VBK_PATH, args, workdir, input);
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vbk_test
