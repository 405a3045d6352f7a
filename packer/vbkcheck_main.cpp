// vbkcheck_main.cpp - vbkcheck: reads a packed book back, block by block,
// and compares it with the book when one is named.
#include <cstdio>
#include <string>
#include <vector>

#include "packer/error_table.h"
#include "packer/packed_book_check.h"
#include "platform/files.h"

namespace {

constexpr int kSound = 0;
constexpr int kFaulty = 1;
constexpr int kUsage = 2;

// Reads the whole of `name`; prints why not and gives false when it cannot.
bool ReadWholeFile(const char* name, std::vector<std::uint8_t>& bytes) {
  platform::File file;
  platform::Code code = platform::Open(file, name, platform::OpenMode::kReadOnly);
  std::int32_t size = 0;
  if (code == platform::kOk) code = platform::Size(file, size);
  if (code == platform::kOk) {
    bytes.assign(static_cast<std::size_t>(size), 0);
    code = platform::ReadAll(file, bytes);
  }
  (void)platform::Close(file);
  if (code == platform::kOk) return true;
  const std::string text(packer::ErrorMessage(code));
  std::printf("vbkcheck: %s: cannot read it: dos error %d, %s\n", name, code, text.c_str());
  return false;
}

void PrintBlocks(const packer::CheckResult& result) {
  for (const packer::BlockSummary& block : result.blocks) {
    std::printf("block %zu: offset %d, method %u (%s), %u bytes stored, %u book bytes\n",
                block.number, block.offset, static_cast<unsigned>(block.method),
                packer::MethodName(block.method), static_cast<unsigned>(block.stored_length),
                static_cast<unsigned>(block.book_length));
  }
}

void PrintSummary(const char* name, const packer::CheckResult& result, std::size_t packed_size) {
  std::printf("%s: %zu block%s, %d book bytes in %zu packed bytes", name, result.blocks.size(),
              result.blocks.size() == 1 ? "" : "s", result.book_size, packed_size);
  if (result.book_size > 0) {
    std::printf(", %.1f%% of the book",
                100.0 * static_cast<double>(packed_size) / static_cast<double>(result.book_size));
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::printf("usage: vbkcheck PACKED [BOOK]\n");
    return kUsage;
  }
  const char* packed_name = argv[1];
  std::vector<std::uint8_t> packed;
  if (!ReadWholeFile(packed_name, packed)) return kFaulty;

  const packer::CheckResult result = packer::CheckPackedBook(packed);
  PrintBlocks(result);
  if (!result.sound) {
    std::printf("vbkcheck: %s: %s\n", packed_name, result.fault.c_str());
    return kFaulty;
  }
  PrintSummary(packed_name, result, packed.size());

  if (argc == 3) {
    const char* book_name = argv[2];
    std::vector<std::uint8_t> book;
    if (!ReadWholeFile(book_name, book)) return kFaulty;
    const std::string difference = packer::CompareWithBook(result.book, book);
    if (!difference.empty()) {
      std::printf("vbkcheck: %s and %s: %s\n", packed_name, book_name, difference.c_str());
      return kFaulty;
    }
    std::printf("%s: sound, the same bytes as %s\n", packed_name, book_name);
  } else {
    std::printf("%s: sound\n", packed_name);
  }
  return kSound;
}
