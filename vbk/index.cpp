// index.cpp - vbk index: the index builder's index, appended to the book or
// written as a new file, without its dialogue.
#include <sys/stat.h>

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

bool ReadOnly(const std::string& name) {
  struct stat info {};
  return ::stat(FindName(name).c_str(), &info) == 0 && (info.st_mode & 0222) == 0;
}

// The failures the index builder would meet, found before anything is
// written: a line too long stops it, entries running out drop keywords.
bool Indexable(const std::string& name, std::string_view text, bool allow_partial,
               Reporter& reporter) {
  const std::vector<BookLine> lines = SplitLines(text);
  for (const BookLine& line : lines) {
    if (line.text.size() > kLongestLine) {
      reporter.Fail(name + ":" + std::to_string(line.number),
                    "line longer than " + std::to_string(kLongestLine) + " characters");
      return false;
    }
  }
  const std::size_t full = LineWherePoolRunsOut(lines);
  if (full != 0 && !allow_partial) {
    reporter.Fail(name + ":" + std::to_string(full),
                  "the " + std::to_string(kIndexEntries) +
                      " index entries run out here (--allow-partial writes the index without "
                      "the rest)");
    return false;
  }
  return true;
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
  if (!Indexable(name, text, options.allow_partial, reporter)) return;

  const bool in_place = options.append && options.output.empty();
  std::string output = options.output;
  if (output.empty()) output = options.append ? name : IndexFileNameOf(name);
  const bool to_stream = output == kStandardStream;
  if (in_place && ReadOnly(name)) {
    reporter.Fail(name, "the book is read-only");
    return;
  }
  if (!in_place && !to_stream && platform::SameFile(name, output)) {
    reporter.Fail(name, "the index would replace the book itself");
    return;
  }
  if (!in_place && !to_stream && !options.force && Exists(output)) {
    reporter.Fail(output, "already exists (use -f to replace it)");
    return;
  }

  // The book (without its old index) is scanned from a copy, which in
  // append mode receives the index; in new-file mode the index goes into a
  // file of its own. Either appears under its name only when complete.
  const std::string beside = to_stream ? name : output;
  TemporaryBeside scanned;
  failure = scanned.Create(beside, Bytes(text));
  TemporaryBeside index_file;
  if (failure.empty() && !options.append) failure = index_file.Create(beside, {});
  if (!failure.empty()) {
    reporter.Fail(beside, failure);
    return;
  }
  TemporaryBeside& result = options.append ? scanned : index_file;
  std::string message;
  if (IndexInto(scanned.path(), result.path(), message) != platform::kOk) {
    reporter.Fail(name, message);
    return;
  }
  if (to_stream) {
    std::vector<std::uint8_t> index;
    failure = ReadWholeFile(result.path(), kLargestBook, "too large", index);
    if (failure.empty()) failure = WriteWholeFile(std::string(kStandardStream), index, true);
  } else {
    failure = result.Commit(in_place || options.force);
  }
  if (!failure.empty()) {
    reporter.Fail(to_stream ? name : output, failure);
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
  PrepareIndexer(!options.no_settings, options.lf);
  for (std::size_t i = 0; i < options.books.size(); ++i) {
    if (options.books.size() > 1) reporter.Progress(i + 1, options.books.size(), options.books[i]);
    IndexOne(options.books[i], options, reporter);
  }
  reporter.EndProgress();
  return reporter.ExitCode();
}

}  // namespace vbk
