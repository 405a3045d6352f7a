// index.cpp - vbk index: the index builder's index, appended to the book or
// written as a new file, without its dialogue.
#include "platform/files.h"
#include "vbk/book_text.h"
#include "vbk/commands.h"
#include "vbk/file_calls.h"
#include "vbk/indexer_calls.h"
#include "vbk/report.h"

namespace vbk {
namespace {

// The largest book whose positions the index builder can address.
constexpr std::size_t kLargestBook = 0x7FFFFFFF;

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string At(const std::string& name, std::size_t line) {
  return line == 0 ? name : name + ":" + std::to_string(line);
}

// Names the index builder's failure, with the line it stopped at.
void ReportIndexFailure(const std::string& name, std::string_view text,
                        const IndexOutcome& outcome, Reporter& reporter) {
  if (outcome.status == 11) {
    reporter.Fail(At(name, static_cast<std::size_t>(outcome.failed_line)),
                  "line longer than " + std::to_string(kLongestLine) + " characters");
  } else if (outcome.status != 0) {
    reporter.Fail(At(name, static_cast<std::size_t>(outcome.failed_line)), outcome.message);
  } else {
    reporter.Fail(At(name, LineWherePoolRunsOut(SplitLines(text))),
                  "the " + std::to_string(kIndexEntries) +
                      " index entries run out here (--allow-partial writes the index without "
                      "the rest)");
  }
}

void IndexOne(const std::string& name, const IndexOptions& options, Reporter& reporter) {
  std::vector<std::uint8_t> bytes;
  std::string failure = ReadWholeFile(name, kLargestBook, "too large for the index builder", bytes);
  if (!failure.empty()) {
    reporter.Fail(name, failure);
    return;
  }
  std::string text(bytes.begin(), bytes.end());
  if (options.replace) text = WithoutIndex(text);

  const bool in_place = options.append && options.output.empty();
  std::string output = options.output;
  if (output.empty()) output = options.append ? name : IndexFileNameOf(name);
  if (in_place && IsReadOnly(name)) {
    reporter.Fail(name, "the book is read-only");
    return;
  }
  if (!in_place && platform::SameFile(name, output)) {
    reporter.Fail(name, "the index would replace the book itself");
    return;
  }

  // The book (without its old index) is read from a copy, which in append
  // mode receives the index; in new-file mode the index goes into a file of
  // its own. Either appears under its name only when complete.
  OutputFile scanned;
  OutputFile index_file;
  failure = options.append ? scanned.Begin(output, in_place || options.force)
                           : scanned.BeginScratch();
  if (failure.empty()) failure = scanned.Write(Bytes(text));
  if (failure.empty() && !options.append) failure = index_file.Begin(output, options.force);
  if (!failure.empty()) {
    reporter.Fail(output, failure);
    return;
  }
  (void)platform::Close(scanned.file());
  (void)platform::Close(index_file.file());
  const IndexOutcome outcome =
      IndexInto(scanned.path(), index_file.path(),
                {options.append, !options.no_settings, options.lf});
  if (outcome.status != 0 || (outcome.entries_ran_out && !options.allow_partial)) {
    ReportIndexFailure(name, text, outcome, reporter);
    return;
  }
  failure = options.append ? scanned.Finish() : index_file.Finish();
  if (!failure.empty()) {
    reporter.Fail(output == kStandardStream ? name : output, failure);
    return;
  }
  reporter.Result(in_place ? name + ": index appended" : name + " -> " + output);
}

}  // namespace

int RunIndex(const IndexOptions& options) {
  Reporter reporter(options.quiet);
  if (options.output == kStandardStream) reporter.SetOutputCarriesData();
  if (!options.output.empty() && options.books.size() > 1) {
    reporter.FailRun("index: -o names the output of one book");
    return kExitUsage;
  }
  for (std::size_t i = 0; i < options.books.size(); ++i) {
    if (options.books.size() > 1) reporter.Progress(i + 1, options.books.size(), options.books[i]);
    IndexOne(options.books[i], options, reporter);
  }
  reporter.EndProgress();
  return reporter.ExitCode();
}

}  // namespace vbk
