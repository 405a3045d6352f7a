// indexer_calls.cpp - the index builder's in-process entry, as vbk calls it.
#include "vbk/indexer_calls.h"

#include <memory>

#include "indexer/error_report.h"
#include "indexer/index_book.h"
#include "indexer/varn_state.h"

namespace vbk {

// Runs the index builder on a book file and hands its result back as an IndexOutcome; also derives
// the default index name. Running out of entries is reported apart from the status, so a status of
// 0 can come with an incomplete index and callers must test both.
IndexOutcome IndexInto(const std::string& book_path, const std::string& index_path,
                       const IndexRequest& request) {
  indexer::IndexOptions options;
  options.mode = request.append ? indexer::OutputMode::kAppend : indexer::OutputMode::kNewFile;
  options.index_name = index_path;
  if (request.lf) options.line_end = "\n";
  options.settings =
      request.use_settings ? indexer::SettingsFile::kRead : indexer::SettingsFile::kIgnore;
  // A state of its own for every book: no topic carries over from another.
  const auto state = std::make_unique<indexer::VarnState>();
  const indexer::IndexResult result = indexer::IndexBook(*state, book_path, options);
  IndexOutcome outcome;
  outcome.status = result.status;
  if (result.status != platform::kOk) outcome.message = indexer::ErrorMessage(result.status);
  outcome.failed_line = result.failed_line;
  outcome.entries_ran_out = result.entries_ran_out;
  return outcome;
}

std::string IndexFileNameOf(const std::string& book) {
  const std::size_t slash = book.find_last_of('/');
  const std::size_t component = slash == std::string::npos ? 0 : slash + 1;
  // The search starts after the last slash, so dots in folder names do not count:
  // "/books.d/a.b.txt" gives "/books.d/a.VRN". Without a dot the whole name is kept.
  std::string name = book.substr(0, book.find('.', component));
  name += ".VRN";
  return name;
}

}  // namespace vbk
