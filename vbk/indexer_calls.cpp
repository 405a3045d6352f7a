// indexer_calls.cpp - the index builder's scan and menu writer, run without
// its dialogue: its console is pointed at /dev/null, so its progress lines
// go nowhere and a wait for Enter ends at once.
#include "vbk/indexer_calls.h"

#include <fcntl.h>

#include "indexer/driver.h"
#include "indexer/menu_writer.h"
#include "indexer/scan.h"
#include "indexer/words.h"
#include "indexsupport/book_reader.h"
#include "platform/console.h"

namespace vbk {
namespace {

constexpr std::size_t kUnitSeparatorSlot = 3;
constexpr std::uint8_t kUnitSeparator = 31;

}  // namespace

void PrepareIndexer(bool use_settings, bool lf) {
  const int nowhere_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int nowhere_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  platform::SetConsoleDescriptors(nowhere_in, nowhere_out);
  indexsupport::ReaderInit();
  indexsupport::Terminators[kUnitSeparatorSlot - 1].Code = kUnitSeparator;
  if (use_settings) indexer::ReadSettings();
  if (lf) {
    indexer::LineEnd = "\n";
  } else {
    indexer::LineEnd.assign({static_cast<char>(indexsupport::Terminators[0].Code),
                             static_cast<char>(indexsupport::Terminators[1].Code)});
  }
}

platform::Code IndexInto(const std::string& book_path, const std::string& output_path,
                         std::string& message) {
  indexer::ResetIndexState();
  indexer::CurrentTopic.clear();  // every book begins without a topic
  indexer::ErrorCode = platform::kOk;
  indexer::BookName = book_path;
  indexsupport::ReaderOpen(book_path, false, indexer::ErrorCode);
  indexer::BookPosition = 0;
  if (indexer::ErrorCode == platform::kOk) indexer::ScanBook();
  if (indexer::ErrorCode == platform::kOk) {
    indexer::BookName = output_path;
    indexsupport::ReaderOpen(output_path, false, indexer::ErrorCode);
  }
  if (indexer::ErrorCode == platform::kOk) indexer::WriteIndex();
  if (indexer::ErrorCode != platform::kOk) message = indexer::ErrorMessage(indexer::ErrorCode);
  return indexer::ErrorCode;
}

std::string IndexFileNameOf(const std::string& book) {
  const std::size_t slash = book.find_last_of('/');
  const std::size_t component = slash == std::string::npos ? 0 : slash + 1;
  return book.substr(0, book.find('.', component)) + ".VRN";
}

}  // namespace vbk
