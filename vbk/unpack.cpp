// unpack.cpp - vbk unpack: packed books back into their books, byte for byte.
#include "platform/files.h"
#include "vbk/batch.h"
#include "vbk/checker_calls.h"
#include "vbk/commands.h"
#include "vbk/file_calls.h"

namespace vbk {
namespace {

// Restores books from packed books. RunUnpack plans the output names, then ForEachBook runs
// UnpackOne for each index without a name clash. UnpackOne holds the packed bytes and the restored
// book in memory, going from reading to checking to writing, and stops at the first failure, which
// the Reporter turns into the exit code.
constexpr std::string_view kBookExtension = ".VBK";

void UnpackOne(const std::string& packed_name, const std::string& book_name, bool force,
               Reporter& reporter) {
  if (platform::SameFile(book_name, packed_name)) {
    reporter.Fail(packed_name, "the book would replace its packed book");
    return;
  }
  std::vector<std::uint8_t> packed;
  std::string failure = ReadWholeFile(packed_name, LargestPackedBook(),
                                      "too large for a packed book", packed);
  if (!failure.empty()) {
    reporter.Fail(packed_name, failure);
    return;
  }
  // The check also yields the restored book, so nothing is written under the book's name until the
  // packed bytes prove sound.
  const CheckedBook checked = CheckPacked(packed);
  if (!checked.sound) {
    reporter.Fail(packed_name, checked.fault);
    return;
  }
  failure = WriteWholeFile(book_name, checked.book, force);
  if (!failure.empty()) {
    // The standard stream has no file name to show, so the message names the packed book instead.
    reporter.Fail(book_name == kStandardStream ? packed_name : book_name, failure);
    return;
  }
  reporter.Result(packed_name + " -> " + book_name + ": " + std::to_string(checked.book.size()) +
                  " bytes");
}

}  // namespace

int RunUnpack(const UnpackOptions& options) {
  Reporter reporter(options.quiet);
  const BatchPlan plan = PlanOutputs("unpack", options.packed, options.output, options.folder,
                                     kBookExtension, reporter);
  // A negative code means go on; zero or more ends the run before any book is unpacked.
  if (plan.exit_code >= 0) return plan.exit_code;
  ForEachBook(options.packed, options.jobs, reporter, [&](std::size_t i) {
    if (plan.clash[i]) {
      reporter.Fail(options.packed[i],
                    "its book name " + plan.outputs[i] + " is that of another packed book of this run");
      return;
    }
    UnpackOne(options.packed[i], plan.outputs[i], options.force, reporter);
  });
  return reporter.ExitCode();
}

}  // namespace vbk
