// batch.cpp - output names and the worker threads.
#include "vbk/batch.h"

#include "vbk/file_calls.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace vbk {

// Decides where the result of each input goes and shares the work out over threads. PlanOutputs
// checks the options first, then fills `outputs` and `clash` in step with the inputs; when it
// refuses, it sets exit_code and leaves both lists empty. ForEachBook hands out indexes into its
// list of names from one shared counter, on as many threads as JobCount allows.
std::string OutputName(std::string_view input, std::string_view extension,
                       std::string_view folder) {
  const std::size_t slash = input.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? input : input.substr(slash + 1);
  const std::size_t dot = base.find_last_of('.');
  std::string name;
  if (!folder.empty()) {
    name = folder;
    if (name.back() != '/') name += '/';
  } else if (slash != std::string_view::npos) {
    name = input.substr(0, slash + 1);
  }
  // A dot in first place starts no extension: ".notes" stays whole, while "a.b.txt" loses only
  // ".txt". Without a dot, npos makes substr take everything.
  name += base.substr(0, dot == 0 ? base.size() : dot);
  name += extension;
  return name;
}

BatchPlan PlanOutputs(std::string_view command, const std::vector<std::string>& inputs,
                      const std::string& output, const std::string& folder,
                      std::string_view extension, Reporter& reporter) {
  BatchPlan plan;
  const std::string prefix = std::string(command) + ": ";
  if (!output.empty() && !folder.empty()) {
    reporter.FailRun(prefix + "-o and -d cannot be used together");
    plan.exit_code = kExitUsage;
    return plan;
  }
  if (!output.empty() && inputs.size() > 1) {
    reporter.FailRun(prefix + "-o names the output of one file; use -d DIR for several");
    plan.exit_code = kExitUsage;
    return plan;
  }
  if (!folder.empty() && !IsDirectory(folder)) {
    reporter.Fail(folder, "not a folder");
    plan.exit_code = kExitFailed;
    return plan;
  }
  if (output == kStandardStream) reporter.SetOutputCarriesData();
  std::set<std::string> taken;
  for (const std::string& input : inputs) {
    plan.outputs.push_back(output.empty() ? OutputName(input, extension, folder) : output);
    // insert gives false for a name already in the set, so "a.txt" and then "a.doc", both becoming
    // "a.PKD", give false and then true.
    plan.clash.push_back(!taken.insert(plan.outputs.back()).second);
  }
  return plan;
}

unsigned JobCount(unsigned jobs, std::size_t books) {
  // hardware_concurrency may return 0 when the count is unknown.
  if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
  // Eight jobs for three books give 3 threads; no books still give 1.
  return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(jobs, books)));
}

void ForEachBook(const std::vector<std::string>& names, unsigned jobs, Reporter& reporter,
                 const std::function<void(std::size_t)>& work) {
  const unsigned threads = JobCount(jobs, names.size());
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    // The atomic step gives each index to one thread only, and a thread stops at the first index
    // past the end.
    for (std::size_t i = next++; i < names.size(); i = next++) {
      if (names.size() > 1) reporter.Progress(i + 1, names.size(), names[i]);
      work(i);
    }
  };
  if (threads <= 1) {
    worker();
  } else {
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
    // The threads use this function's locals by reference, so they must all end before it returns.
    for (std::thread& thread : pool) thread.join();
  }
  reporter.EndProgress();
}

}  // namespace vbk
