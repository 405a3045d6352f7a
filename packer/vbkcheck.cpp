// vbkcheck.cpp - the listing, summary and exit code of vbkcheck.
#include "packer/vbkcheck.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "packer/error_table.h"
#include "packer/packed_book_check.h"
#include "packer/packed_layout.h"
#include "platform/files.h"

namespace packer {
namespace {

// Reads the whole of `name`, when it holds at most `largest` bytes; prints
// why not and gives false when it cannot.
bool ReadWholeFile(const char* name, std::int32_t largest, std::vector<std::uint8_t>& bytes,
                   std::FILE* out) {
  platform::File file;
  platform::Code code = platform::Open(file, name, platform::OpenMode::kReadOnly);
  std::int32_t size = 0;
  if (code == platform::kOk) code = platform::Size(file, size);
  if (code == platform::kOk && (size < 0 || size > largest)) {
    (void)platform::Close(file);
    std::fprintf(out, "vbkcheck: %s: %d bytes, more than %d\n", name, size, largest);
    return false;
  }
  if (code == platform::kOk) {
    bytes.assign(static_cast<std::size_t>(size), 0);
    code = platform::ReadAll(file, bytes);
  }
  (void)platform::Close(file);
  if (code == platform::kOk) return true;
  const std::string text(ErrorMessage(code));
  std::fprintf(out, "vbkcheck: %s: cannot read it: dos error %d, %s\n", name, code, text.c_str());
  return false;
}

void PrintBlocks(const CheckResult& result, std::FILE* out) {
  for (const BlockSummary& block : result.blocks) {
    std::fprintf(out, "block %zu: offset %d, method %u (%s), %u bytes stored, %u book bytes\n",
                 block.number, block.offset, static_cast<unsigned>(block.method),
                 MethodName(block.method), static_cast<unsigned>(block.stored_length),
                 static_cast<unsigned>(block.book_length));
  }
}

void PrintSummary(const char* name, const CheckResult& result, std::size_t packed_size,
                  std::FILE* out) {
  std::fprintf(out, "%s: %zu block%s, %d book bytes in %zu packed bytes", name,
               result.blocks.size(), result.blocks.size() == 1 ? "" : "s", result.book_size,
               packed_size);
  if (result.book_size > 0) {
    std::fprintf(out, ", %.1f%% of the book",
                 100.0 * static_cast<double>(packed_size) / static_cast<double>(result.book_size));
  }
  std::fprintf(out, "\n");
}

}  // namespace

int CheckPackedFile(const char* packed_name, const char* book_name, std::FILE* out) {
  std::vector<std::uint8_t> packed;
  if (!ReadWholeFile(packed_name, kLargestPackedBook, packed, out)) return kCheckFaulty;

  const CheckResult result = CheckPackedBook(packed);
  PrintBlocks(result, out);
  if (!result.sound) {
    std::fprintf(out, "vbkcheck: %s: %s\n", packed_name, result.fault.c_str());
    return kCheckFaulty;
  }
  PrintSummary(packed_name, result, packed.size(), out);

  if (book_name == nullptr) {
    std::fprintf(out, "%s: sound\n", packed_name);
    return kCheckSound;
  }
  std::vector<std::uint8_t> book;
  if (!ReadWholeFile(book_name, std::numeric_limits<std::int32_t>::max(), book, out)) {
    return kCheckFaulty;
  }
  const std::string difference = CompareWithBook(result.book, book);
  if (!difference.empty()) {
    std::fprintf(out, "vbkcheck: %s and %s: %s\n", packed_name, book_name, difference.c_str());
    return kCheckFaulty;
  }
  std::fprintf(out, "%s: sound, the same bytes as %s\n", packed_name, book_name);
  return kCheckSound;
}

int RunChecker(std::span<const char* const> arguments, std::FILE* out) {
  if (arguments.empty() || arguments.size() > 2) {
    std::fprintf(out, "usage: vbkcheck PACKED [BOOK]\n");
    return kCheckUsage;
  }
  return CheckPackedFile(arguments[0], arguments.size() == 2 ? arguments[1] : nullptr, out);
}

}  // namespace packer
