// reference_match_finder.cpp - the match pass as first written: every
// position walks the whole hash chain of its triple, oldest to newest. It is
// the definition of the choices that the engine's faster search must repeat.
// The token stream comment in compress/match_finder.cpp describes both.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "compress/engine.h"
#include "compress/format.h"
#include "compress/work_area.h"
#include "tests/compress/reference_match_finder.h"
#include "platform/little_endian.h"

namespace reference {
namespace {

using namespace compress::work_area;
using compress::kWorkAreaSize;
namespace format = compress::format;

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

// Pass states of a stopped match pass.
inline constexpr std::uint16_t kWaitOutput = 1;
inline constexpr std::uint16_t kWaitInputAfterLiteral = 2;
inline constexpr std::uint16_t kWaitInputInMatch = 3;
inline constexpr std::uint16_t kWaitFirstLoad = 4;

static_assert(kWindowSize == format::kFarthestMatch + kLookaheadSize);
static_assert(kWindowCopy == kWindow + kWindowSize, "the copy follows the window directly");

inline unsigned Wrap(unsigned p) { return p >= kWindowSize ? p - kWindowSize : p; }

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

  void HalveCounts() {
    std::uint16_t total = 0;
    for (unsigned s = 0; s < kSymbolCount; ++s) {
      const auto halved = static_cast<std::uint16_t>((counts[s] + 1) / 2);
      counts.Set(s, halved);
      total = static_cast<std::uint16_t>(total + halved);
    }
    Store16(a, kCountTotal, total);
  }

  void Count(unsigned symbol) {
    counts.Set(symbol, static_cast<std::uint16_t>(counts[symbol] + 1));
    const auto total = static_cast<std::uint16_t>(Load16(a, kCountTotal) + 1);
    Store16(a, kCountTotal, total);
    if (total == kHalveAt) HalveCounts();
  }

  // The longest earlier string equal to the text at cur: its length (1 for
  // none) and, for 3 or more, its position.
  unsigned LongestMatch(unsigned cur, unsigned& match_pos) const {
    const std::uint8_t b0 = Byte(cur);
    const std::uint8_t b1 = Byte(cur + 1);
    const std::uint8_t b2 = Byte(cur + 2);
    if (b0 == b1 && b1 == b2) {
      const unsigned before = cur == 0 ? kWindowSize - 1 : cur - 1;
      if (Byte(before) == b0) {
        unsigned len = kShortestMatch;
        while (len < kLongestMatch && Byte(cur + len) == b0) ++len;
        match_pos = before;
        return len;
      }
      if (Byte(cur + 3) == b0) return 1;
    }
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

bool ReferenceMatchPass(std::span<const std::uint8_t> input, std::uint16_t& input_count,
               std::span<std::uint8_t> output, std::uint16_t& output_count,
               std::span<std::uint8_t> work_area, bool final) {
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

  StartBlock(pass);
  lookahead = static_cast<unsigned>(std::min<std::size_t>(kLookaheadSize, in_total));
  if (lookahead > 0) std::memcpy(a + kWindow + kBlockStart, input.data(), lookahead);
  in_pos = lookahead;

  if (lookahead < kLookaheadSize && !final) {
    stop_state = kWaitFirstLoad;
  } else if (lookahead > 0) {
    LinkPresetSpaces(pass);
    for (;;) {
      unsigned match_pos = 0;
      unsigned len = pass.LongestMatch(cur, match_pos);
      pass.ChainAppend(cur);
      if (len > lookahead) len = lookahead;
      if (out_pos + kTokenRoom >= capacity) {
        stop_state = kWaitOutput;
        break;
      }
      if (len < kShortestMatch) {
        const std::uint8_t b = pass.Byte(cur);
        out[out_pos++] = b;
        if (b == kRepeatMarker) out[out_pos++] = kRepeatMarker;
        pass.Count(b);
        pass.ChainDrop(fill);
        if (in_pos < in_total) {
          pass.PutByte(fill, input[in_pos++]);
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
      pass.Count(kMatchSymbolBase + len);
      for (unsigned k = 0; k < len; ++k) pass.ChainDrop(Wrap(fill + k));
      const auto copied = static_cast<unsigned>(std::min<std::size_t>(len, in_total - in_pos));
      for (unsigned k = 0; k < copied; ++k) {
        pass.PutByte(fill, input[in_pos++]);
        fill = Wrap(fill + 1);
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
      for (unsigned k = 1; k < len; ++k) pass.ChainAppend(Wrap(cur + k));
      cur = Wrap(cur + len);
    }
  }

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

}  // namespace reference
