// engine_helpers.cpp - running the engine as the block writer does; seeded data.

#include "tests/compress/engine_helpers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

namespace engine_test {

// Characters that are not hex digits are skipped without ending a pair, so "4 1" still gives 0x41.
// A last digit without a partner is dropped: "41 9" gives {0x41}.
Bytes Hex(std::string_view text) {
  Bytes out;
  unsigned value = 0;
  int digits = 0;
  for (char c : text) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (d < 0) continue;
    value = value * 16 + static_cast<unsigned>(d);
    if (++digits == 2) {
      out.push_back(static_cast<std::uint8_t>(value));
      value = 0;
      digits = 0;
    }
  }
  return out;
}

// Writes the form that Hex reads, in capitals with one space between bytes and none at the end, so
// that payloads can be compared as strings and a failed check prints readable bytes.
std::string ToHex(std::span<const std::uint8_t> bytes) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    if (i > 0) out += ' ';
    out += buf;
  }
  return out;
}

Bytes Repeat(std::uint8_t byte, std::size_t count) { return Bytes(count, byte); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes FromText(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes FreshWorkArea() { return Bytes(compress::WorkAreaSize(), 0); }

// The counts go in as the bytes offered and the room, and come back as the bytes consumed and
// written. They are 16 bits wide, so a block must stay below 65536 bytes.
Outcome RunLengthPayload(std::span<const std::uint8_t> block, std::uint16_t capacity) {
  Outcome r;
  Bytes out(capacity, 0);
  auto in_count = static_cast<std::uint16_t>(block.size());
  std::uint16_t out_count = capacity;
  compress::RunLengthState state;
  r.ok = compress::PackRunLength(state, block, in_count, out, out_count, true);
  r.consumed = in_count;
  // The block's first byte goes ahead of the pass's output and outside `capacity`, so the result
  // can be one byte longer than the room given. An empty block has no first byte to read.
  if (!block.empty()) r.bytes.push_back(block[0]);
  r.bytes.insert(r.bytes.end(), out.begin(), out.begin() + out_count);
  return r;
}

Outcome TokenStream(std::span<const std::uint8_t> block, Bytes& work_area,
                    std::uint16_t capacity) {
  Outcome r;
  Bytes out(capacity, 0);
  auto in_count = static_cast<std::uint16_t>(block.size());
  std::uint16_t out_count = capacity;
  // The coder is reset here and not in CodeTokens, because the Huffman pass needs the work area as
  // MatchPass leaves it.
  compress::ResetCoder(work_area);
  r.ok = compress::MatchPass(block, in_count, out, out_count, work_area, true);
  r.consumed = in_count;
  r.bytes.assign(out.begin(), out.begin() + out_count);
  return r;
}

Outcome TokenStream(std::span<const std::uint8_t> block) {
  Bytes area = FreshWorkArea();
  return TokenStream(block, area);
}

Outcome CodeTokens(std::span<const std::uint8_t> tokens, Bytes& work_area,
                   std::uint16_t capacity) {
  Outcome r;
  // The buffer holds at least kTokenAreaSize bytes even for a small `capacity`; the limit reaches
  // the pass through `out_count` alone. With a capacity of 100 the buffer still has 24496 bytes.
  Bytes out(std::max<std::size_t>(capacity, kTokenAreaSize), 0);
  auto in_count = static_cast<std::uint16_t>(tokens.size());
  std::uint16_t out_count = capacity;
  r.ok = compress::HuffmanPass(tokens, in_count, out, out_count, work_area, true);
  r.consumed = in_count;
  r.bytes.assign(out.begin(), out.begin() + out_count);
  return r;
}

// Both passes share one work area, which carries the symbol counts from the first to the second.
// On success `consumed` counts token bytes, not block bytes; if the match pass fails, its own
// outcome comes back.
Outcome LzHuffmanPayload(std::span<const std::uint8_t> block) {
  Bytes area = FreshWorkArea();
  Outcome tokens = TokenStream(block, area);
  if (!tokens.ok) return tokens;
  return CodeTokens(tokens.bytes, area);
}

namespace {

// The order sets how often a word is drawn, and each word must begin with a lower-case letter for
// the capitals in EnglishText. Any change here alters the text of every seed.
constexpr std::array<std::string_view, 48> kWords = {
    "the",   "of",     "and",    "a",      "to",     "in",     "is",      "you",
    "that",  "it",     "he",     "was",    "for",    "on",     "are",     "as",
    "with",  "his",    "they",   "at",     "be",     "this",   "have",    "from",
    "door",  "castle", "dragon", "forest", "travel", "north",  "silver",  "lantern",
    "river", "open",   "quietly", "ancient", "window", "stairs", "between", "remember",
    "page",  "menu",   "chapter", "return", "garden", "shadow", "morning", "whisper",
};

}  // namespace

Bytes EnglishText(std::uint32_t seed, std::size_t size) {
  std::mt19937 rng(seed);
  // Zipf-like: early words far more often than late ones.
  std::vector<double> weights;
  // The first word has weight 1 and the last 1/48, so "the" comes up about 48 times as often as
  // "whisper".
  for (std::size_t i = 0; i < kWords.size(); ++i) weights.push_back(1.0 / double(i + 1));
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
  Bytes out;
  bool capital = true;
  std::size_t line = 0;
  while (out.size() < size) {
    std::string word(kWords[pick(rng)]);
    if (capital) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    capital = false;
    out.insert(out.end(), word.begin(), word.end());
    line += word.size();
    // One word in twenty on average is followed by a full stop, which makes the next word a
    // capital one, and one in twenty by a comma.
    const auto r = static_cast<unsigned>(rng() % 20);
    if (r == 0) {
      out.push_back('.');
      capital = true;
    } else if (r == 1) {
      out.push_back(',');
    }
    // `line` counts letters and spaces but not punctuation. The break comes after the word that
    // takes it past 60, so words are never split by a line end.
    if (line > 60) {
      out.push_back('\r');
      out.push_back('\n');
      line = 0;
    } else {
      out.push_back(' ');
      ++line;
    }
  }
  // The loop stops at or past `size`; the cut may fall inside a word or between CR and LF.
  out.resize(size);
  return out;
}

Bytes SourceCode(std::uint32_t seed, std::size_t size) {
  static constexpr std::array<std::string_view, 12> kLines = {
      "if (count > limit) {", "return status;",       "for (int i = 0; i < n; ++i) {",
      "}",                    "total += weight[i];",  "static const int kSize = 6124;",
      "// Moves the pairs up.", "else {",             "buffer[pos++] = value;",
      "while (f != t) {",     "value = value * 2 + bit;", "break;",
  };
  std::mt19937 rng(seed);
  Bytes out;
  int indent = 0;
  while (out.size() < size) {
    std::string_view line = kLines[rng() % kLines.size()];
    // A closing brace steps out before its line is written and an opening one steps in after, so
    // the two line up. Lines are drawn at random, so braces need not balance: the depth stays
    // between 0 and 6.
    if (line == "}" && indent > 0) --indent;
    out.insert(out.end(), static_cast<std::size_t>(indent) * 2, ' ');
    out.insert(out.end(), line.begin(), line.end());
    out.push_back('\n');
    if (line.back() == '{' && indent < 6) ++indent;
  }
  out.resize(size);
  return out;
}

// Takes one draw per byte, so a longer result from the same seed begins with the shorter one.
Bytes RandomBytes(std::uint32_t seed, std::size_t size) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

Bytes LongRuns(std::uint32_t seed, std::size_t size) {
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    // A quarter of the draws force 90h, and the rest may hit it by chance. Neighbouring runs that
    // draw the same byte join, so a run in the result can exceed 400 bytes.
    const auto byte = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0x90 : rng());
    const std::size_t len = 1 + rng() % 400;
    out.insert(out.end(), len, byte);
  }
  out.resize(size);
  return out;
}

// The pattern must not be empty when `size` is above 0, or the loop would never end. "abc" at size
// 7 gives "abcabca".
Bytes RepeatedPattern(std::string_view pattern, std::size_t size) {
  Bytes out;
  while (out.size() < size) out.insert(out.end(), pattern.begin(), pattern.end());
  out.resize(size);
  return out;
}

Bytes MixedText(std::uint32_t seed, std::size_t size) {
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    const std::size_t part = 200 + rng() % 600;
    // Each part gets a seed of its own, so the outer generator advances by three draws per part
    // whatever the part holds.
    const auto part_seed = static_cast<std::uint32_t>(rng());
    const Bytes text = rng() % 2 == 0 ? EnglishText(part_seed, part) : SourceCode(part_seed, part);
    out.insert(out.end(), text.begin(), text.end());
  }
  out.resize(size);
  return out;
}

// `letters` must not be empty. A letter given twice is drawn twice as often.
Bytes RandomOver(std::uint32_t seed, std::string_view letters, std::size_t size) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(letters[rng() % letters.size()]);
  return out;
}

Bytes Sprinkled(std::uint32_t seed, std::string_view letters, std::size_t every, std::size_t size) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) {
    // With `every` at 4 the random bytes stand at positions 3, 7, 11 and so on; `every` must not
    // be 0.
    out[i] = static_cast<std::uint8_t>(i % every == every - 1 ? rng()
                                                              : static_cast<std::uint8_t>(letters[rng() % letters.size()]));
  }
  return out;
}

Bytes Scattered(std::uint32_t seed, std::string_view letters, std::size_t one_in, std::size_t size) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) {
    // The choice takes a draw of its own, apart from the one for the value, so the byte's value
    // does not depend on the test that picked it.
    const bool random = rng() % one_in == 0;
    b = random ? static_cast<std::uint8_t>(rng())
               : static_cast<std::uint8_t>(letters[rng() % letters.size()]);
  }
  return out;
}

Bytes NoiseThenLetters(std::uint32_t seed, std::size_t noise, std::string_view letters,
                       std::size_t block, std::size_t size) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) {
    // With `block` 10 and `noise` 3, offsets 0 to 2 of each block are random and 3 to 9 are
    // letters.
    out[i] = static_cast<std::uint8_t>(i % block < noise ? rng()
                                                         : static_cast<std::uint8_t>(letters[rng() % letters.size()]));
  }
  return out;
}

Bytes PeriodicRuns(std::uint32_t seed, std::size_t size, std::string_view breaks) {
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    const std::size_t run = 12 + rng() % 48;
    // Each run starts again at 'a', so runs agree from their first byte.
    for (std::size_t k = 0; k < run; ++k) out.push_back(static_cast<std::uint8_t>("ab"[k % 2]));
    // Drawn whether or not `breaks` is given, so one seed yields the same run lengths either way.
    const auto r = rng();
    out.push_back(breaks.empty() ? static_cast<std::uint8_t>(r)
                                 : static_cast<std::uint8_t>(breaks[r % breaks.size()]));
  }
  out.resize(size);
  return out;
}

namespace {

// Every triple whose chain hash equals that of three spaces.
std::vector<Bytes> TriplesOnTheSpaceChain() {
  auto hash = [](unsigned b0, unsigned b1, unsigned b2) { return (b0 << 4) ^ (b1 << 2) ^ b2; };
  // 200h ^ 80h ^ 20h = 2A0h.
  const unsigned spaces = hash(0x20, 0x20, 0x20);
  std::vector<Bytes> triples;
  for (unsigned b0 = 0; b0 < 256; ++b0) {
    for (unsigned b1 = 0; b1 < 256; ++b1) {
      // XOR undoes itself, so each pair b0, b1 leaves one candidate for b2, kept only if it fits a
      // byte. 21h, 20h gives 30h and is kept; 30h, 20h gives 120h and is dropped. In all 4096
      // triples remain.
      const unsigned b2 = spaces ^ (b0 << 4) ^ (b1 << 2);
      if (b2 < 256 && hash(b0, b1, b2) == spaces) {
        triples.push_back({static_cast<std::uint8_t>(b0), static_cast<std::uint8_t>(b1),
                           static_cast<std::uint8_t>(b2)});
      }
    }
  }
  return triples;
}

}  // namespace

Bytes CollidingTriples(std::uint32_t seed, std::size_t size, std::size_t kinds) {
  static const std::vector<Bytes> triples = TriplesOnTheSpaceChain();
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    // Draws from the first `kinds` triples in order of b0, then b1, so up to 64 kinds all start
    // with a zero byte. `kinds` must be at least 1.
    const Bytes& t = triples[rng() % std::min(kinds, triples.size())];
    out.insert(out.end(), t.begin(), t.end());
    if (rng() % 4 == 0) out.push_back(' ');
  }
  out.resize(size);
  return out;
}

// Each word is the last one followed by the one before it, so every word begins with its
// predecessor and the cut leaves a true prefix: size 6 cuts "abaababa" to "abaaba".
Bytes FibonacciWord(std::size_t size) {
  Bytes a = {'a'};
  Bytes b = {'a', 'b'};
  while (b.size() < size) {
    Bytes next = b;
    next.insert(next.end(), a.begin(), a.end());
    a = std::move(b);
    b = std::move(next);
  }
  b.resize(size);
  return b;
}

Bytes RunsAndTriples(std::uint32_t seed, std::size_t size) {
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    const auto byte = static_cast<std::uint8_t>("ab \x90"[rng() % 4]);
    out.insert(out.end(), 1 + rng() % 70, byte);
    const std::size_t triples = rng() % 3;
    for (std::size_t k = 0; k < triples; ++k) {
      // The triples are "cdc", "ded" and "efe", which share no byte with the runs and so never
      // lengthen one.
      const auto t = static_cast<std::uint8_t>('c' + rng() % 3);
      out.insert(out.end(), {t, static_cast<std::uint8_t>(t + 1), t});
    }
  }
  out.resize(size);
  return out;
}

Bytes ShortPeriod(std::uint32_t seed, std::size_t size) {
  std::mt19937 rng(seed);
  Bytes pattern(1 + rng() % 9);
  for (auto& b : pattern) b = static_cast<std::uint8_t>("ab \x90\x00"[rng() % 5]);
  // The length is passed explicitly because the pattern may hold zero bytes, where a plain C
  // string would end.
  return RepeatedPattern(std::string_view(reinterpret_cast<const char*>(pattern.data()), pattern.size()),
                         size);
}

// The seed picks the shape and also feeds its generator, so consecutive seeds go through all seven
// shapes, each time with new data.
Bytes ShapedBlock(std::uint32_t seed, std::size_t size) {
  switch (seed % 7) {
    case 0: return MixedText(seed, size);
    case 1: return RandomBytes(seed, size);
    case 2: return RandomOver(seed, "ab", size);
    case 3: return LongRuns(seed, size);
    case 4: return CollidingTriples(seed, size, 4096);
    case 5: return RandomOver(seed, "abcdefgh", size);
    default: return ShortPeriod(seed, size);
  }
}

Bytes RunsBlock(const std::vector<std::pair<std::uint8_t, unsigned>>& literal_weights,
                const std::vector<std::pair<unsigned, unsigned>>& length_weights) {
  // Byte order: always the byte with most runs left that differs from the
  // one before, so that no two runs join.
  std::vector<std::pair<std::uint8_t, unsigned>> left = literal_weights;
  std::vector<std::uint8_t> bytes;
  int previous = -1;
  for (;;) {
    int best = -1;
    for (std::size_t i = 0; i < left.size(); ++i) {
      if (left[i].second == 0 || left[i].first == previous) continue;
      // On a tie the entry listed first wins, which keeps the order fixed for given weights.
      if (best < 0 || left[i].second > left[static_cast<std::size_t>(best)].second) {
        best = static_cast<int>(i);
      }
    }
    // Also ends when only the previous byte has runs left, and those are dropped: weights a 3, b 1
    // give "aba" and lose one a.
    if (best < 0) break;
    auto& chosen = left[static_cast<std::size_t>(best)];
    bytes.push_back(chosen.first);
    previous = chosen.first;
    --chosen.second;
  }
  std::vector<unsigned> lengths;
  for (const auto& [length, weight] : length_weights) lengths.insert(lengths.end(), weight, length);
  Bytes out;
  // The longer list is cut to the shorter, so the counts come out as given only when both weight
  // lists have equal sums and no byte runs were dropped above.
  const std::size_t runs = std::min(bytes.size(), lengths.size());
  // The extra byte is the literal that the match then repeats: length 3 gives four equal bytes.
  for (std::size_t i = 0; i < runs; ++i) out.insert(out.end(), lengths[i] + 1, bytes[i]);
  return out;
}

}  // namespace engine_test
