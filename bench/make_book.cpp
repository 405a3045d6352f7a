// make_book.cpp - writes one of the benchmark books to standard output, for
// scripts/compare-speed.sh: make_book SHAPE [SIZE], SHAPE one of mixed, ab,
// colliding, two-letters, four-letters, fibonacci, m1000_ab, m300_ab,
// periodic-runs, or sprinkleN[_LETTERS]: random LETTERS ("ab" when none
// are given) with a random byte at every N-th place, or scatterN[_LETTERS]:
// the same with each place a random byte one time in N.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/compress/engine_helpers.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: make_book SHAPE [SIZE]\n", stderr);
    return 2;
  }
  const std::string_view shape = argv[1];
  const std::size_t size = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1'567'743;
  engine_test::Bytes book;
  if (shape == "mixed") book = engine_test::MixedText(1, size);
  else if (shape == "ab") book = engine_test::RepeatedPattern("ab", size);
  else if (shape == "colliding") book = engine_test::CollidingTriples(1, size, 4096);
  else if (shape == "two-letters") book = engine_test::RandomOver(1, "ab", size);
  else if (shape == "four-letters") book = engine_test::RandomOver(1, "abcd", size);
  else if (shape == "fibonacci") book = engine_test::FibonacciWord(size);
  else if (shape.starts_with("sprinkle") || shape.starts_with("scatter")) {
    const bool scatter = shape.starts_with("scatter");
    const std::string_view rest = shape.substr(scatter ? 7 : 8);
    const std::size_t cut = std::min(rest.find('_'), rest.size());
    const std::string_view letters = cut < rest.size() ? rest.substr(cut + 1) : "ab";
    const std::size_t every = std::strtoull(std::string(rest.substr(0, cut)).c_str(), nullptr, 10);
    if (every < 2 || letters.empty()) {
      std::fputs("make_book: sprinkleN_LETTERS and scatterN_LETTERS need N of 2 or more and some letters\n",
                 stderr);
      return 2;
    }
    book = scatter ? engine_test::Scattered(1, letters, every, size)
                   : engine_test::Sprinkled(1, letters, every, size);
  }
  else if (shape == "m1000_ab") book = engine_test::NoiseThenLetters(1, 1000, "ab", 6124, size);
  else if (shape == "m300_ab") book = engine_test::NoiseThenLetters(1, 300, "ab", 6124, size);
  else if (shape == "periodic-runs") book = engine_test::PeriodicRuns(1, size);
  else {
    std::fprintf(stderr, "make_book: unknown shape %.*s\n", static_cast<int>(shape.size()),
                 shape.data());
    return 2;
  }
  return std::fwrite(book.data(), 1, book.size(), stdout) == book.size() ? 0 : 1;
}
