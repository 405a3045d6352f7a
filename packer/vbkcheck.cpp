// vbkcheck.cpp - the listing, summary and exit code of vbkcheck.
#include "packer/vbkcheck.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "packer/error_table.h"
#include "packer/packed_book_check.h"
#include "packer/packed_layout.h"
#include "platform/files.h"

namespace packer {
namespace {

// An allocator whose resize leaves new bytes as they are, for a buffer that
// a read fills before any byte of it is looked at: it saves clearing
// memory that is overwritten at once.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  explicit UninitializedAllocator(const UninitializedAllocator<U>&) {}
  template <typename U>
  void construct(U* at) {
    ::new (static_cast<void*>(at)) U;  // default-initialised: left as it is
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};
using ReadBuffer = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

void PrintReadFailure(const char* name, platform::Code code, std::FILE* out) {
  const std::string text(ErrorMessage(code));
  std::fprintf(out, "vbkcheck: %s: cannot read it: dos error %d, %s\n", name, code, text.c_str());
}

// Opens `name` and gives its size in `size`, when it holds at most
// `largest` bytes; prints why not and gives false when it cannot.
bool OpenToRead(const char* name, std::int32_t largest, platform::File& file, std::int32_t& size,
                std::FILE* out) {
  platform::Code code = platform::Open(file, name, platform::OpenMode::kReadOnly);
  if (code == platform::kOk) code = platform::Size(file, size);
  if (code == platform::kOk && (size < 0 || size > largest)) {
    (void)platform::Close(file);
    std::fprintf(out, "vbkcheck: %s: %d bytes, more than %d\n", name, size, largest);
    return false;
  }
  if (code == platform::kOk) return true;
  (void)platform::Close(file);
  PrintReadFailure(name, code, out);
  return false;
}

// Reads the whole of `name` in one read into `bytes`, sized once, when it
// holds at most `largest` bytes; prints why not and gives false when it
// cannot.
bool ReadWholeFile(const char* name, std::int32_t largest, ReadBuffer& bytes,
                   std::FILE* out) {
  platform::File file;
  std::int32_t size = 0;
  if (!OpenToRead(name, largest, file, size, out)) return false;
  bytes.resize(static_cast<std::size_t>(size));
  const platform::Code code = platform::ReadAll(file, bytes);
  (void)platform::Close(file);
  if (code == platform::kOk) return true;
  PrintReadFailure(name, code, out);
  return false;
}

// Reads the book `name` through `buffer`, a piece at a time, and compares
// it with `decoded`: the text of CompareWithBook in `difference`. Every
// piece is read even past a difference, so that a failing read is reported
// as a failing read wherever it happens. Prints why not and gives false
// when the book cannot be read.
bool CompareWithBookFile(const char* name, std::span<const std::uint8_t> decoded,
                         std::span<std::uint8_t> buffer, std::string& difference, std::FILE* out) {
  platform::File file;
  std::int32_t size = 0;
  if (!OpenToRead(name, std::numeric_limits<std::int32_t>::max(), file, size, out)) return false;
  const auto book_size = static_cast<std::size_t>(size);
  // The bytes at the start of both books known to agree; `differs` once a
  // byte of the common length does not.
  std::size_t agreed = 0;
  bool differs = false;
  std::size_t read = 0;
  platform::Code code = platform::kOk;
  do {
    const std::span<std::uint8_t> piece = buffer.first(std::min(buffer.size(), book_size - read));
    code = platform::ReadAll(file, piece);
    if (code != platform::kOk) break;
    if (!differs && agreed < decoded.size()) {
      const std::span<const std::uint8_t> ours = decoded.subspan(agreed);
      const std::size_t common = std::min(ours.size(), piece.size());
      const std::size_t same = FirstDifference(ours.first(common), piece.first(common));
      agreed += same;
      differs = same < common;
    }
    read += piece.size();
  } while (read < book_size);
  (void)platform::Close(file);
  if (code != platform::kOk) {
    PrintReadFailure(name, code, out);
    return false;
  }
  difference = DifferenceText(decoded.size(), book_size, agreed);
  return true;
}

// The lines go out as one piece: at a terminal, where the output is line
// buffered, that is one write and not one per block.
void PrintBlocks(const CheckResult& result, std::FILE* out) {
  std::string lines;
  lines.reserve(result.blocks.size() * 96);
  for (const BlockSummary& block : result.blocks) {
    char line[160];
    const int length = std::snprintf(
        line, sizeof line, "block %zu: offset %d, method %u (%s), %u bytes stored, %u book bytes\n",
        block.number, block.offset, static_cast<unsigned>(block.method), MethodName(block.method),
        static_cast<unsigned>(block.stored_length), static_cast<unsigned>(block.book_length));
    lines.append(line, std::min(static_cast<std::size_t>(length), sizeof line - 1));
  }
  std::fwrite(lines.data(), 1, lines.size(), out);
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
  ReadBuffer packed;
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
  // The packed bytes have been read: their buffer takes the book in pieces.
  constexpr std::size_t kLeastPiece = std::size_t{64} * 1024;
  if (packed.size() < kLeastPiece) packed.resize(kLeastPiece);
  std::string difference;
  if (!CompareWithBookFile(book_name, result.book, packed, difference, out)) return kCheckFaulty;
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
