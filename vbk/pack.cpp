// pack.cpp - vbk pack: books into packed books, several at once.
#include "platform/files.h"
#include "vbk/batch.h"
#include "vbk/commands.h"
#include "vbk/file_calls.h"
#include "vbk/packer_calls.h"

namespace vbk {
namespace {

// Packs a run of books, each into an output of its own. RunPack settles the output names first,
// then the memory budget and thread share, and only then has ForEachBook call PackOne by index.
// PackOne begins its output only after the book passes its checks; a step that fails is told to
// the shared Reporter and ends that book. The Reporter then gives the run's exit code.
constexpr std::string_view kPackedExtension = ".PKD";

std::string Percent(std::size_t part, std::size_t whole) {
  if (whole == 0) return "";
  // Tenths of a percent in whole numbers, cut off rather than rounded: 2 of 3 bytes gives 666,
  // shown as 66.6%.
  const auto tenths = static_cast<unsigned long long>(part) * 1000 / whole;
  return ", " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "% of the book";
}

void PackOne(const std::string& book_name, const std::string& packed_name, bool force,
             unsigned coder_threads, Reporter& reporter) {
  if (platform::SameFile(book_name, packed_name)) {
    reporter.Fail(book_name, "the packed book would replace the book itself");
    return;
  }
  const std::string too_large =
      "book too large to pack (at most " + std::to_string(LargestPackableBook()) + " bytes)";
  std::size_t size = 0;
  std::string failure = CheckInput(book_name, LargestPackableBook(), too_large, size);
  if (!failure.empty()) {
    reporter.Fail(book_name, failure);
    return;
  }
  OutputFile output;
  failure = output.Begin(packed_name, force);
  if (!failure.empty()) {
    reporter.Fail(packed_name, failure);
    return;
  }
  failure = PackInto(book_name, size, output.file(), coder_threads);
  if (!failure.empty()) {
    reporter.Fail(book_name, failure);
    return;
  }
  // Only the result line uses this size, so a failed query does not fail the pack.
  std::int32_t packed_size = 0;
  (void)platform::Size(output.file(), packed_size);
  failure = output.Finish();
  if (!failure.empty()) {
    reporter.Fail(packed_name == kStandardStream ? book_name : packed_name, failure);
    return;
  }
  reporter.Result(book_name + " -> " + packed_name + ": " + std::to_string(size) +
                  " bytes into " + std::to_string(packed_size) +
                  Percent(static_cast<std::size_t>(packed_size), size));
}

}  // namespace

int RunPack(const PackOptions& options) {
  Reporter reporter(options.quiet);
  const BatchPlan plan = PlanOutputs("pack", options.books, options.output, options.folder,
                                     kPackedExtension, reporter);
  if (plan.exit_code >= 0) return plan.exit_code;
  // Must come before the first pack starts, since it sets the memory budget they share. With 8
  // coder threads, 3 packs get 2 each, and 20 packs still get 1 each.
  const unsigned coder_threads = AllowPacksAtOnce(JobCount(options.jobs, options.books.size()));
  ForEachBook(options.books, options.jobs, reporter, [&](std::size_t i) {
    if (plan.clash[i]) {
      reporter.Fail(options.books[i], "its packed name " + plan.outputs[i] +
                                          " is that of another book of this run");
      return;
    }
    PackOne(options.books[i], plan.outputs[i], options.force, coder_threads, reporter);
  });
  return reporter.ExitCode();
}

}  // namespace vbk
