// book_check_reference_test.cpp - the checker vbkcheck runs against the
// straightforward one kept in reference_book_check.cpp: the same result for
// every packed book, sound or damaged, and the same listing bytes and exit
// code for every pair of packed book and book, whether the books agree,
// differ early, late or only in length, or the book cannot be read.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "packer/packed_book_check.h"
#include "packer/vbkcheck.h"
#include "tests/compress/engine_helpers.h"
#include "tests/packer/pack_helpers.h"
#include "tests/packer/reference_book_check.h"
#include "tests/support/program_run.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A book of `size` bytes in one of several shapes, chosen by `seed`.
Bytes SeededBook(std::uint32_t seed, std::size_t size) {
  switch (seed % 5) {
    case 0: return engine_test::MixedText(seed, size);
    case 1: return engine_test::RandomBytes(seed, size);
    case 2: return engine_test::LongRuns(seed, size);
    case 3: return engine_test::RunsAndTriples(seed, size);
    default: return engine_test::EnglishText(seed, size);
  }
}

// Book sizes around the block edges, and some of many blocks.
std::size_t SeededSize(std::uint32_t seed, std::mt19937& rng) {
  static constexpr std::size_t kEdges[] = {0, 1, 2, 6123, 6124, 6125, 12248, 12249};
  if (seed < std::size(kEdges)) return kEdges[seed];
  return rng() % 3 == 0 ? rng() % 6200 : 6124 + rng() % 250000;
}

bool SameResult(const packer::CheckResult& fast, const packer::CheckResult& slow,
                const std::string& what) {
  bool same = fast.sound == slow.sound && fast.fault == slow.fault &&
              fast.book_size == slow.book_size && fast.book == slow.book &&
              fast.blocks.size() == slow.blocks.size();
  for (std::size_t k = 0; same && k < fast.blocks.size(); ++k) {
    const packer::BlockSummary& f = fast.blocks[k];
    const packer::BlockSummary& s = slow.blocks[k];
    same = f.number == s.number && f.offset == s.offset && f.method == s.method &&
           f.stored_length == s.stored_length && f.book_length == s.book_length;
  }
  EXPECT_TRUE(same) << what << ": sound " << fast.sound << " / " << slow.sound << ", fault \""
                    << fast.fault << "\" / \"" << slow.fault << "\", blocks "
                    << fast.blocks.size() << " / " << slow.blocks.size() << ", book "
                    << fast.book.size() << " / " << slow.book.size();
  return same;
}

// Some damage to a packed book: flipped bytes anywhere, in the header area
// or in one payload, a cut, bytes added, a record's length changed.
void Damage(Bytes& packed, std::mt19937& rng, int kind) {
  if (packed.empty()) return;
  switch (kind % 6) {
    case 0:
      for (auto k = 1 + rng() % 3; k > 0; --k) {
        packed[rng() % packed.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
      }
      break;
    case 1: packed[rng() % std::min<std::size_t>(packed.size(), 32)] ^= 0x01; break;
    case 2: packed.resize(rng() % packed.size()); break;
    case 3: packed.insert(packed.end(), 1 + rng() % 4, static_cast<std::uint8_t>(rng())); break;
    case 4: {
      const std::size_t at = packed.size() / 2 + rng() % (packed.size() - packed.size() / 2);
      packed[at] = static_cast<std::uint8_t>(rng());
      break;
    }
    default:
      if (packed.size() > 31) packed[30] = static_cast<std::uint8_t>(packed[30] + 1 + rng() % 3);
      break;
  }
}

TEST(BookCheckReference, SoundAndDamagedPackedBooks) {
  testing_support::ScratchDir dir;
  std::mt19937 rng(20261223);
  for (std::uint32_t seed = 0; seed < 48; ++seed) {
    const Bytes book = SeededBook(seed, SeededSize(seed, rng));
    const Bytes good = packer_test::PackInProcess(dir, book);
    ASSERT_FALSE(good.empty()) << "seed " << seed;
    const std::string what = "seed " + std::to_string(seed);
    const packer::CheckResult sound = packer::CheckPackedBook(good);
    if (!SameResult(sound, reference::CheckPackedBook(good), what)) return;
    EXPECT_TRUE(sound.sound) << what << ": " << sound.fault;
    for (int round = 0; round < 24; ++round) {
      Bytes packed = good;
      Damage(packed, rng, round);
      if (!SameResult(packer::CheckPackedBook(packed), reference::CheckPackedBook(packed),
                      what + " damage " + std::to_string(round))) {
        return;
      }
    }
  }
}

TEST(BookCheckReference, ComparisonsWithTheBook) {
  std::mt19937 rng(77);
  for (int round = 0; round < 3000; ++round) {
    Bytes decoded = SeededBook(static_cast<std::uint32_t>(round), rng() % 20000);
    Bytes original = decoded;
    switch (round % 4) {
      case 0: break;
      case 1:
        if (!original.empty()) original[rng() % original.size()] ^= 0x20;
        break;
      case 2: original.resize(rng() % (original.size() + 1)); break;
      default: original.insert(original.end(), 1 + rng() % 9000, 'x'); break;
    }
    if (rng() % 2 == 0) std::swap(decoded, original);
    ASSERT_EQ(packer::CompareWithBook(decoded, original),
              reference::CompareWithBook(decoded, original))
        << "round " << round;
  }
}

// What a run of vbkcheck over `arguments` writes, and its exit code.
struct CheckRun {
  std::string listing;
  int code;
};

template <typename Check>
CheckRun Listing(Check check, const char* packed, const char* book) {
  std::FILE* out = std::tmpfile();
  CheckRun run{"", check(packed, book, out)};
  std::rewind(out);
  for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) run.listing.push_back(static_cast<char>(c));
  std::fclose(out);
  return run;
}

TEST(BookCheckReference, TheSameListingsAndExitCodes) {
  testing_support::ScratchDir dir;
  std::mt19937 rng(5);
  for (std::uint32_t seed = 0; seed < 24; ++seed) {
    // Books larger than the packed file and than one piece of the reading.
    const std::size_t size = seed < 8 ? SeededSize(seed, rng) : 70000 + rng() % 400000;
    const Bytes book = SeededBook(seed, size);
    Bytes packed = packer_test::PackInProcess(dir, book);
    ASSERT_FALSE(packed.empty());
    if (seed % 4 == 3) Damage(packed, rng, static_cast<int>(seed));
    dir.Write("P.PKD", std::string(packed.begin(), packed.end()));

    std::vector<Bytes> others = {book, book, book, {}};
    if (!book.empty()) {
      others[1][rng() % book.size()] ^= 0x01;       // a difference anywhere
      others[1][book.size() - 1] ^= 0x80;           // and one in the last byte
      others[2].resize(rng() % book.size());        // shorter
    }
    others.push_back(book);
    others.back().insert(others.back().end(), 1 + rng() % 70000, 'z');  // longer
    for (std::size_t k = 0; k <= others.size(); ++k) {
      const std::string what = "seed " + std::to_string(seed) + " book " + std::to_string(k);
      std::string name = dir.File("MISSING.VBK");
      if (k < others.size()) {
        name = dir.File("B.VBK");
        dir.Write("B.VBK", std::string(others[k].begin(), others[k].end()));
      }
      const std::string packed_name = dir.File("P.PKD");
      for (const char* book_name : {name.c_str(), static_cast<const char*>(nullptr)}) {
        const CheckRun fast = Listing(packer::CheckPackedFile, packed_name.c_str(), book_name);
        const CheckRun slow = Listing(reference::CheckPackedFile, packed_name.c_str(), book_name);
        ASSERT_EQ(fast.code, slow.code) << what;
        ASSERT_EQ(fast.listing, slow.listing) << what;
      }
    }
  }
  // A packed book that is missing, or a folder.
  for (const std::string& name : {dir.File("NONE.PKD"), dir.path()}) {
    const CheckRun fast = Listing(packer::CheckPackedFile, name.c_str(), nullptr);
    const CheckRun slow = Listing(reference::CheckPackedFile, name.c_str(), nullptr);
    EXPECT_EQ(fast.code, slow.code) << name;
    EXPECT_EQ(fast.listing, slow.listing) << name;
  }
}

}  // namespace
