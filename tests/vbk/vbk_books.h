// vbk_books.h - the books vbk's tests pack, unpack and index.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/compress/engine_helpers.h"

namespace vbk_test {

struct TestBook {
  std::string name;
  std::string bytes;
};

inline std::string Text(const engine_test::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

inline std::string ExampleBook() {
  std::ifstream in(EXAMPLE_BOOK, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every size the block layout treats apart, and every kind of block.
inline std::vector<TestBook> PackTestBooks() {
  return {
      {"GARDEN", ExampleBook()},
      {"EMPTY", ""},
      {"ONEBYTE", "x"},
      {"BLOCK", Text(engine_test::EnglishText(1, 6124))},
      {"BLOCKPLUS", Text(engine_test::EnglishText(2, 6125))},
      {"ENGLISH", Text(engine_test::EnglishText(3, 100000))},
      {"SOURCE", Text(engine_test::SourceCode(4, 30000))},
      {"RANDOM", Text(engine_test::RandomBytes(5, 20000))},
      {"RUNS", Text(engine_test::LongRuns(6, 40000))},
      {"LARGEST", Text(engine_test::EnglishText(7, 1567743))},
  };
}

}  // namespace vbk_test
