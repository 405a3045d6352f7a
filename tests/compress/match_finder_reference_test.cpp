// match_finder_reference_test.cpp - the engine's match pass against the
// straightforward one in reference_match_finder.cpp: the same token stream,
// counts, pass state and payload on seeded and adversarial blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "compress/engine.h"
#include "compress/work_area.h"
#include "tests/compress/engine_helpers.h"
#include "tests/compress/reference_match_finder.h"

namespace {

using namespace engine_test;
namespace wa = compress::work_area;

struct PassResult {
  bool ok = false;
  std::uint16_t consumed = 0;
  Bytes tokens;
  Bytes area;
};

template <typename Pass>
PassResult RunPass(Pass pass, std::span<const std::uint8_t> block, std::uint16_t capacity,
                   bool final) {
  PassResult r;
  r.area = FreshWorkArea();
  compress::ResetCoder(r.area);
  Bytes out(kTokenAreaSize, 0);
  auto in_count = static_cast<std::uint16_t>(block.size());
  std::uint16_t out_count = capacity;
  r.ok = pass(block, in_count, out, out_count, r.area, final);
  r.consumed = in_count;
  r.tokens.assign(out.begin(), out.begin() + out_count);
  return r;
}

// The parts of the work area that outlive the pass: the counts and their
// total, the window (which the Huffman pass's own state lies over), and the
// pass state with what it suspended on. Only the chains may differ.
Bytes PassState(const Bytes& area) {
  Bytes state(area.begin() + wa::kSymbolCounts, area.begin() + wa::kChainNext);
  for (std::size_t i = wa::kFillPosition; i < wa::kMatchAreaEnd; ++i) state.push_back(area[i]);
  return state;
}

using MatchPassFunction = bool (*)(std::span<const std::uint8_t>, std::uint16_t&,
                                  std::span<std::uint8_t>, std::uint16_t&,
                                  std::span<std::uint8_t>, bool);

// Compares both passes on one block; gives false (after reporting) on the
// first difference, so that a table of cases stops at its first fault.
bool SameAsReference(std::span<const std::uint8_t> block, const std::string& what,
                     std::uint16_t capacity = kTokenAreaSize, bool final = true,
                     MatchPassFunction engine_pass = compress::MatchPass) {
  PassResult fast = RunPass(engine_pass, block, capacity, final);
  PassResult slow = RunPass(reference::ReferenceMatchPass, block, capacity, final);
  const bool same = fast.ok == slow.ok && fast.consumed == slow.consumed &&
                    fast.tokens == slow.tokens && PassState(fast.area) == PassState(slow.area);
  EXPECT_TRUE(same) << what << ": length " << block.size() << ", capacity " << capacity
                    << (final ? "" : ", not final");
  if (!same) {
    EXPECT_EQ(fast.ok, slow.ok);
    EXPECT_EQ(fast.consumed, slow.consumed);
    EXPECT_EQ(ToHex(fast.tokens), ToHex(slow.tokens));
    EXPECT_EQ(ToHex(PassState(fast.area)), ToHex(PassState(slow.area)));
    return false;
  }
  if (fast.ok) {
    const Outcome fast_payload = CodeTokens(fast.tokens, fast.area);
    const Outcome slow_payload = CodeTokens(slow.tokens, slow.area);
    EXPECT_EQ(fast_payload.ok, slow_payload.ok) << what;
    EXPECT_EQ(fast_payload.bytes, slow_payload.bytes) << what;
    return fast_payload.ok == slow_payload.ok && fast_payload.bytes == slow_payload.bytes;
  }
  return true;
}

struct Shape {
  const char* name;
  Bytes (*make)(std::uint32_t seed, std::size_t size);
};

const Shape kShapes[] = {
    {"english", [](std::uint32_t s, std::size_t n) { return EnglishText(s, n); }},
    {"source", [](std::uint32_t s, std::size_t n) { return SourceCode(s, n); }},
    {"random", [](std::uint32_t s, std::size_t n) { return RandomBytes(s, n); }},
    {"long runs", [](std::uint32_t s, std::size_t n) { return LongRuns(s, n); }},
    {"short period", ShortPeriod},
    {"two letters", [](std::uint32_t s, std::size_t n) { return RandomOver(s, "ab", n); }},
    {"three letters", [](std::uint32_t s, std::size_t n) { return RandomOver(s, "ab ", n); }},
    {"four letters", [](std::uint32_t s, std::size_t n) { return RandomOver(s, "ab\x90 ", n); }},
    {"colliding triples", [](std::uint32_t s, std::size_t n) { return CollidingTriples(s, n, 64); }},
    {"many colliding triples",
     [](std::uint32_t s, std::size_t n) { return CollidingTriples(s, n, 4096); }},
    {"fibonacci", [](std::uint32_t, std::size_t n) { return FibonacciWord(n); }},
    {"runs and triples", RunsAndTriples},
    // More than 256 triples with long chains of a few of them.
    {"two letters sprinkled",
     [](std::uint32_t s, std::size_t n) { return Sprinkled(s, "ab", 20, n); }},
    {"four letters sprinkled",
     [](std::uint32_t s, std::size_t n) { return Sprinkled(s, "abcd", 7, n); }},
    // Many triples, most of them split by the byte after them: the links of
    // 4 bytes come first, and their walks look for rare triples ahead.
    {"four letters sprinkled, every tenth",
     [](std::uint32_t s, std::size_t n) { return Sprinkled(s, "abcd", 10, n); }},
    // Every string of 6 holds a byte put in at random: the links of 6
    // come first, as a rule, and their walks look for rare triples ahead.
    {"two letters sprinkled, every sixth",
     [](std::uint32_t s, std::size_t n) { return Sprinkled(s, "ab", 6, n); }},
    // The same, with a string of 8 bytes across the window's turn (the
    // block's first 60 bytes end the window) that comes back near the
    // block's end, and a newer one that shares only its first 5: the
    // string at the turn must stay on the links of 6.
    {"two letters sprinkled, a string across the turn",
     [](std::uint32_t s, std::size_t n) {
       Bytes block = Sprinkled(s, "ab", 6, n);
       const Bytes string = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
       const std::size_t places[] = {57, 3000, 5000};
       if (n < places[2] + string.size()) return block;
       // A byte of its own before each, so that no match runs into one
       // and each is searched for where it starts.
       std::uint8_t before = 0x0A;
       for (std::size_t at : places) {
         block[at - 1] = before++;
         std::copy(string.begin(), string.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
       }
       block[places[1] + 5] = 0x7F;
       return block;
     }},
    // Random bytes at random places among three letters: more than 2400
    // different triples, whose walks call for the links at the rate of
    // blocks of many triples and look for rare triples sooner, and whose
    // links of 6 come first, without the strings of once-found triples.
    {"three letters scattered",
     [](std::uint32_t s, std::size_t n) { return Scattered(s, "abc", 5, n); }},
    // Random bytes at random places among two letters, one in eight: 1500
    // to 1700 different triples, whose links of 6, and of 8 after them, come
    // from the bytes without the strings of once-found triples.
    {"two letters scattered",
     [](std::uint32_t s, std::size_t n) { return Scattered(s, "ab", 8, n); }},
    {"noise then two letters",
     [](std::uint32_t s, std::size_t n) { return NoiseThenLetters(s, 1000, "ab", kBlockSize, n); }},
    {"short noise then two letters",
     [](std::uint32_t s, std::size_t n) { return NoiseThenLetters(s, 300, "ab", kBlockSize, n); }},
    {"noise then two letters, short turns",
     [](std::uint32_t s, std::size_t n) { return NoiseThenLetters(s, 20, "ab", 90, n); }},
    {"periodic runs", [](std::uint32_t s, std::size_t n) { return PeriodicRuns(s, n); }},
    // Runs whose ends recur, so that a rare triple ahead leads to longer
    // matches, or is not rare at all.
    {"periodic runs, few ends", [](std::uint32_t s, std::size_t n) { return PeriodicRuns(s, n, "xyz"); }},
    {"periodic runs, many ends",
     [](std::uint32_t s, std::size_t n) { return PeriodicRuns(s, n, "0123456789ABCDEFGHIJKLMNOPQRSTUV"); }},
    // Over 128 triples that recur (noise, twice), so that the links of 6
    // come straight from the bytes, then runs whose walks call for the
    // links of 8 and the classes of the links of 6 after all.
    {"noise twice, then periodic runs",
     [](std::uint32_t s, std::size_t n) {
       const Bytes noise = RandomBytes(s, 300);
       Bytes block = noise;
       block.insert(block.end(), noise.begin(), noise.end());
       const Bytes runs = PeriodicRuns(s, n > block.size() ? n - block.size() : 0, "xyz");
       block.insert(block.end(), runs.begin(), runs.end());
       block.resize(n);
       return block;
     }},
    {"spaces", [](std::uint32_t, std::size_t n) { return Bytes(n, ' '); }},
    {"zeros", [](std::uint32_t, std::size_t n) { return Bytes(n, 0); }},
};

TEST(MatchFinderReference, EveryShortLengthOfEveryShape) {
  for (const Shape& shape : kShapes) {
    for (std::size_t length = 0; length <= 130; ++length) {
      for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        const Bytes block = shape.make(seed * 1000 + static_cast<std::uint32_t>(length), length);
        if (!SameAsReference(block, shape.name)) return;
      }
    }
  }
}

TEST(MatchFinderReference, SeededFullBlocksAndTails) {
  // Full blocks, the tails that end books, and lengths around the window's
  // turns (60 ahead, 120 for the copy of its start).
  const std::size_t lengths[] = {6124, 6123, 6000, 4097, 1000, 181, 180, 179, 121, 120, 119, 61};
  for (const Shape& shape : kShapes) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      for (std::size_t length : lengths) {
        const Bytes block = shape.make(seed, length);
        if (!SameAsReference(block, shape.name)) return;
      }
    }
  }
}

TEST(MatchFinderReference, SortedLinksAsWell) {
  // The sorts that the tables fall back on, for blocks whose strings crowd
  // them, taken for every block.
  const std::size_t lengths[] = {6124, 4097, 181, 179, 119, 61, 7};
  for (const Shape& shape : kShapes) {
    for (std::uint32_t seed = 1; seed <= 2; ++seed) {
      for (std::size_t length : lengths) {
        const Bytes block = shape.make(seed, length);
        if (!SameAsReference(block, std::string(shape.name) + ", sorted links", kTokenAreaSize,
                             true, compress::MatchPassWithSortedLinks)) {
          return;
        }
      }
    }
  }
}

TEST(MatchFinderReference, StopsEarlyAtTheSamePlace) {
  // Too little output room, input that is not final, and blocks longer than
  // the packer ever gives, where the hash chains are walked as they stand.
  for (const Shape& shape : kShapes) {
    const Bytes block = shape.make(7, 6124);
    for (std::uint16_t capacity : {std::uint16_t{0}, std::uint16_t{7}, std::uint16_t{100},
                                   std::uint16_t{2000}}) {
      if (!SameAsReference(block, shape.name, capacity)) return;
    }
    for (std::size_t length : {0u, 59u, 60u, 61u, 3000u}) {
      if (!SameAsReference(std::span(block).first(length), shape.name, kTokenAreaSize, false)) {
        return;
      }
    }
    for (std::size_t length : {8127u, 8128u, 9000u, 16000u}) {
      const Bytes long_block = shape.make(9, length);
      if (!SameAsReference(long_block, shape.name)) return;
    }
  }
}

TEST(MatchFinderReference, WholeBooks) {
  // Books of the largest size, block by block as the packer cuts them.
  constexpr std::size_t kBookSize = 1'567'743;
  for (const char* name : {"english", "source", "four letters", "colliding triples",
                           "two letters sprinkled", "short noise then two letters", "periodic runs"}) {
    const Shape* shape = nullptr;
    for (const Shape& s : kShapes) {
      if (std::string(s.name) == name) shape = &s;
    }
    ASSERT_NE(shape, nullptr);
    const Bytes book = shape->make(2024, kBookSize);
    for (std::size_t at = 0; at < book.size(); at += kBlockSize) {
      const std::size_t n = std::min<std::size_t>(kBlockSize, book.size() - at);
      if (!SameAsReference(std::span(book).subspan(at, n), name)) return;
    }
  }
}

}  // namespace
