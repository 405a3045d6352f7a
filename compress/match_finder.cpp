// match_finder.cpp - the first LZ-Huffman pass: a block into the token stream.
//
// Method
//
// The block runs through a circular window of 8247 positions. The 60 bytes
// from the current position on are the lookahead; the 8187 positions before
// it are the history that a match may reach into. At the start of a block
// the window is all spaces up to position 8186 and the block is loaded from
// position 8187 on, so the 60 positions 8127 to 8186 are a history of spaces
// in front of the block. Positions 8187 and up that no input has reached yet
// hold zero bytes. `WindowCopy`, the 60 bytes right after the window, mirrors
// positions 0 to 59, so that a read of up to 60 bytes from any position can
// run straight past the end of the window.
//
// Every history position is kept in a hash chain of its three bytes
// (`TripleHash`); a chain runs from its oldest position (`ChainHead`) to its
// newest (`ChainTail`). A position leaves its chain just before the byte
// 60 positions ahead of the current one overwrites it; since positions leave
// oldest first, a position that leaves is always its chain's head.
//
// A block that fits in the window beside its history (every block the
// packer writes) takes a shorter way to the same choices. Nothing leaves a
// chain then, and no byte that a search reads changes after the search, so
// the whole block is placed in the window at once and the history is linked
// by equal triples instead of by hash: `LinkEqualTriples` sorts the
// positions on their three bytes and links each to the newest earlier
// position with the same three. The search walks those links newest first
// and stops at the first match of 60 bytes, which is the choice the whole
// hash chain gives, without the positions of other triples that share the
// hash. A block whose triples recur so often that the walks grow long gets
// links by equal 6, then 8, 10, 12, 16, 24 and 48 bytes, and 4 and 5, as
// well (`LongLinks`), however many different triples it has: when cur's
// first 6 bytes occurred before, every candidate that can win is on the
// links of 6, and when its first 5 did but its first 6 did not, the newest
// on the links of 5 wins.
//
// Three more things keep the walks short without changing a choice. A
// triple with no earlier occurrence is a literal at once. A candidate is
// compared only when it equals cur on the eight bytes that end one past the
// best length so far (it cannot be longer otherwise). And a walk that runs
// long in a block of long walks looks ahead: a string longer than the best
// so far has the same triple as cur at every offset up to best - 2, so when
// one of those triples has few earlier occurrences, the candidates found
// through them, newest first, are all that can still win (`RarestTriple`).
//
// At each position `LongestMatch` looks for the longest earlier string, 3 to
// 60 bytes, equal to the text here:
//
// - Three equal bytes c with a c just before them are a run: the match is at
//   distance 1 and reaches as far as the run does. Three equal bytes followed
//   by a fourth but with no c before them are coded as a literal, so that
//   the next position finds the run. Runs thus stay off the chain walk, where
//   all their positions would share one chain.
// - Otherwise every earlier position with the same three bytes is a
//   candidate, with no cut-off. Among equal lengths the newest (nearest)
//   position wins.
//
// A match of 3 or more is taken at once (greedy); shorter ones, and every
// match that the lookahead at the end of the block cuts below 3, become
// literals. Match lengths are found over the window's bytes and cut to the
// lookahead afterwards, so the bytes past the end of the block (zero bytes
// or spaces of the fresh window) can tip the choice; this is part of the
// format, as every step here is: one block gives exactly one token stream.
//
// Token stream (see docs/packed-book-format.md, "Token stream"):
//   b            literal b (b not 90h)
//   90 90        literal 90h
//   90 L Dlo Dhi a match of L bytes (3 to 60) at distance D + 1
//   90 00        end of block
//
// Each coding symbol is counted as it is written; when the running total
// reaches 32768 every count is halved, rounding up.
//
// A call codes one whole block. When it stops early (output room below 7
// bytes before a token, or input used up with Final false) it gives false
// and records why in the pass state, and that result is final: a later call
// with the same work area gives false at once until `ResetCoder`.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "compress/engine.h"
#include "compress/format.h"
#include "compress/work_area.h"
#include "platform/little_endian.h"

namespace compress {
namespace {

using namespace work_area;

using format::kEndCode;
using format::kLongestMatch;
using format::kRepeatMarker;
using format::kShortestMatch;
using format::kSpace;
// The block is loaded right after the history a match can reach, and the
// preset spaces are the last 60 positions of that history.
inline constexpr unsigned kBlockStart = format::kFarthestMatch;  // 8187
inline constexpr unsigned kPresetStart = kBlockStart - format::kPresetSpaces;  // 8127
inline constexpr std::uint16_t kHalveAt = 32768;
inline constexpr std::int16_t kNone = -1;
// Blocks up to this length never wrap the window onto the preset spaces.
inline constexpr std::size_t kLinkedBlockLimit = kPresetStart;

// Pass states of a stopped match pass.
inline constexpr std::uint16_t kWaitOutput = 1;
inline constexpr std::uint16_t kWaitInputAfterLiteral = 2;
inline constexpr std::uint16_t kWaitInputInMatch = 3;
inline constexpr std::uint16_t kWaitFirstLoad = 4;

static_assert(kWindowSize == format::kFarthestMatch + kLookaheadSize);
static_assert(kWindowCopy == kWindow + kWindowSize, "the copy follows the window directly");

inline unsigned Wrap(unsigned p) { return p >= kWindowSize ? p - kWindowSize : p; }

// The n-th appended position of a linked block, from the first preset
// space on, and back.
inline unsigned AppendedPosition(unsigned n) { return Wrap(kPresetStart + n); }
inline unsigned AppendedIndex(unsigned p) {
  return p >= kPresetStart ? p - kPresetStart : p + (kWindowSize - kPresetStart);
}

// Calls visit(n, p) for each appended index n below `inside`, with its
// position p, in two runs that need no wrap: from the first preset space to
// the window's end, then from the window's start. Stops, and gives false,
// at the first visit that gives false.
template <typename Visit>
inline bool ForEachAppended(unsigned inside, Visit visit) {
  const unsigned wrap_at = std::min(inside, kWindowSize - kPresetStart);
  for (unsigned n = 0; n < wrap_at; ++n) {
    if (!visit(n, kPresetStart + n)) return false;
  }
  // Nearly every position is in the second run; its loops (the marks,
  // lists, classes and pairs of the longer links) are short bodies, which
  // eight at a time take fewer instructions per position.
#pragma GCC unroll 8
  for (unsigned n = wrap_at; n < inside; ++n) {
    if (!visit(n, n - wrap_at)) return false;
  }
  return true;
}

// Links by equal 4, 5, 6, 8, 10, 12, 16, 24 and 48 bytes, for the blocks
// whose triple links run long (text over few letters, where many triples
// recur but long matches are rare). The string of a level at n is a pair
// of shorter ones, at n and n + kOffset: 4, 5 and 6 bytes are pairs of
// triples, 8 bytes 6 and a triple, 10 and 12 bytes pairs of 6, 16 and 24
// pairs of 12, 48 a pair of 24. The links of 6 bytes come first, when the
// walks on the triple links have lately cost more than kLongLinkBudget per
// position (beyond kLongLinkSlack), two candidates compared in full or eight
// that fail the check at the byte after the best length, or when LongWalks
// finds them long; those of 8 come with them when their pairs can be
// numbered, or else straight from the bytes when the two bytes after the
// strings of 6 split them well (TwoBytesSplitSix), without the strings of
// once-found triples when those of 6 left them out: no level is made from
// them, so they need no classes. Each later level comes when the walks on
// the level below cost more than kUpperLinkBudget, and those of 4 and 5
// bytes when the walks on the triples go on at that rate. When the triples
// are too many to pair by number on the stack, the links of 6 come from
// their pairs numbered in the room of the levels above
// (LinkSixUnclassified), and when they are too many for that too, or too
// many to classify first (kSixFirstTriples), straight from the bytes
// (LinkByBytes); their classes then come only when a longer level is made
// from them. A block of many triples, but not too many (FourFirstMayPay),
// that the byte after them splits well (FourthByteSplits) takes links of 4
// bytes straight from the bytes instead, and the step above when the walks
// on those call for more.
// A search on the links of L bytes that lead nowhere at a longer level, of
// L' bytes, stops at the first candidate of L' - 1, so the levels
// keep the walks short whatever the lengths of the matches. Lives on the
// stack of the match pass (about 230 KB).
struct LongLinks {
  static constexpr unsigned kMostPositions = format::kPresetSpaces + kLinkedBlockLimit;
  static constexpr unsigned kLevels = 9;
  static constexpr unsigned kLevelLength[kLevels] = {4, 5, 6, 8, 10, 12, 16, 24, 48};
  // The levels of the two parts of each (0 for the triples, l + 1 for
  // level l) and the offset of the second part.
  static constexpr unsigned kFirst[kLevels] = {0, 0, 0, 3, 3, 3, 6, 6, 8};
  static constexpr unsigned kSecond[kLevels] = {0, 0, 0, 0, 3, 3, 6, 6, 8};
  static constexpr unsigned kOffset[kLevels] = {1, 2, 3, 5, 4, 6, 4, 12, 24};
  // Where the classes of the triples and of each level are kept: the
  // levels that no other is made from share one table.
  static constexpr unsigned kClassTables = 5;
  static constexpr unsigned kClassTable[kLevels + 1] = {0, 4, 4, 1, 4, 4, 2, 4, 3, 4};
  // The levels made of triples alone: 6 bytes, then 4 and 5.
  static constexpr unsigned kFromTriples = 3;
  // Below this many triples, the levels of 4 and 5 bytes are left empty.
  static constexpr unsigned kFewTriples = 32;
  // Class numbers stay below this; kUnique is the class of a triple that
  // occurs only once in the block, and of every string that holds one: it
  // equals no other.
  static constexpr unsigned kMostClasses = 16384;
  static constexpr std::uint16_t kUnique = 0xFFFF;
  using Classes = std::array<std::uint16_t, kMostPositions>;
  unsigned count = 0;  // appended positions
  unsigned built = 0;  // levels built
  unsigned triples = 0;  // different triples
  bool sorted_only = false;  // every level by PairBySort
  bool triples_classified = false;  // classes and counts of earlier triples set
  bool six_unclassified = false;  // the links of 6 are built, their classes not
  // The cost of the walks on the triple links and on each level, in
  // quarters of a candidate compared in full (kComparedCost).
  std::array<std::size_t, kLevels + 1> walked{};
  std::size_t screened_cost = 1;  // of a candidate that fails the screen
  // The walks on the top level since the last mark, and those on the
  // triples after the links of 6 are built, for which the levels of 4 and 5
  // bytes wait.
  struct Meter {
    unsigned from = 0;  // appended index
    std::size_t walked = 0;
    // True when the walks since the mark exceed `rate` per position (beyond
    // kLongLinkSlack); a mark of kLongLinkSpan positions without moves on.
    bool Over(std::size_t walked_now, unsigned index, std::size_t rate);
  };
  Meter top_meter;
  Meter short_meter;
  // The walks so far (those on the triples until the links of 6 are
  // built), and the mark of the last kWalkSpan of them: walks that each take
  // many candidates call for those links, however many positions they leave
  // between them.
  unsigned walks = 0;
  unsigned walks_marked = 0;
  std::size_t walked_marked = 0;
  // The walks on the triples from kGrowthFrom on, looked at every
  // kWalkCheck of them: how many looks, the sum of the indices looked at,
  // and the cost before the first look.
  unsigned growth_looks = 0;
  std::size_t growth_indices = 0;
  std::size_t walked_before_growth = 0;
  bool short_pending = false;
  bool split_looked = false;  // LongWalks looked at FourthByteSplits
  bool fourth_splits = false;  // and found that it does, at the index it gave true for
  // Per level, and the triples below them: the indices whose string lies
  // inside the appended triples, a class number per index (equal numbers
  // for equal strings, kUnique aside) and the class numbers in use, all
  // below class_count.
  std::array<unsigned, kLevels + 1> valid{};
  std::array<Classes, kClassTables> classes;
  std::array<unsigned, kLevels + 1> class_count{};
  // Per level, by position: the newest earlier position with equal bytes,
  // one level after another in one store. The room of the levels not yet
  // built holds the table of LinkLevelByBytes as it builds a lower one.
  using LevelNext = std::span<std::int16_t, kWindowSize>;
  std::array<std::int16_t, kLevels * kWindowSize> link_store;
  [[nodiscard]] LevelNext Next(unsigned level) {
    return LevelNext(link_store.data() + level * kWindowSize, kWindowSize);
  }
  [[nodiscard]] const std::int16_t* NextOf(unsigned level) const {
    return link_store.data() + level * kWindowSize;
  }
  // The room of level `from` and the ones above it.
  [[nodiscard]] std::span<std::int16_t> RoomFrom(unsigned from) {
    return std::span<std::int16_t>(link_store).subspan(from * kWindowSize);
  }
  // Per position, with the classes of the triples: how many earlier
  // positions have the same triple (the length of its triple links), up to
  // 255.
  std::array<std::uint8_t, kWindowSize> earlier;
  // Per position, once MarkOnceFound or MarkOnceFromClasses has set it
  // (then `once_marked`): 1 when its triple is found only once in the
  // block. Past the window's end come the first positions again, for the
  // strings that run across it.
  static constexpr unsigned kOnceCopies = 8;
  std::array<std::uint8_t, kWindowSize + kOnceCopies> once;
  bool once_marked = false;
  // Looks for rare triples that found none, and that found one.
  unsigned rare_missed = 0;
  unsigned rare_found = 0;

  [[nodiscard]] Classes& ClassesOf(unsigned level) { return classes[kClassTable[level]]; }
};
// The walks are counted in quarters of a candidate compared in full; a
// candidate that fails the screen, as most do, counts a quarter in blocks of
// many triples and half of one in blocks of few, whose walks the longer
// links shorten most.
inline constexpr std::size_t kComparedCost = 4;
inline constexpr std::size_t kScreenedCost = 1;
inline constexpr std::size_t kScreenedCostOverFewTriples = 2;
inline constexpr unsigned kManyTriples = 256;
inline constexpr std::size_t kLongLinkBudget = 2 * kComparedCost;
inline constexpr std::size_t kUpperLinkBudget = 1 * kComparedCost;
inline constexpr std::size_t kLongLinkSlack = 512 * kComparedCost;
inline constexpr unsigned kLongLinkSpan = 512;
// The cost per walk beyond which kWalkSpan walks on the triples call for
// the links of 6: two dozen candidates compared in full, four times as many
// as over ordinary text, or about a hundred that fail the screen.
inline constexpr std::size_t kLongWalk = 24 * kComparedCost;
inline constexpr unsigned kWalkSpan = 32;
// The looks of FourthByteSplits: indices, and earlier occurrences of each.
inline constexpr unsigned kSplitSamples = 64;
inline constexpr unsigned kSplitSteps = 4;
inline constexpr std::size_t kSplitWalk = 24;
// Blocks of more triples than kFourFirstTriples, and no more than
// kFourFirstMostTriples, may take the links of 4 bytes first. Over more, as
// three letters with a random byte at each place one time in four or five
// have (2400 to 3200 in a block), so many strings hold a triple found only
// once that the links of 6 without them cost less than the links of 4, and
// shorten the walks more; two letters with a random byte at every fifth
// place (about 2150) still gain from the links of 4.
inline constexpr unsigned kFourFirstTriples = 128;
inline constexpr unsigned kFourFirstMostTriples = 2400;
// Blocks of more triples than this take the links of 6 straight from the
// bytes: they are too many to pair by number, as a rule, and their classes
// would wait on the links at random.
inline constexpr unsigned kSixFirstTriples = 1024;
// Blocks of more different triples than this build their links of 6 from
// the bytes without the strings that hold a triple found only once. Over
// fewer, too few strings hold one for the marks to pay, as over two letters
// with a random byte at every twelfth place or at each place one time in
// ten (about 1200 and 1350 triples); three letters with a random byte at
// every tenth place have about 1650, two letters with one at each place one
// time in eight about 1600.
inline constexpr unsigned kOnceSkipTriples = 1450;
// GrowLongLinks looks at the walks every kWalkCheck of them.
inline constexpr unsigned kWalkCheck = 8;
// Over text of few letters every triple recurs about evenly, so that a
// walk costs about as much as a fixed share of the positions before it;
// over ordinary text that share stays smaller. Once kGrowthWalks walks from
// the index kGrowthFrom on have cost more than one candidate compared in
// full per kGrowthShare positions before each, the links of 6 are built.
inline constexpr unsigned kGrowthFrom = 300;
inline constexpr unsigned kGrowthWalks = 64;
inline constexpr std::size_t kGrowthShare = 144;
// The walks on the triples since the block began call for them too, once
// they cost more than ten candidates compared in full per walk, or five
// quarters of one per position, beyond some slack: over few letters the
// walks grow with every position, and these see it sooner.
inline constexpr std::size_t kBlockWalk = 10 * kComparedCost;
inline constexpr std::size_t kBlockWalkSlack = 128 * kComparedCost;
inline constexpr std::size_t kBlockPositionRate = 5;
inline constexpr std::size_t kBlockPositionSlack = 64 * kComparedCost;
// Over more different triples than this, as text of few letters with
// random bytes strewn in has (1000 to 4000 in a block, and source code 600
// to 2200; English has under 1000), the walks grow with the positions too,
// but over shorter chains, and reach the rates above only late in the
// block, if at all: half a candidate compared in full per position calls
// for the links there.
inline constexpr unsigned kManyTriplesForRate = 1000;
inline constexpr std::size_t kManyTriplesPositionRate = 2;
// From this index on, walks that cost more than kSplitLookRate per position
// look once whether the byte after the triples splits them well.
inline constexpr unsigned kSplitLookFrom = 256;
inline constexpr std::size_t kSplitLookRate = 2;
// Candidates a walk takes before it looks for a rare triple in the text
// ahead, the most earlier occurrences that make a triple rare, and the most
// links that a look follows to count them.
inline constexpr unsigned kWalkBeforeRare = 16;
// Over more different triples than this, as random text over two or three
// letters with a random byte at each place one time in four or five has
// (2500 to 3200 in a block), each triple has fewer earlier occurrences, and
// the looks pay sooner; over fewer, as two letters with a random byte at
// every sixth place have (about 1900), sooner looks cost more than they
// save.
inline constexpr unsigned kManyTriplesForEarlyRare = 2400;
inline constexpr unsigned kWalkBeforeRareOverMany = 12;
inline constexpr unsigned kRareTriple = 8;
inline constexpr unsigned kRareSteps = 4 * kRareTriple;
// A block stops looking once its looks have missed more often than this
// many times, and as many more per look that found one.
inline constexpr unsigned kRareMisses = 32;
inline constexpr unsigned kRareMissesPerFind = 4;
// Blocks from this many appended positions on (120 bytes and the preset
// spaces) fill the window's first 60 positions, which its copy mirrors, so
// that a string reads alike through the copy and around the window.
inline constexpr unsigned kSteadyCount = format::kPresetSpaces + 2 * kLookaheadSize;

bool LongLinks::Meter::Over(std::size_t walked_now, unsigned index, std::size_t rate) {
  if (walked_now - walked > rate * (index - from) + kLongLinkSlack) return true;
  if (index - from >= kLongLinkSpan) *this = {index, walked_now};
  return false;
}

struct Pass {
  std::uint8_t* a;

  // Any position from 0 to 8306: past 8246 the read lands in WindowCopy.
  [[nodiscard]] std::uint8_t Byte(unsigned p) const { return a[kWindow + p]; }

  Table16<std::int16_t, kChainNext> next{a};
  Table16<std::int16_t, kChainHead> head{a};
  Table16<std::int16_t, kChainTail> tail{a};
  Table16<std::uint16_t, kSymbolCounts> counts{a};

  [[nodiscard]] unsigned TripleHash(unsigned p) const {
    return (unsigned{Byte(p)} << 4) ^ (unsigned{Byte(p + 1)} << 2) ^ Byte(p + 2);
  }

  void ChainAppend(unsigned p) {
    const unsigned h = TripleHash(p);
    next.Set(p, kNone);
    const std::int16_t newest = tail[h];
    if (newest == kNone) {
      head.Set(h, static_cast<std::int16_t>(p));
    } else {
      next.Set(static_cast<std::size_t>(newest), static_cast<std::int16_t>(p));
    }
    tail.Set(h, static_cast<std::int16_t>(p));
  }

  // Takes p out of its chain if it heads it; positions never appended (the
  // spaces of the fresh window) are passed over.
  void ChainDrop(unsigned p) {
    const unsigned h = TripleHash(p);
    if (head[h] != static_cast<std::int16_t>(p)) return;
    const std::int16_t after = next[p];
    head.Set(h, after);
    if (after == kNone) tail.Set(h, kNone);
  }

  void PutByte(unsigned p, std::uint8_t b) {
    a[kWindow + p] = b;
    if (p < kLookaheadSize) a[kWindowCopy + p] = b;
  }

  // Gives p back the byte of a fresh window.
  void Unload(unsigned p) {
    a[kWindow + p] = p >= kBlockStart ? 0 : kSpace;
    if (p < kLookaheadSize) a[kWindowCopy + p] = 0;
  }

  // Halves every count, rounding up: gives the new total.
  [[nodiscard, gnu::noinline, gnu::cold]] std::uint16_t HalveCounts() {
    std::uint16_t total = 0;
    for (unsigned s = 0; s < kSymbolCount; ++s) {
      const auto halved = static_cast<std::uint16_t>((counts[s] + 1) / 2);
      counts.Set(s, halved);
      total = static_cast<std::uint16_t>(total + halved);
    }
    return total;
  }

  // Counts a symbol. The pass keeps the total of the counts in `total`, a
  // local of its own, and stores it as it ends.
  void Count(unsigned symbol, std::uint16_t& total) {
    counts.Set(symbol, static_cast<std::uint16_t>(counts[symbol] + 1));
    total = static_cast<std::uint16_t>(total + 1);
    if (total == kHalveAt) total = HalveCounts();
  }

  // Three equal bytes at cur: true when they decide the choice (a run that
  // goes on from the byte before, or one that the next position will find),
  // with its length in `len`.
  bool RunChoice(unsigned cur, unsigned& match_pos, unsigned& len) const {
    // The first four bytes as one number: one test for three equal ones,
    // as often false as true over text of few letters.
    const std::uint32_t first = platform::LoadLe32({a + kWindow + cur, 4});
    if (((first ^ (first >> 8)) & 0xFFFF) != 0) return false;
    const auto b0 = static_cast<std::uint8_t>(first);
    const unsigned before = cur == 0 ? kWindowSize - 1 : cur - 1;
    if (Byte(before) == b0) {
      len = kShortestMatch;
      while (len < kLongestMatch && Byte(cur + len) == b0) ++len;
      match_pos = before;
      return true;
    }
    if ((first >> 24) != b0) return false;
    len = 1;
    return true;
  }

  // How far the text at q equals the text at cur, from 3 up to 60 bytes;
  // both share their first three bytes.
  [[nodiscard]] unsigned MatchLength(unsigned q, unsigned cur) const {
    const std::uint8_t* x = a + kWindow + q;
    const std::uint8_t* y = a + kWindow + cur;
    unsigned len = kShortestMatch;
    while (len + 8 <= kLongestMatch) {
      std::uint64_t u;
      std::uint64_t v;
      std::memcpy(&u, x + len, 8);
      std::memcpy(&v, y + len, 8);
      if (u != v) {
        if constexpr (std::endian::native == std::endian::little) {
          return len + static_cast<unsigned>(std::countr_zero(u ^ v)) / 8;
        } else {
          break;
        }
      }
      len += 8;
    }
    while (len < kLongestMatch && x[len] == y[len]) ++len;
    return len;
  }

  // The choice over the equal-triple links of LinkEqualTriples, or over the
  // longest links built that lead anywhere from cur: when an earlier string
  // shares cur's first 4 (5, 6, 12) bytes, the longest match is at least
  // that long, and every candidate that long is on those links, newest
  // first; when none shares the next level's length, the first candidate one
  // short of it wins.
  unsigned LongestLinkedMatch(unsigned cur, unsigned& match_pos, LongLinks& longer) const {
    unsigned len = 1;
    if (RunChoice(cur, match_pos, len)) return len;
    const unsigned index = AppendedIndex(cur);
    // No match is as long as a level whose links lead nowhere from cur: the
    // walk stops at the first candidate one short of the shortest such.
    unsigned cap = kLongestMatch;
    unsigned level = longer.built;
    for (; level > 0; --level) {
      if (index >= longer.valid[level]) continue;
      if (longer.NextOf(level - 1)[cur] != kNone) break;
      cap = LongLinks::kLevelLength[level - 1] - 1;
    }
    const std::int16_t* links = level == 0 ? nullptr : longer.NextOf(level - 1);
    // A walk that runs long in a block of long walks, one that has built
    // longer links, looks for a rare triple in the text ahead (`built` is
    // tested first: it is 0 over ordinary text).
    const bool rare_ahead = longer.built > 0 && longer.count >= kSteadyCount &&
                            longer.rare_missed <= kRareMisses + kRareMissesPerFind * longer.rare_found;
    std::size_t& walked = longer.walked[level];
    if (links == nullptr) {
      const TripleLinks triples{next};
      return rare_ahead ? Walk<true>(cur, index, triples, cap, walked, longer, match_pos)
                        : Walk<false>(cur, index, triples, cap, walked, longer, match_pos);
    }
    const LevelLinks level_links{links};
    return rare_ahead ? Walk<true>(cur, index, level_links, cap, walked, longer, match_pos)
                      : Walk<false>(cur, index, level_links, cap, walked, longer, match_pos);
  }

  // The links a walk follows: those of the triples in the work area, or
  // those of a level.
  struct TripleLinks {
    const Table16<std::int16_t, kChainNext>& next;
    [[nodiscard]] std::int16_t operator[](unsigned p) const { return next[p]; }
  };
  struct LevelLinks {
    const std::int16_t* next;
    [[nodiscard]] std::int16_t operator[](unsigned p) const { return next[p]; }
  };

  // The walk of LongestLinkedMatch over `links` (TripleLinks or
  // LevelLinks), newest first, up to a candidate of `cap` bytes. With
  // kRareAhead it looks for a rare triple after kWalkBeforeRare
  // candidates (kWalkBeforeRareOverMany in a block of many triples), and
  // again after twice as many each time it finds none.
  template <bool kRareAhead, typename Links>
  unsigned Walk(unsigned cur, unsigned index, const Links& links, unsigned cap,
                std::size_t& walked, LongLinks& longer, unsigned& match_pos) const {
    unsigned best = 1;
    // The cost of the walk, added to `walked` as it ends.
    std::size_t cost = 0;
    const std::size_t screened_cost = longer.screened_cost;
    const std::uint8_t* here = a + kWindow + cur;
    // Only a candidate that agrees with cur up to the byte after the best
    // so far can be longer: it is screened on the eight bytes that end with
    // that one (or on the bytes up to it), which over few letters too it
    // fails nearly always when it is not longer.
    Screen screen;
    [[maybe_unused]] unsigned until_rare =
        longer.triples > kManyTriplesForEarlyRare ? kWalkBeforeRareOverMany : kWalkBeforeRare;
    [[maybe_unused]] unsigned rare_interval = until_rare;
    for (std::int16_t q = links[cur]; q != kNone;) {
      if constexpr (kRareAhead) {
        if (--until_rare == 0) {
          unsigned offset = 0;
          if (best >= kShortestMatch && RarestTriple(index, best, longer, offset)) {
            walked += cost;
            return LongestThroughTriple(cur, index, offset, best, cap, match_pos);
          }
          rare_interval *= 2;
          until_rare = rare_interval;
        }
      }
      const auto qp = static_cast<unsigned>(q);
      if (!screen.Passes(a + kWindow + qp, here)) {
        cost += screened_cost;
        q = links[qp];
        continue;
      }
      const unsigned n = MatchLength(qp, cur);
      if (n > best) {
        best = n;
        match_pos = qp;
        if (n >= cap) break;
        screen.Beyond(best);
      }
      cost += kComparedCost;
      q = links[qp];
    }
    walked += cost;
    return best;
  }

  // The check of a candidate against the bytes of cur up to one past the
  // best length so far (at most 59): the eight bytes that end there, or all
  // of them when they are fewer. Reads stay within the window's copy.
  struct Screen {
    unsigned from = 0;
    std::uint64_t mask = 0;  // none until a first candidate is compared

    void Beyond(unsigned best) {
      if constexpr (std::endian::native == std::endian::little) {
        // From best 7 on, all eight bytes up to the one past it; below, the
        // best + 1 bytes from cur on.
        const unsigned short_of = 7 - std::min(best, 7u);
        from = best + short_of - 7;
        mask = ~std::uint64_t{0} >> (8 * short_of);
      } else {
        from = best;
        mask = 0xFF;
      }
    }
    [[nodiscard]] bool Passes(const std::uint8_t* candidate, const std::uint8_t* here) const {
      if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t u;
        std::uint64_t v;
        std::memcpy(&u, candidate + from, 8);
        std::memcpy(&v, here + from, 8);
        return ((u ^ v) & mask) == 0;
      } else {
        return mask == 0 || candidate[from] == here[from];
      }
    }
  };

  // How far the text at q equals the text at cur, up to 60 bytes.
  [[nodiscard]] unsigned CommonLength(unsigned q, unsigned cur) const {
    if (Byte(q) != Byte(cur) || Byte(q + 1) != Byte(cur + 1) || Byte(q + 2) != Byte(cur + 2)) {
      return 0;
    }
    return MatchLength(q, cur);
  }

  // A string longer than `best` at the appended index `index` has the
  // same triple as the text there at each offset from 1 to best - 2. The
  // offset whose triple has the fewest earlier occurrences goes in
  // `offset`; true when those are few enough to try them all. The
  // occurrences come with the classes of the triples; without those they
  // are counted along the triple links, as far as the fewest so far, for
  // kRareSteps steps in all. Only triples wholly inside the appended bytes
  // are looked at.
  [[gnu::noinline]] bool RarestTriple(unsigned index, unsigned best, LongLinks& longer,
                                     unsigned& offset) const {
    unsigned fewest = kRareTriple;
    const unsigned inside = longer.count - index;  // index is appended, so at least 1
    const unsigned last = std::min(best - 2, inside > kShortestMatch ? inside - kShortestMatch : 0);
    if (longer.triples_classified) {
      for (unsigned k = 1; k <= last; ++k) {
        const unsigned e = longer.earlier[AppendedPosition(index + k)];
        if (e < fewest) {
          fewest = e;
          offset = k;
          if (fewest == 0) break;
        }
      }
    } else {
      fewest = FewestAlongLinks(index, last, offset);
    }
    if (fewest < kRareTriple) {
      ++longer.rare_found;
      return true;
    }
    ++longer.rare_missed;
    return false;
  }

  // RarestTriple's look without the counts: the fewest earlier occurrences
  // (below kRareTriple, or kRareTriple for none) of the triples at the
  // offsets `last` down to 1 from `index`, and its offset. The last comes
  // first: it ends with the byte where the best so far stops, which over
  // few letters with other bytes strewn in is most often one of those, so
  // that its triple is the rarest (over two letters with a random byte at
  // each place one time in five, the looks then follow half as many links).
  unsigned FewestAlongLinks(unsigned index, unsigned last, unsigned& offset) const {
    unsigned fewest = kRareTriple;
    unsigned steps = kRareSteps;
    for (unsigned k = last; k >= 1 && steps > 0; --k) {
      unsigned e = 0;
      for (std::int16_t q = next[AppendedPosition(index + k)]; q != kNone && e < fewest;
           q = next[static_cast<std::size_t>(q)]) {
        ++e;
      }
      steps -= std::min(steps, e);
      if (e < fewest) {
        fewest = e;
        offset = k;
        if (fewest == 0) break;
      }
    }
    return fewest;
  }

  // The choice at cur (appended index `index`) when the best so far, of
  // `best` bytes at match_pos, is the newest of its length: every longer
  // string is `offset` bytes before an earlier occurrence of the triple at
  // index + offset, and those are tried newest first.
  unsigned LongestThroughTriple(unsigned cur, unsigned index, unsigned offset, unsigned best,
                                unsigned cap, unsigned& match_pos) const {
    for (std::int16_t m = next[AppendedPosition(index + offset)]; m != kNone;
         m = next[static_cast<std::size_t>(m)]) {
      const unsigned at = AppendedIndex(static_cast<unsigned>(m));
      if (at < offset) break;
      const unsigned q = AppendedPosition(at - offset);
      const unsigned n = CommonLength(q, cur);
      if (n > best) {
        best = n;
        match_pos = q;
        if (n >= cap) break;
      }
    }
    return best;
  }

  // The longest earlier string equal to the text at cur: its length (1 for
  // none) and, for 3 or more, its position.
  unsigned LongestMatch(unsigned cur, unsigned& match_pos) const {
    unsigned run = 1;
    if (RunChoice(cur, match_pos, run)) return run;
    const std::uint8_t b0 = Byte(cur);
    const std::uint8_t b1 = Byte(cur + 1);
    const std::uint8_t b2 = Byte(cur + 2);
    unsigned best = 1;
    for (std::int16_t q = head[TripleHash(cur)]; q != kNone; q = next[static_cast<std::size_t>(q)]) {
      const auto qp = static_cast<unsigned>(q);
      if (Byte(qp) != b0 || Byte(qp + 1) != b1 || Byte(qp + 2) != b2) continue;
      unsigned len = kShortestMatch;
      while (len < kLongestMatch && Byte(qp + len) == Byte(cur + len)) ++len;
      if (len >= best) {
        best = len;
        match_pos = qp;
      }
    }
    return best;
  }
};

// v, as the compiler cannot see through: it then keeps a choice between
// two values as a choice, rather than as a branch on what made it.
inline unsigned Opaque(unsigned v) {
#if defined(__GNUC__)
  asm("" : "+r"(v));
#endif
  return v;
}

// The first kLength bytes at p (3, 4, 6 or 8) as one number (the reads stay
// within the window's copy). Strings of 6 and 8 bytes are one read of eight
// where the machine stores numbers low byte first.
template <unsigned kLength>
inline std::uint64_t BytesKey(const std::uint8_t* window, unsigned p) {
  static_assert(kLength == 3 || kLength == 4 || kLength == 6 || kLength == 8);
  if constexpr (std::endian::native == std::endian::little && kLength >= 6) {
    std::uint64_t eight;
    std::memcpy(&eight, window + p, 8);
    return kLength == 8 ? eight : eight & 0xFFFFFFFFFFFFu;
  }
  const std::uint64_t low = platform::LoadLe32({window + p, 4});
  if constexpr (kLength == 8) return low | std::uint64_t{platform::LoadLe32({window + p + 4, 4})} << 32;
  if constexpr (kLength == 3) return low & 0xFFFFFF;
  if constexpr (kLength == 4) return low;
  const std::uint64_t high = platform::LoadLe16({window + p + 4, 2});
  return low | (high << 32);
}

// Links positions by equal kLength bytes, through an open-addressed table
// of the newest position of each string: store(p, q) gets the newest
// earlier position q with the same bytes as p (kNone for none). The
// positions come in order from each(visit), which calls visit(p) for each
// and stops at the first false; they are some or all of those of the
// indices below `inside`. Gives false, with the links unfinished, when the
// probes exceed a few per index, as they may for a block of many different
// strings or of strings made to meet in the table.
template <unsigned kLength, std::size_t kSlots, typename Each, typename Store>
inline bool LinkByBytesIn(const std::uint8_t* window, unsigned inside,
                          std::span<std::int16_t, kSlots> newest, Each each, Store store) {
  constexpr unsigned kSlotBits = std::countr_zero(kSlots);
  static_assert(std::has_single_bit(kSlots));
  std::fill(newest.begin(), newest.end(), kNone);
  unsigned budget = 4 * inside;
  return each([&](unsigned p) {
    const std::uint64_t key = BytesKey<kLength>(window, p);
    unsigned slot = static_cast<unsigned>((key * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits));
    // An empty slot reads the string at p itself, so that it ends the
    // probe as a slot of the same string does, and whether the string came
    // before is not a branch.
    std::int16_t q;
    for (;;) {
      q = newest[slot];
      const unsigned older = Opaque(q == kNone ? p : static_cast<unsigned>(q));
      if (BytesKey<kLength>(window, older) == key) break;
      if (budget-- == 0) return false;
      slot = (slot + 1) & (kSlots - 1);
    }
    store(p, q);
    newest[slot] = static_cast<std::int16_t>(p);
    return true;
  });
}

// The positions of the indices below `inside`, in order, for LinkByBytesIn.
inline auto AllAppended(unsigned inside) {
  return [inside](auto visit) {
    return ForEachAppended(inside, [&](unsigned, unsigned p) { return visit(p); });
  };
}

// LinkByBytesIn with a table of 16384 slots on the stack, twice the most
// positions of a block or more.
template <unsigned kLength, typename Store>
[[gnu::noinline]] bool LinkByBytes(const std::uint8_t* window, unsigned inside, Store store) {
  std::array<std::int16_t, 16384> newest;
  return LinkByBytesIn<kLength>(window, inside, std::span(newest), AllAppended(inside), store);
}

// A store for LinkByBytes into the links of a level.
inline auto LinksInto(LongLinks::LevelNext next) {
  return [next](unsigned p, std::int16_t q) { next[p] = q; };
}

// The links of a level of kLength bytes (4, 6 or 8) for the indices below
// `inside`, from the bytes, as LinkByBytes does them, through a table of
// kLevelSlots in `room`, the room of the levels above, which are not built
// yet: twice as many slots as LinkByBytes has leave strings fewer to share,
// and the probes end sooner.
inline constexpr std::size_t kLevelSlots = 32768;
// Up to this many listed strings, LinkSkippingOnce clears and probes a
// table of half as many slots: four for each string, as many as the
// table for a whole block has.
inline constexpr std::size_t kFewListed = 4096;
static_assert(4 * kFewListed >= 2 * LongLinks::kMostPositions);

template <unsigned kLength>
[[gnu::noinline]] bool LinkLevelByBytes(const Pass& pass, unsigned inside,
                                        std::span<std::int16_t> room, LongLinks::LevelNext next) {
  return LinkByBytesIn<kLength>(pass.a + kWindow, inside, room.first<kLevelSlots>(),
                                AllAppended(inside), LinksInto(next));
}

// Per mask of 8 bits, the places of its set bits, lowest first, and how
// many they are.
struct SetBits {
  std::array<std::uint16_t, 8> place;
  unsigned count;
};
inline constexpr auto kSetBits = [] {
  std::array<SetBits, 256> t{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned k = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      if ((mask >> bit) & 1u) t[mask].place[k++] = static_cast<std::uint16_t>(bit);
    }
    t[mask].count = k;
  }
  return t;
}();

// The positions of the indices below `inside` whose string, of kTriples
// triples from its start on, holds no triple found only once (`once`), in
// order, into `listed`: gives how many.
template <unsigned kTriples>
unsigned ListRecurring(std::span<const std::uint8_t> once, unsigned inside,
                       std::span<std::uint16_t, LongLinks::kMostPositions> listed) {
  static_assert(kTriples == 4 || kTriples == 6);
  unsigned count = 0;
  const auto list = [&](unsigned p) {
    std::uint8_t any = 0;
    for (unsigned k = 0; k < kTriples; ++k) any |= once[p + k];
    listed[count] = static_cast<std::uint16_t>(p);
    count += any == 0 ? 1 : 0;
  };
  const unsigned wrap_at = std::min(inside, kWindowSize - kPresetStart);
  for (unsigned n = 0; n < wrap_at; ++n) list(kPresetStart + n);
  // The second run eight positions at a time: byte i of the words read at
  // p, p + 1, ... ORed together is 0 when the string at p + i holds no
  // once-found triple (the marks are 0 or 1). Each eight store eight
  // entries, the listed ones first; the entries kept are no more than the
  // positions looked at, so that the eight stay below `inside`.
  const unsigned end = inside - wrap_at;
  unsigned p = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; p + 8 <= end; p += 8) {
      std::uint64_t any = 0;
      for (unsigned k = 0; k < kTriples; ++k) {
        std::uint64_t word;
        std::memcpy(&word, once.data() + p + k, 8);
        any |= word;
      }
      // The low bit of each byte gathered into the top byte, byte i's as bit i.
      const std::uint64_t clear = ~any & 0x0101010101010101u;
      const auto mask = static_cast<unsigned>((clear * 0x0102040810204080u) >> 56);
      const SetBits& bits = kSetBits[mask];
      std::array<std::uint16_t, 8> entries;
      for (unsigned j = 0; j < 8; ++j) entries[j] = static_cast<std::uint16_t>(p + bits.place[j]);
      std::memcpy(listed.data() + count, entries.data(), sizeof entries);
      count += bits.count;
    }
  }
  for (; p < end; ++p) list(p);
  return count;
}

// Marks in `longer.once`, by position, the triples found only once among
// the appended: a triple links nowhere and no later one links to it. Two
// passes find them: the positions that a later one links to, whose marks
// go in `scratch` (the links of a level not built yet), then the triples
// that link nowhere and are not marked.
[[gnu::noinline]] void MarkOnceFound(const Pass& pass, LongLinks& longer,
                                     LongLinks::LevelNext scratch) {
  const unsigned count = longer.count;
  // The loops keep what they read in locals: the marks, bytes, could
  // otherwise be taken to change the pass.
  const std::uint8_t* const links = pass.a + kChainNext;
  // Which positions a later one links to, one past the position, so that
  // kNone marks the first: a byte each.
  std::uint8_t* const linked_to = reinterpret_cast<std::uint8_t*>(scratch.data());
  static_assert(decltype(scratch)::extent * sizeof(std::int16_t) >= kWindowSize + 1,
                "the marks fit in a level's links");
  std::fill_n(linked_to, kWindowSize + 1, std::uint8_t{0});
  ForEachAppended(count, [&](unsigned, unsigned p) {
    linked_to[static_cast<std::uint16_t>(Load16(links, 2 * p) + 1)] = 1;
    return true;
  });
  // The appended positions are two runs in order, which the loop takes many
  // at a time. The marks go to a table of the call's own first, which no
  // other store can touch (over `once` the loop ran half again as long),
  // and then to `once`.
  std::array<std::uint8_t, kWindowSize + LongLinks::kOnceCopies> marks;
  const auto mark_run = [&](unsigned from, unsigned to) {
    for (unsigned p = from; p < to; ++p) {
      const unsigned none = Load16(links, 2 * p) == 0xFFFF ? 1 : 0;
      marks[p] = static_cast<std::uint8_t>(none & (linked_to[p + 1] ^ 1u));
    }
  };
  const unsigned upper = std::min(count, kWindowSize - kPresetStart);
  mark_run(kPresetStart, kPresetStart + upper);
  mark_run(0, count - upper);
  std::copy_n(marks.begin(), LongLinks::kOnceCopies, marks.begin() + kWindowSize);
  std::copy(marks.begin(), marks.end(), longer.once.begin());
  longer.once_marked = true;
}

// LinkLevelByBytes for the links of kLength bytes (6 or 8), for a block
// of many triples: a string that holds a triple found only once in the
// block (`once`) equals no other; its links lead nowhere, and it is set so
// without a probe.
template <unsigned kLength>
[[gnu::noinline]] bool LinkSkippingOnce(const Pass& pass, unsigned inside,
                                        std::span<std::int16_t> room, LongLinks::LevelNext next,
                                        std::span<const std::uint8_t> once) {
  // The positions whose string may recur (the triples of a string below
  // `inside` are all among those marked); every other one links nowhere.
  std::array<std::uint16_t, LongLinks::kMostPositions> recurring;
  const unsigned listed = ListRecurring<kLength - 2>(once, inside, recurring);
  std::fill(next.begin(), next.end(), kNone);
  const auto each = [&](auto visit) {
    for (unsigned k = 0; k < listed; ++k) {
      if (!visit(recurring[k])) return false;
    }
    return true;
  };
  // Four slots or more for each listed string: a table that costs less to
  // clear where they are few enough.
  const auto link_through = [&](auto table) {
    return LinkByBytesIn<kLength>(pass.a + kWindow, inside, table, each, LinksInto(next));
  };
  return listed <= kFewListed ? link_through(room.first<4 * kFewListed>())
                              : link_through(room.first<kLevelSlots>());
}

// The marks of MarkOnceFound from the classes of the triples, for a block
// whose triples are classified: a triple found only once never opens a
// class.
void MarkOnceFromClasses(LongLinks& longer) {
  const std::uint16_t* const classes = longer.ClassesOf(0).data();
  std::uint8_t* const once = longer.once.data();
  ForEachAppended(longer.count, [&](unsigned n, unsigned p) {
    once[p] = classes[n] == LongLinks::kUnique ? 1 : 0;
    return true;
  });
  std::copy_n(once, LongLinks::kOnceCopies, once + kWindowSize);
  longer.once_marked = true;
}

// The links of LinkEqualTriples through LinkByBytes, with the number of
// different triples in `distinct`.
bool LinkByTable(Pass& pass, unsigned count, unsigned& distinct) {
  unsigned fresh = 0;
  const bool done = LinkByBytes<3>(pass.a + kWindow, count, [&](unsigned p, std::int16_t q) {
    pass.next.Set(p, q);
    fresh += q == kNone ? 1 : 0;
  });
  distinct = fresh;
  return done;
}

// Links each of the `count` positions from the first preset space on to the
// newest earlier one with the same three bytes, in ChainNext (kNone for
// none). Ordinary text goes through LinkByTable. Otherwise the positions are
// sorted on their three bytes, low 12 bits first, with counting sorts that
// keep the order of equal keys, so equal triples end up side by side from
// oldest to newest: a cost that no block can raise. The sort's arrays
// (about 90 KB) live on the stack for the time of the call only: the table
// of LinkByTable and the longer links' builders are never on the stack
// beside them.
[[gnu::noinline]] unsigned LinkBySort(Pass& pass, unsigned count) {
  constexpr unsigned kMostPositions = format::kPresetSpaces + kLinkedBlockLimit;
  constexpr unsigned kDigit = 12;
  constexpr unsigned kDigitMask = (1u << kDigit) - 1;
  const std::uint8_t* window = pass.a + kWindow;

  // The positions in the order they are appended: the preset spaces and the
  // window's end, then its start.
  std::array<std::uint16_t, kMostPositions> position;
  std::array<std::uint32_t, kMostPositions> key;
  const unsigned upper = std::min(count, kWindowSize - kPresetStart);
  for (unsigned n = 0; n < count; ++n) {
    const unsigned p = n < upper ? kPresetStart + n : n - upper;
    position[n] = static_cast<std::uint16_t>(p);
    key[n] = static_cast<std::uint32_t>(BytesKey<3>(window, p));
  }

  std::array<std::uint16_t, kMostPositions> first;
  std::array<std::uint16_t, kMostPositions> sorted;
  std::array<std::uint16_t, (1u << kDigit) + 1> start;
  start.fill(0);
  for (unsigned n = 0; n < count; ++n) ++start[(key[n] & kDigitMask) + 1];
  for (unsigned b = 1; b < start.size(); ++b) start[b] = static_cast<std::uint16_t>(start[b] + start[b - 1]);
  for (unsigned n = 0; n < count; ++n) first[start[key[n] & kDigitMask]++] = static_cast<std::uint16_t>(n);
  start.fill(0);
  for (unsigned n = 0; n < count; ++n) ++start[(key[n] >> kDigit) + 1];
  for (unsigned b = 1; b < start.size(); ++b) start[b] = static_cast<std::uint16_t>(start[b] + start[b - 1]);
  for (unsigned r = 0; r < count; ++r) {
    const std::uint16_t n = first[r];
    sorted[start[key[n] >> kDigit]++] = n;
  }

  std::memset(pass.a + kChainNext, 0xFF, 2 * kWindowSize);  // every link kNone
  unsigned distinct = count > 0 ? 1 : 0;
  for (unsigned r = 1; r < count; ++r) {
    const unsigned older = sorted[r - 1];
    const unsigned newer = sorted[r];
    if (key[older] == key[newer]) {
      pass.next.Set(position[newer], static_cast<std::int16_t>(position[older]));
    } else {
      ++distinct;
    }
  }
  return distinct;
}

unsigned LinkEqualTriples(Pass& pass, unsigned count, bool sorted_only) {
  unsigned distinct = 0;
  return !sorted_only && LinkByTable(pass, count, distinct) ? distinct : LinkBySort(pass, count);
}

// The classes of the strings at the indices below `inside`, from their
// links by position (`link(p)`, kNone for none), into `classes`; gives how
// many there are. A string is kUnique until it first recurs; its first
// occurrence then opens a class. With kCountEarlier it also counts into
// `earlier`, by position, how many earlier positions have the same string
// (up to 255).
template <bool kCountEarlier, typename LinkAt>
[[gnu::noinline]] unsigned ClassifyByLinks(LinkAt link, unsigned inside, LongLinks::Classes& into,
                                           std::uint8_t* earlier) {
  // The loop keeps what it reads and writes in locals, as PairByNumber's.
  std::uint16_t* classes = into.data();
  unsigned class_count = 0;
  ForEachAppended(inside, [&](unsigned n, unsigned p) {
    const std::int16_t q = link(p);
    if (q == kNone) {
      classes[n] = LongLinks::kUnique;
      if constexpr (kCountEarlier) earlier[p] = 0;
      return true;
    }
    const unsigned m = AppendedIndex(static_cast<unsigned>(q));
    unsigned c = classes[m];
    if (c == LongLinks::kUnique) {
      c = class_count++;
      classes[m] = static_cast<std::uint16_t>(c);
    }
    classes[n] = static_cast<std::uint16_t>(c);
    if constexpr (kCountEarlier) {
      const unsigned e = earlier[static_cast<unsigned>(q)];
      earlier[p] = static_cast<std::uint8_t>(e + (e < 0xFF ? 1 : 0));
    }
    return true;
  });
  return class_count;
}

// The classes of the triples, from the triple links, and their counts of
// earlier occurrences.
void ClassifyTriples(const Pass& pass, LongLinks& longer) {
  if (longer.triples_classified) return;
  longer.triples_classified = true;
  const std::uint8_t* links = pass.a + kChainNext;
  auto link = [links](unsigned p) {
    return static_cast<std::int16_t>(platform::LoadLe16({links + 2 * p, 2}));
  };
  longer.class_count[0] =
      ClassifyByLinks<true>(link, longer.count, longer.ClassesOf(0), longer.earlier.data());
  longer.valid[0] = longer.count;
}

// The classes of the links of 6 bytes when LinkSixUnclassified built them,
// for the levels made from them.
void ClassifySix(LongLinks& longer) {
  if (!longer.six_unclassified) return;
  const std::int16_t* links = longer.NextOf(LongLinks::kFromTriples - 1);
  longer.class_count[LongLinks::kFromTriples] = ClassifyByLinks<false>(
      [links](unsigned p) { return links[p]; }, longer.valid[LongLinks::kFromTriples],
      longer.ClassesOf(LongLinks::kFromTriples), nullptr);
  longer.six_unclassified = false;
}

// Links index n to the earlier index m of the same string (kNone: none).
// A string is kUnique until it first recurs, and its first occurrence then
// opens a class, as with the triples.
struct LevelBuilder {
  LongLinks::Classes& classes;
  LongLinks::LevelNext next;
  unsigned class_count = 0;

  void Place(unsigned n, std::int16_t m) {
    if (m == kNone) {
      classes[n] = LongLinks::kUnique;
      next[AppendedPosition(n)] = kNone;
      return;
    }
    const auto older = static_cast<unsigned>(m);
    std::uint16_t c = classes[older];
    if (c == LongLinks::kUnique) classes[older] = c = static_cast<std::uint16_t>(class_count++);
    classes[n] = c;
    next[AppendedPosition(n)] = static_cast<std::int16_t>(AppendedPosition(older));
  }
};

// The strings of a level at the indices below `inside`: the class of the
// first part at n and that of the second at n + `offset`.
struct Pairs {
  const LongLinks::Classes& first;
  const LongLinks::Classes& second;
  unsigned first_count;
  unsigned second_count;
  unsigned offset;
  unsigned inside;

  [[nodiscard]] bool Same(unsigned n, unsigned m) const {
    return first[n] == first[m] && second[n + offset] == second[m + offset];
  }
  [[nodiscard]] bool Unique(unsigned n) const {
    return first[n] == LongLinks::kUnique || second[n + offset] == LongLinks::kUnique;
  }
};

// The links of a level whose pairs of class numbers are few enough to
// index a table directly, `newest`, of one slot per pair and one more: the
// pair's number is its slot and, with kClasses, its class, and the slot
// holds the newest position of the pair. A pair with a kUnique part is
// kUnique; it goes through the slot past the others, whose content is never
// read, so that which pairs are unique is not a branch. Gives the number of
// pairs.
template <bool kClasses>
[[gnu::noinline]] unsigned PairByNumberIn(const Pairs& pairs, std::span<std::int16_t> newest,
                                          LongLinks::LevelNext level_next,
                                          LongLinks::Classes* level_classes) {
  const unsigned slots = pairs.first_count * pairs.second_count;
  std::fill_n(newest.begin(), slots, kNone);
  // The loop keeps what it reads and writes in locals: the stores to the
  // classes could otherwise be taken to change them.
  const std::uint16_t* first = pairs.first.data();
  const std::uint16_t* second = pairs.second.data() + pairs.offset;
  [[maybe_unused]] std::uint16_t* classes = kClasses ? level_classes->data() : nullptr;
  std::int16_t* next = level_next.data();
  std::int16_t* table = newest.data();
  const unsigned second_count = pairs.second_count;
  ForEachAppended(pairs.inside, [&](unsigned n, unsigned p) {
    const unsigned f = first[n];
    const unsigned g = second[n];
    const bool unique = (f == LongLinks::kUnique) | (g == LongLinks::kUnique);
    const unsigned slot = unique ? slots : f * second_count + g;
    if constexpr (kClasses) {
      classes[n] = unique ? LongLinks::kUnique : static_cast<std::uint16_t>(slot);
    }
    next[p] = unique ? kNone : table[slot];
    table[slot] = static_cast<std::int16_t>(p);
    return true;
  });
  return slots;
}

// PairByNumberIn with a table on the stack, for pairs up to kMostClasses.
void PairByNumber(const Pairs& pairs, LevelBuilder& level) {
  std::array<std::int16_t, LongLinks::kMostClasses + 1> newest;
  level.class_count = PairByNumberIn<true>(pairs, newest, level.next, &level.classes);
}

// The links of a level through an open-addressed table of every pair met,
// with the newest index of each; the pair of a slot is read back from the
// classes at that index. Gives false, with the level unfinished, when the
// probes exceed a few per index (pairs made to meet in the table).
[[gnu::noinline]] bool PairByTable(const Pairs& pairs, LevelBuilder& level) {
  constexpr unsigned kSlots = LongLinks::kMostClasses;
  constexpr unsigned kSlotBits = std::countr_zero(kSlots);
  static_assert(std::has_single_bit(kSlots) && kSlots >= 2 * LongLinks::kMostPositions);
  std::array<std::int16_t, kSlots> newest;
  newest.fill(kNone);
  unsigned budget = 4 * pairs.inside;
  for (unsigned n = 0; n < pairs.inside; ++n) {
    if (pairs.Unique(n)) {
      level.Place(n, kNone);
      continue;
    }
    const std::uint16_t first = pairs.first[n];
    const std::uint16_t second = pairs.second[n + pairs.offset];
    unsigned slot = (((std::uint32_t{first} << 16) | second) * 0x9E3779B1u) >> (32 - kSlotBits);
    std::int16_t m;
    for (;;) {
      m = newest[slot];
      if (m == kNone) break;
      const auto older = static_cast<unsigned>(m);
      if (pairs.first[older] == first && pairs.second[older + pairs.offset] == second) break;
      if (budget-- == 0) return false;
      slot = (slot + 1) & (kSlots - 1);
    }
    level.Place(n, m);
    newest[slot] = static_cast<std::int16_t>(n);
  }
  return true;
}

// The same links through two counting sorts, second part first, which
// keep the order of equal keys: equal pairs end up side by side from oldest
// to newest, at a cost that no block can raise. The sort's arrays (about
// 50 KB) live on the stack for the time of the call.
[[gnu::noinline]] void PairBySort(const Pairs& pairs, LevelBuilder& level) {
  std::array<std::uint16_t, LongLinks::kMostPositions> by_second;
  std::array<std::uint16_t, LongLinks::kMostPositions> sorted;
  std::array<std::uint16_t, LongLinks::kMostClasses + 1> start;
  // The indices whose string can recur, in order, into `sorted` first.
  unsigned recurring = 0;
  for (unsigned n = 0; n < pairs.inside; ++n) {
    if (pairs.Unique(n)) {
      level.Place(n, kNone);
    } else {
      sorted[recurring++] = static_cast<std::uint16_t>(n);
    }
  }
  auto sort_by = [&](const std::uint16_t* classes, unsigned class_count, const std::uint16_t* order,
                     std::uint16_t* into) {
    std::fill_n(start.begin(), class_count + 1, std::uint16_t{0});
    for (unsigned r = 0; r < recurring; ++r) ++start[classes[order[r]] + 1u];
    for (unsigned c = 1; c <= class_count; ++c) {
      start[c] = static_cast<std::uint16_t>(start[c] + start[c - 1]);
    }
    for (unsigned r = 0; r < recurring; ++r) {
      const unsigned n = order[r];
      into[start[classes[n]]++] = static_cast<std::uint16_t>(n);
    }
  };
  sort_by(pairs.second.data() + pairs.offset, pairs.second_count, sorted.data(), by_second.data());
  sort_by(pairs.first.data(), pairs.first_count, by_second.data(), sorted.data());
  // Each run of equal pairs opens a class and links each index to the one
  // before it in the run.
  for (unsigned r = 0; r < recurring; ++r) {
    const unsigned n = sorted[r];
    const bool same = r > 0 && pairs.Same(n, sorted[r - 1]);
    level.Place(n, same ? static_cast<std::int16_t>(sorted[r - 1]) : kNone);
  }
}

// The links of 6 bytes without their classes, which come only when a
// longer level is made from them. When the triples are classified and the
// pairs of their classes fit the room of the levels above, which are not
// built yet, they come from those pairs numbered there: over two letters
// with a random byte at every sixteenth place about 170 triples recur, too
// many to number on the stack, and that table costs less than one of the
// strings' bytes. Otherwise they come straight from the bytes, skipping the
// strings that hold a triple found only once in blocks of more than
// kOnceSkipTriples.
bool LinkSixUnclassified(const Pass& pass, LongLinks& longer) {
  constexpr unsigned kSix = LongLinks::kFromTriples - 1;
  const unsigned inside = longer.count - LongLinks::kOffset[kSix];
  const std::span<std::int16_t> room = longer.RoomFrom(LongLinks::kFromTriples);
  const unsigned classes = longer.class_count[0];
  if (longer.triples_classified && std::size_t{classes} * classes + 1 <= room.size()) {
    const Pairs pairs{longer.ClassesOf(0), longer.ClassesOf(0),      classes,
                      classes,             LongLinks::kOffset[kSix], inside};
    PairByNumberIn<false>(pairs, room, longer.Next(kSix), nullptr);
    return true;
  }
  if (longer.triples > kOnceSkipTriples) {
    MarkOnceFound(pass, longer, longer.Next(kSix));
    return LinkSkippingOnce<6>(pass, inside, room, longer.Next(kSix), longer.once);
  }
  return LinkLevelByBytes<6>(pass, inside, room, longer.Next(kSix));
}

// True when the pairs of level l's parts are few enough to number
// (PairByNumber).
bool NumberedPairs(const LongLinks& longer, unsigned l) {
  return longer.class_count[LongLinks::kFirst[l]] * longer.class_count[LongLinks::kSecond[l]] <=
         LongLinks::kMostClasses;
}

// Builds level l of the longer links from the classes of its two parts.
void BuildLongLinks(const Pass& pass, LongLinks& longer, unsigned l) {
  ClassifyTriples(pass, longer);
  ClassifySix(longer);
  const unsigned first = LongLinks::kFirst[l];
  const unsigned second = LongLinks::kSecond[l];
  const unsigned offset = LongLinks::kOffset[l];
  const unsigned inside = std::min(longer.valid[first],
                                   longer.valid[second] > offset ? longer.valid[second] - offset : 0);
  const Pairs pairs{longer.ClassesOf(first),     longer.ClassesOf(second),
                    longer.class_count[first],   longer.class_count[second],
                    offset,                      inside};
  // Both ways set the links of every index below `inside`; the search reads
  // no others.
  LevelBuilder level{longer.ClassesOf(l + 1), longer.Next(l)};
  if (longer.sorted_only) {
    PairBySort(pairs, level);
  } else if (NumberedPairs(longer, l)) {
    PairByNumber(pairs, level);
  } else if (!PairByTable(pairs, level)) {
    level.class_count = 0;
    PairBySort(pairs, level);
  }
  longer.valid[l + 1] = inside;
  longer.class_count[l + 1] = level.class_count;
}

// A look at how well the byte or bytes after the strings of a level split
// them: from kSplitSamples indices from index / 2 up to `index`, the links
// `link` (by position) lead to `met` earlier occurrences (kSplitSteps of
// each at most), of which `same` share with the sample the bytes that
// `agree(p, q)` compares.
struct SplitLook {
  unsigned met = 0;
  unsigned same = 0;
};

template <typename LinkAt, typename Agree>
SplitLook LookAtSplit(unsigned index, LinkAt link, Agree agree) {
  SplitLook look;
  const unsigned from = index / 2;
  for (unsigned k = 0; k < kSplitSamples; ++k) {
    const unsigned p = AppendedPosition(from + k * (index - from) / kSplitSamples);
    unsigned steps = 0;
    for (std::int16_t q = link(p); q != kNone && steps < kSplitSteps;
         q = link(static_cast<unsigned>(q)), ++steps) {
      ++look.met;
      look.same += agree(p, static_cast<unsigned>(q)) ? 1u : 0u;
    }
  }
  return look;
}

// True when the block's number of different triples lets the links of 4
// come first.
bool FourFirstMayPay(const LongLinks& longer) {
  return longer.triples > kFourFirstTriples && longer.triples <= kFourFirstMostTriples;
}

// True when the fourth byte splits the triples well: of the earlier
// occurrences of the triples at the samples (LookAtSplit), fewer than one
// in four share the byte after them too, as over four letters or more, and
// the walks on the triples so far, cut by that share, cost less than 2.4
// quarter-compares each (kSplitWalk tenths). The links of 4 bytes then
// shorten the walks enough for less than the classes and the links of 6
// cost; over fewer letters the walks on them stay long (over two letters
// with random bytes strewn in, their triples recur five times as often as
// over four), and the links of 6 follow at twice the cost. Over three
// letters with a random byte at every tenth place the walks cut by the
// share cost about 2.5 quarter-compares, and the links of 6 first cost a
// fifth less than the links of 4; over four letters, about 2.1.
[[gnu::noinline]] bool FourthByteSplits(const Pass& pass, const LongLinks& longer, unsigned index) {
  const std::uint8_t* window = pass.a + kWindow;
  const SplitLook look = LookAtSplit(
      index, [&](unsigned p) { return pass.next[p]; },
      [window](unsigned p, unsigned q) { return window[q + 3] == window[p + 3]; });
  return look.met >= kSplitSamples && 4 * look.same < look.met &&
         10 * look.same * longer.walked[0] < kSplitWalk * look.met * std::max(longer.walks, 1u);
}

// True when the two bytes after the strings of 6 split them well: the
// links of 6 at the samples (LookAtSplit, below `index` and below the
// indices they are set for) lead to at least as many earlier occurrences,
// and fewer than half of those share the two bytes after them too. Over
// two letters with a random byte strewn in every so often, the strings of
// 6 recur every 64 positions or so and the links of 8 take three in four
// of them off each walk; over four letters the strings of 6 seldom recur,
// and over periodic text those of 8 recur with them.
[[gnu::noinline]] bool TwoBytesSplitSix(const Pass& pass, const LongLinks& longer,
                                        unsigned index) {
  const std::uint8_t* window = pass.a + kWindow;
  const std::int16_t* six = longer.NextOf(LongLinks::kFromTriples - 1);
  const SplitLook look = LookAtSplit(
      std::min(index, longer.valid[LongLinks::kFromTriples]), [six](unsigned p) { return six[p]; },
      [window](unsigned p, unsigned q) {
        return platform::LoadLe16({window + q + 6, 2}) == platform::LoadLe16({window + p + 6, 2});
      });
  return look.met >= kSplitSamples && 2 * look.same < look.met;
}

// True when the walks on the triples run long, before the search at the
// appended index `index`: the last kWalkSpan of them took more than
// kLongWalk each, or all of them since the block began more than
// kBlockWalk each or kBlockPositionRate per position (beyond the slack;
// kManyTriplesPositionRate in a block of many triples), or
// kSplitLookRate per position when the byte after the triples splits them
// well (looked at once), or their cost grows with the positions before
// them. The walks are looked at every kWalkCheck of them.
bool LongWalks(const Pass& pass, LongLinks& longer, unsigned index) {
  const std::size_t walked = longer.walked[0];
  const std::size_t position_rate =
      longer.triples > kManyTriplesForRate ? kManyTriplesPositionRate : kBlockPositionRate;
  if (walked > kBlockWalk * longer.walks + kBlockWalkSlack ||
      walked > position_rate * index + kBlockPositionSlack) {
    return true;
  }
  if (!longer.split_looked && index >= kSplitLookFrom &&
      walked > kSplitLookRate * index + kBlockPositionSlack) [[unlikely]] {
    // Over four letters or more the walks cost little more per position
    // than over ordinary text, but the byte after the triple tells the two
    // apart: one look, for the links of 4 bytes.
    longer.split_looked = true;
    longer.fourth_splits = FourFirstMayPay(longer) && FourthByteSplits(pass, longer, index);
    if (longer.fourth_splits) return true;
  }
  if (index >= kGrowthFrom) {
    // The first look marks the cost so far; each later one stands for the
    // kWalkCheck walks since the one before.
    if (longer.growth_looks++ == 0) {
      longer.walked_before_growth = walked;
    } else {
      longer.growth_indices += index;
      if (longer.growth_looks > kGrowthWalks / kWalkCheck &&
          (walked - longer.walked_before_growth) * kGrowthShare >
              kComparedCost * kWalkCheck * longer.growth_indices) {
        return true;
      }
    }
  }
  if (longer.walks - longer.walks_marked < kWalkSpan) return false;
  const bool long_walks = walked - longer.walked_marked > kLongWalk * kWalkSpan;
  longer.walks_marked = longer.walks;
  longer.walked_marked = walked;
  return long_walks;
}

// Builds the longer links that the walks so far call for, before the search
// at the appended index `index`. The first step builds the links of 6
// bytes and leaves those of 4 and 5 empty, for the walks that go on
// over the triples to call for later: over text of few letters with other
// bytes mixed in, nearly every search finds a string of 6. When the links
// of 8 bytes can be built by number, as over two letters, they come with
// it: they then cost less than the walks on the links of 6 that they save.
// Otherwise they come from the bytes when the bytes after the strings of 6
// split them well, as over two letters with random bytes strewn in, whose
// triples are too many for those pairs.
// Blocks of many triples take the links of 6 from the bytes before their
// triples are classified, and their walks count the earlier occurrences of
// the triples ahead along the links (RarestTriple). The walks are looked at
// every kWalkCheck of them.
[[gnu::noinline]] void GrowLongLinksNow(const Pass& pass, LongLinks& longer, unsigned index) {
  const unsigned top = longer.built;
  const std::size_t rate = top == 0 ? kLongLinkBudget : kUpperLinkBudget;
  if (top < LongLinks::kLevels &&
      ((top == 0 && LongWalks(pass, longer, index)) ||
       longer.top_meter.Over(longer.walked[top], index, rate))) {
    // LongWalks may have just found that the fourth byte splits them.
    if (top == 0 && !longer.sorted_only && FourFirstMayPay(longer) &&
        (longer.fourth_splits || FourthByteSplits(pass, longer, index)) &&
        LinkLevelByBytes<4>(pass, longer.count - LongLinks::kOffset[0],
                            longer.RoomFrom(LongLinks::kFromTriples), longer.Next(0))) {
      longer.valid[1] = longer.count - LongLinks::kOffset[0];
      longer.built = 1;
    } else if (top <= 1) {
      // Blocks of few triples are classified first, to see whether the
      // pairs of their links of 6 can be numbered.
      const bool six_first = longer.triples > kSixFirstTriples;
      if (!six_first) ClassifyTriples(pass, longer);
      constexpr unsigned kSix = LongLinks::kFromTriples - 1;
      if (!longer.sorted_only && (six_first || !NumberedPairs(longer, kSix)) &&
          LinkSixUnclassified(pass, longer)) {
        longer.valid[kSix + 1] = longer.count - LongLinks::kOffset[kSix];
        longer.six_unclassified = true;
      } else {
        BuildLongLinks(pass, longer, kSix);
      }
      longer.built = LongLinks::kFromTriples;
      constexpr unsigned kEight = LongLinks::kFromTriples;
      if (!longer.six_unclassified && NumberedPairs(longer, kEight)) {
        BuildLongLinks(pass, longer, kEight);
        longer.built = kEight + 1;
      } else if (!longer.sorted_only && TwoBytesSplitSix(pass, longer, index)) {
        // No level is made from the links of 8, so that they need no
        // classes, and from the bytes they cost less than the pairs would.
        const unsigned inside = longer.count - LongLinks::kOffset[kEight];
        const std::span<std::int16_t> room = longer.RoomFrom(kEight + 1);
        if (!longer.once_marked && longer.triples_classified) MarkOnceFromClasses(longer);
        if (longer.once_marked
                ? LinkSkippingOnce<8>(pass, inside, room, longer.Next(kEight), longer.once)
                : LinkLevelByBytes<8>(pass, inside, room, longer.Next(kEight))) {
          longer.valid[kEight + 1] = inside;
          longer.built = kEight + 1;
        }
      }
      longer.short_pending = longer.triples >= LongLinks::kFewTriples;
      longer.short_meter = {index, longer.walked[0]};
    } else {
      BuildLongLinks(pass, longer, top);
      longer.built = top + 1;
    }
    longer.top_meter = {index, longer.walked[longer.built]};
  }
  if (longer.short_pending && longer.short_meter.Over(longer.walked[0], index, kUpperLinkBudget)) {
    // Over so few triples nearly every string of 4 or 5 bytes recurs: links
    // by them would shorten no search, and so they are built only for
    // blocks of more.
    for (unsigned l = 0; l + 1 < LongLinks::kFromTriples; ++l) BuildLongLinks(pass, longer, l);
    longer.short_pending = false;
  }
}

// GrowLongLinksNow every kWalkCheck walks; the test alone stays in the
// search, and the rest out of its way.
inline void GrowLongLinks(const Pass& pass, LongLinks& longer, unsigned index) {
  if (++longer.walks % kWalkCheck != 0) return;
  GrowLongLinksNow(pass, longer, index);
}

// Sets up the window, the chains and the counts for a new block.
void StartBlock(Pass& pass) {
  std::uint8_t* a = pass.a;
  std::memset(a + kChainNext, 0xFF, kFillPosition - kChainNext);  // every link -1
  std::memset(a + kSymbolCounts, 0, 2 * kSymbolCount);
  Store16(a, kCountTotal, 0);
  std::memset(a + kWindow, kSpace, kBlockStart);
  // Positions 8187 up and the copy read as zero bytes until input reaches
  // them, as in a freshly taken work area.
  std::memset(a + kWindow + kBlockStart, 0, kWindowSize - kBlockStart + kLookaheadSize);
}

// The 60 preset spaces 8127 to 8186 as history: 8127 to 8184 in one chain of
// three spaces, then 8185 and 8186, whose triples reach into the block.
void LinkPresetSpaces(Pass& pass) {
  const unsigned h = pass.TripleHash(kPresetStart);
  pass.head.Set(h, static_cast<std::int16_t>(kPresetStart));
  for (unsigned p = kPresetStart; p < kBlockStart - 3; ++p) {
    pass.next.Set(p, static_cast<std::int16_t>(p + 1));
  }
  pass.tail.Set(h, static_cast<std::int16_t>(kBlockStart - 3));
  pass.ChainAppend(kBlockStart - 2);
  pass.ChainAppend(kBlockStart - 1);
}

}  // namespace

void ResetCoder(std::span<std::uint8_t> work_area) {
  if (work_area.size() < kWorkAreaSize) return;
  Store16(work_area.data(), kMatchState, kFresh);
}

namespace {

bool MatchPassWith(std::span<const std::uint8_t> input, std::uint16_t& input_count,
                   std::span<std::uint8_t> output, std::uint16_t& output_count,
                   std::span<std::uint8_t> work_area, bool final, bool sorted_only) {
  const std::size_t in_total = std::min<std::size_t>(input_count, input.size());
  const std::size_t capacity = std::min<std::size_t>(output_count, output.size());
  input_count = 0;
  output_count = 0;
  if (work_area.size() < kWorkAreaSize) return false;
  std::uint8_t* a = work_area.data();
  if (Load16(a, kMatchState) != kFresh) return false;

  Pass pass{a};
  std::uint8_t* out = output.data();
  std::size_t out_pos = 0;
  std::size_t in_pos = 0;
  unsigned cur = kBlockStart;
  unsigned fill = 0;
  unsigned lookahead = 0;
  std::uint16_t stop_state = kFresh;
  bool linked = false;
  LongLinks longer;
  longer.sorted_only = sorted_only;

  StartBlock(pass);
  std::uint16_t count_total = 0;  // as StartBlock leaves it
  lookahead = static_cast<unsigned>(std::min<std::size_t>(kLookaheadSize, in_total));
  if (lookahead > 0) std::memcpy(a + kWindow + kBlockStart, input.data(), lookahead);
  in_pos = lookahead;

  if (lookahead < kLookaheadSize && !final) {
    stop_state = kWaitFirstLoad;
  } else if (lookahead > 0) {
    linked = in_total <= kLinkedBlockLimit;
    if (linked) {
      // The rest of the block goes where the fill below will put it: the
      // first 60 bytes end the window, so the rest starts at position 0,
      // and the copy mirrors its first 60.
      static_assert(kBlockStart + kLookaheadSize == kWindowSize);
      if (in_total > lookahead) {
        const std::size_t rest = in_total - lookahead;
        std::memcpy(a + kWindow, input.data() + lookahead, rest);
        std::memcpy(a + kWindowCopy, a + kWindow, std::min<std::size_t>(rest, kLookaheadSize));
      }
      longer.count = static_cast<unsigned>(format::kPresetSpaces + in_total);
      longer.triples = LinkEqualTriples(pass, longer.count, sorted_only);
      longer.screened_cost =
          longer.triples > kManyTriples ? kScreenedCost : kScreenedCostOverFewTriples;
    } else {
      LinkPresetSpaces(pass);
    }
    for (;;) {
      if (linked) {
        // Literals whose triple has no earlier occurrence, one after another
        // (the search at each would find nothing), while input follows and
        // the output has room.
        while (pass.next[cur] == kNone && in_pos < in_total && out_pos + kTokenRoom < capacity) {
          const std::uint8_t b = pass.Byte(cur);
          out[out_pos++] = b;
          if (b == kRepeatMarker) out[out_pos++] = kRepeatMarker;
          pass.Count(b, count_total);
          ++in_pos;
          fill = Wrap(fill + 1);
          cur = Wrap(cur + 1);
        }
      }
      unsigned match_pos = 0;
      unsigned len = 1;
      if (!linked) {
        len = pass.LongestMatch(cur, match_pos);
      } else if (pass.next[cur] != kNone) {
        // A triple with no earlier occurrence is a literal (a run would
        // have its triple one position back), and a walk that never
        // starts has nothing to tell the meters.
        GrowLongLinks(pass, longer, AppendedIndex(cur));
        len = pass.LongestLinkedMatch(cur, match_pos, longer);
      }
      if (!linked) pass.ChainAppend(cur);
      if (len > lookahead) len = lookahead;
      if (out_pos + kTokenRoom >= capacity) {
        stop_state = kWaitOutput;
        break;
      }
      if (len < kShortestMatch) {
        const std::uint8_t b = pass.Byte(cur);
        out[out_pos++] = b;
        if (b == kRepeatMarker) out[out_pos++] = kRepeatMarker;
        pass.Count(b, count_total);
        if (!linked) pass.ChainDrop(fill);
        if (in_pos < in_total) {
          if (!linked) pass.PutByte(fill, input[in_pos]);  // placed already when linked
          ++in_pos;
        } else if (!final) {
          stop_state = kWaitInputAfterLiteral;
          break;
        } else if (--lookahead == 0) {
          break;
        }
        fill = Wrap(fill + 1);
        cur = Wrap(cur + 1);
        continue;
      }

      const unsigned distance = Wrap(cur + kWindowSize - match_pos);
      const unsigned stored = distance - 1;
      out[out_pos++] = kRepeatMarker;
      out[out_pos++] = static_cast<std::uint8_t>(len);
      platform::StoreLe16({out + out_pos, 2}, static_cast<std::uint16_t>(stored));
      out_pos += 2;
      pass.Count(kMatchSymbolBase + len, count_total);
      if (!linked) {
        for (unsigned k = 0; k < len; ++k) pass.ChainDrop(Wrap(fill + k));
      }
      const auto copied = static_cast<unsigned>(std::min<std::size_t>(len, in_total - in_pos));
      if (linked) {
        in_pos += copied;
        fill = Wrap(fill + copied);
      } else {
        for (unsigned k = 0; k < copied; ++k) {
          pass.PutByte(fill, input[in_pos++]);
          fill = Wrap(fill + 1);
        }
      }
      if (copied < len) {
        if (!final) {
          stop_state = kWaitInputInMatch;
          break;
        }
        // Past the end of the input: the positions keep their old bytes.
        fill = Wrap(fill + (len - copied));
        lookahead -= len - copied;
        if (lookahead == 0) break;
      }
      if (!linked) {
        for (unsigned k = 1; k < len; ++k) pass.ChainAppend(Wrap(cur + k));
      }
      cur = Wrap(cur + len);
    }
  }

  if (stop_state != kFresh && linked) {
    // A pass that stops early leaves the window as far as it had read.
    for (std::size_t k = in_pos; k < in_total; ++k) pass.Unload(Wrap(kBlockStart + static_cast<unsigned>(k)));
  }
  Store16(a, kCountTotal, count_total);
  Store16(a, kFillPosition, static_cast<std::uint16_t>(fill));
  Store16(a, kMatchSuspended, static_cast<std::uint16_t>(cur));
  a[kLookahead] = static_cast<std::uint8_t>(lookahead);
  input_count = static_cast<std::uint16_t>(in_pos);

  if (stop_state == kFresh && out_pos + 2 > capacity) stop_state = kWaitOutput;
  if (stop_state != kFresh) {
    Store16(a, kMatchState, stop_state);
    output_count = static_cast<std::uint16_t>(out_pos);
    return false;
  }

  // End of block: the end symbol is counted but not added to the total.
  Store16(a, kSymbolCounts + 2 * kEndSymbol,
          static_cast<std::uint16_t>(Load16(a, kSymbolCounts + 2 * kEndSymbol) + 1));
  out[out_pos++] = kRepeatMarker;
  out[out_pos++] = kEndCode;
  a[kHuffmanState] = kFresh;
  a[kPendingBits] = 0;
  output_count = static_cast<std::uint16_t>(out_pos);
  return true;
}

}  // namespace

bool MatchPass(std::span<const std::uint8_t> input, std::uint16_t& input_count,
               std::span<std::uint8_t> output, std::uint16_t& output_count,
               std::span<std::uint8_t> work_area, bool final) {
  return MatchPassWith(input, input_count, output, output_count, work_area, final, false);
}

bool MatchPassWithSortedLinks(std::span<const std::uint8_t> input, std::uint16_t& input_count,
                              std::span<std::uint8_t> output, std::uint16_t& output_count,
                              std::span<std::uint8_t> work_area, bool final) {
  return MatchPassWith(input, input_count, output, output_count, work_area, final, true);
}

}  // namespace compress
