// packed_bytes_e2e_test.cpp - corvane and vbkcheck as a user runs them, on
// books of the largest size in the shapes that make the match search work
// hardest. The packed bytes and the transcript must stay those that the
// packer wrote before its search and its coder were made fast: their sizes
// and FNV-1a hashes are pinned below.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/compress/engine_helpers.h"
#include "tests/support/program_run.h"

namespace {

using namespace engine_test;
using testing_support::RunPiped;
using testing_support::ScratchDir;

constexpr std::size_t kBookSize = 1'567'743;

std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3u;
  }
  return h;
}

TEST(PackedBytes, LargestBooksPackAsBefore) {
  const struct {
    const char* name;
    Bytes book;
    std::size_t packed_size;
    std::uint64_t packed_hash;
  } cases[] = {
      {"mixed text", MixedText(1, kBookSize), 456521, 0x320738eacf5b39abu},
      {"ab repeated", RepeatedPattern("ab", kBookSize), 36377, 0x2699dd178fd92fa4u},
      {"colliding triples", CollidingTriples(1, kBookSize, 4096), 1540418, 0x3bd6f8f4c256f6e4u},
      {"two letters", RandomOver(1, "ab", kBookSize), 306708, 0x5b32079170528dcbu},
      {"four letters", RandomOver(1, "abcd", kBookSize), 511978, 0x78ce6670e4519b64u},
      {"fibonacci", FibonacciWord(kBookSize), 42808, 0x5516ff39a6c5158bu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.Write("BOOK.VBK", std::string(c.book.begin(), c.book.end()));
    const auto packed = RunPiped(CORVANE_PATH, {"BOOK.VBK", "BOOK.PKD"}, dir.path(), "");
    EXPECT_EQ(packed.exit_code, 0);
    // The same glyphs for the 256 blocks, whatever their shape.
    EXPECT_EQ(packed.output.size(), 2887u);
    EXPECT_EQ(Fnv1a(packed.output), 0x9eb9ade5c084609cu);
    const std::string bytes = dir.Read("BOOK.PKD");
    EXPECT_EQ(bytes.size(), c.packed_size);
    EXPECT_EQ(Fnv1a(bytes), c.packed_hash);
    EXPECT_EQ(RunPiped(VBKCHECK_PATH, {"BOOK.PKD", "BOOK.VBK"}, dir.path(), "").exit_code, 0);
  }
}

}  // namespace
