// varn.cpp - fuzz target: any bytes as a book, and as VRN.SET, through
// varn's scan and index writer in this process (IndexBook, which neither
// shows nor waits); and the word splitter on any line.
//
// The input is a flags byte (bit 0: write a new index file instead of
// appending; bit 1: a settings file follows), then, with bit 1, a length
// byte and that many bytes of VRN.SET, and then the book. Whenever the scan
// and the writing succeed, the index text must end with its closing block;
// appended, the book must still begin the file; written apart, the book
// must be left as it was. When they fail, nothing of the index may be left.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "indexer/index_book.h"
#include "indexer/varn_state.h"
#include "indexer/words.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kWriteNewFile = 0x01;
constexpr std::uint8_t kHasSettings = 0x02;
// Lines of the book given to the word splitter, and how much of each.
constexpr std::size_t kSplitLines = 8;
constexpr std::size_t kSplitLength = 300;

// Every word of `line` in turn: each must come from the line, and the
// position must move on until there are none.
void CheckWords(std::string_view line) {
  std::uint8_t position = 1;
  for (int words = 0;; ++words) {
    FUZZ_CHECK(words <= 256);
    const std::uint8_t before = position;
    const std::string word = indexer::NextWord(line, position);
    if (word.empty()) break;
    FUZZ_CHECK(line.find(word) != std::string_view::npos);
    FUZZ_CHECK(position == 0 || position > before);
    if (position == 0) break;
  }
}

bool EndsWith(const Bytes& bytes, std::string_view tail) {
  return bytes.size() >= tail.size() &&
         std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

void RunIndexer(bool new_file, std::span<const std::uint8_t> settings, bool has_settings,
                std::span<const std::uint8_t> book) {
  const std::string book_path = fuzz::ScratchFile("BOOK.VBK");
  const std::string index_path = fuzz::ScratchFile("BOOK.VRN");
  const std::string settings_path = fuzz::ScratchFile("VRN.SET");
  fuzz::RemoveFile(index_path);
  fuzz::RemoveFile(settings_path);
  FUZZ_CHECK(fuzz::WriteFile(book_path, book));
  if (has_settings) FUZZ_CHECK(fuzz::WriteFile(settings_path, settings));

  // A fresh state for every input, so that each run stands alone. VRN.SET
  // is read from the current folder: the scratch folder for this call.
  auto state = std::make_unique<indexer::VarnState>();
  indexer::IndexOptions options;
  options.mode = new_file ? indexer::OutputMode::kNewFile : indexer::OutputMode::kAppend;
  options.settings = indexer::SettingsFile::kRead;
  const int back = open(".", O_RDONLY | O_DIRECTORY);
  FUZZ_CHECK(back >= 0 && chdir(fuzz::ScratchFolder().c_str()) == 0);
  const indexer::IndexResult result = indexer::IndexBook(*state, book_path, options);
  FUZZ_CHECK(fchdir(back) == 0);
  close(back);

  const Bytes book_after = fuzz::ReadFile(book_path);
  if (result.status != 0) {
    // A failed index is taken back whole: the book as it was, no index file.
    FUZZ_CHECK(std::equal(book.begin(), book.end(), book_after.begin(), book_after.end()));
    FUZZ_CHECK(access(index_path.c_str(), F_OK) != 0);
    return;
  }
  const std::string& line_end = state->LineEnd;
  const std::string closing =
      "!" + line_end + "! --> INDEX ENDS." + line_end + "!" + line_end + line_end;
  if (new_file) {
    FUZZ_CHECK(result.output_name == index_path);
    FUZZ_CHECK(std::equal(book.begin(), book.end(), book_after.begin(), book_after.end()));
    FUZZ_CHECK(EndsWith(fuzz::ReadFile(index_path), closing));
  } else {
    FUZZ_CHECK(result.output_name == book_path);
    FUZZ_CHECK(book_after.size() > book.size());
    FUZZ_CHECK(std::equal(book.begin(), book.end(), book_after.begin()));
    FUZZ_CHECK(EndsWith(book_after, closing));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  const std::uint8_t flags = bytes.empty() ? 0 : bytes[0];
  bytes = bytes.subspan(bytes.empty() ? 0 : 1);
  std::span<const std::uint8_t> settings;
  const bool has_settings = (flags & kHasSettings) != 0;
  if (has_settings) {
    const std::size_t length = bytes.empty() ? 0 : std::min<std::size_t>(bytes[0], bytes.size() - 1);
    settings = bytes.subspan(bytes.empty() ? 0 : 1, length);
    bytes = bytes.subspan(bytes.empty() ? 0 : 1 + length);
  }

  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::size_t start = 0;
  for (std::size_t line = 0; line < kSplitLines && start < text.size(); ++line) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    CheckWords(text.substr(start, std::min(end - start, kSplitLength)));
    start = end + 1;
  }

  RunIndexer((flags & kWriteNewFile) != 0, settings, has_settings, bytes);
  return 0;
}
