// engine_helpers.h - running the engine the way the block writer does, and
// seeded data for the engine's tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compress/engine.h"

namespace engine_test {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint16_t kBlockSize = 6124;
inline constexpr std::uint16_t kBufferSize = 2 * kBlockSize;     // 12248
inline constexpr std::uint16_t kTokenAreaSize = 4 * kBlockSize;  // 24496

// "41 90 04" -> {0x41, 0x90, 0x04}
Bytes Hex(std::string_view text);
std::string ToHex(std::span<const std::uint8_t> bytes);
Bytes Repeat(std::uint8_t byte, std::size_t count);
Bytes Concat(std::initializer_list<Bytes> parts);
Bytes FromText(std::string_view text);

// A zero-filled work area, as the block writer takes it.
Bytes FreshWorkArea();

struct Outcome {
  bool ok = false;
  Bytes bytes;
  std::uint16_t consumed = 0;
};

// The first byte, then PackRunLength over the block (capacity 12248 unless
// given).
Outcome RunLengthPayload(std::span<const std::uint8_t> block, std::uint16_t capacity = kBufferSize);

// MatchPass over the block into a token area (capacity 24496 unless given);
// `work_area` is left as the pass leaves it.
Outcome TokenStream(std::span<const std::uint8_t> block, Bytes& work_area,
                    std::uint16_t capacity = kTokenAreaSize);
Outcome TokenStream(std::span<const std::uint8_t> block);

// HuffmanPass over `tokens` with the work area that MatchPass left, into
// room of `capacity` bytes (12248 unless given).
Outcome CodeTokens(std::span<const std::uint8_t> tokens, Bytes& work_area,
                   std::uint16_t capacity = kBufferSize);

// MatchPass then HuffmanPass (capacity 12248), as the block writer runs them.
Outcome LzHuffmanPayload(std::span<const std::uint8_t> block);

// --- Seeded data ---
// English-like text of words from a fixed list, with punctuation and line
// ends.
Bytes EnglishText(std::uint32_t seed, std::size_t size);
// C-like source text with indentation and repeated keywords.
Bytes SourceCode(std::uint32_t seed, std::size_t size);
Bytes RandomBytes(std::uint32_t seed, std::size_t size);
// Runs of random bytes (lengths 1 to 400), 90h among them.
Bytes LongRuns(std::uint32_t seed, std::size_t size);
// A short pattern repeated.
Bytes RepeatedPattern(std::string_view pattern, std::size_t size);

// English text and source code in turns of a few hundred bytes.
Bytes MixedText(std::uint32_t seed, std::size_t size);
// Random text over the given letters.
Bytes RandomOver(std::uint32_t seed, std::string_view letters, std::size_t size);
// Triples that share the 12-bit chain hash of three spaces, `kinds`
// different ones (up to 4096) drawn at random, with a space now and then.
Bytes CollidingTriples(std::uint32_t seed, std::size_t size, std::size_t kinds);
// Random text over the given letters with a random byte of any value at
// every `every`-th position.
Bytes Sprinkled(std::uint32_t seed, std::string_view letters, std::size_t every, std::size_t size);
// Random text over the given letters in which each position holds a random
// byte of any value instead, one time in `one_in`.
Bytes Scattered(std::uint32_t seed, std::string_view letters, std::size_t one_in, std::size_t size);
// Per block of `block` bytes: `noise` random bytes, then random text over
// the given letters to the block's end.
Bytes NoiseThenLetters(std::uint32_t seed, std::size_t noise, std::string_view letters,
                       std::size_t block, std::size_t size);
// Runs of a short pattern ("ab" repeated), each 12 to 59 bytes long,
// between random bytes (or bytes of `breaks`): many earlier strings agree
// with each run for a dozen bytes or more, few for 60.
Bytes PeriodicRuns(std::uint32_t seed, std::size_t size, std::string_view breaks = {});
// The Fibonacci word over 'a' and 'b' (a, ab, aba, abaab, ...).
Bytes FibonacciWord(std::size_t size);
// Runs of one byte (lengths 1 to 70) with isolated triples between them.
Bytes RunsAndTriples(std::uint32_t seed, std::size_t size);
// A random pattern of 1 to 9 bytes (90h and zero bytes among them)
// repeated.
Bytes ShortPeriod(std::uint32_t seed, std::size_t size);

// One of seven shapes by seed: mixed text, random bytes, two letters, long
// runs, colliding triples, eight letters, a short period.
Bytes ShapedBlock(std::uint32_t seed, std::size_t size);

// Runs that code as one literal and one match each: run i is `literals[i]`
// repeated `lengths[i] + 1` times. Byte and length lists are built from
// weights so that the block's symbol counts come out as given.
Bytes RunsBlock(const std::vector<std::pair<std::uint8_t, unsigned>>& literal_weights,
                const std::vector<std::pair<unsigned, unsigned>>& length_weights);

}  // namespace engine_test
