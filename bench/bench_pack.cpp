// bench_pack.cpp - the engine's speed on whole books, block by block as the
// block writer runs it, and the speed of reading the blocks back.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "compress/engine.h"
#include "tests/compress/engine_helpers.h"

namespace {

using engine_test::Bytes;
using engine_test::kBlockSize;
using engine_test::kBufferSize;
using engine_test::kTokenAreaSize;

constexpr std::size_t kBookSize = 1'500'000;

const Bytes& EnglishBook() {
  static const Bytes book = engine_test::EnglishText(1, kBookSize);
  return book;
}

// Text that repeats one short pattern: the longest hash chains.
const Bytes& PatternBook() {
  static const Bytes book = engine_test::RepeatedPattern("ab", kBookSize);
  return book;
}

struct Areas {
  Bytes work = Bytes(compress::WorkAreaSize());
  Bytes tokens = Bytes(kTokenAreaSize);
  Bytes coded = Bytes(kTokenAreaSize);
  Bytes run_length = Bytes(kBufferSize);
};

// One block through the trials; gives the payload length and method.
std::size_t PackBlock(std::span<const std::uint8_t> block, Areas& areas, int& method) {
  // The block writer takes every area zero-filled.
  std::fill(areas.work.begin(), areas.work.end(), 0);
  std::fill(areas.tokens.begin(), areas.tokens.end(), 0);
  std::fill(areas.coded.begin(), areas.coded.end(), 0);
  const auto length = static_cast<std::uint16_t>(block.size());
  compress::ResetCoder(areas.work);
  std::uint16_t in = length;
  std::uint16_t token_count = kTokenAreaSize;
  if (compress::MatchPass(block, in, areas.tokens, token_count, areas.work, true)) {
    in = token_count;
    std::uint16_t coded = kBufferSize;
    if (compress::HuffmanPass(areas.tokens, in, areas.coded, coded, areas.work, true) &&
        coded < length) {
      method = 11;
      return coded;
    }
  }
  std::fill(areas.run_length.begin(), areas.run_length.end(), 0);
  compress::ResetRunLength();
  in = length;
  std::uint16_t packed = kBufferSize;
  if (compress::PackRunLength(block, in, areas.run_length, packed, true) && packed < kBlockSize) {
    method = 3;
    return packed + 1u;
  }
  method = 2;
  return length;
}

void PackBook(benchmark::State& state, const Bytes& book) {
  Areas areas;
  std::size_t packed_size = 0;
  for (auto _ : state) {
    packed_size = 0;
    for (std::size_t at = 0; at < book.size(); at += kBlockSize) {
      const std::size_t n = std::min<std::size_t>(kBlockSize, book.size() - at);
      int method = 0;
      packed_size += 3 + PackBlock(std::span(book).subspan(at, n), areas, method);
    }
    benchmark::DoNotOptimize(packed_size);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * book.size()));
  state.counters["ratio"] = double(packed_size) / double(book.size());
}

void BM_PackEnglish(benchmark::State& state) { PackBook(state, EnglishBook()); }
void BM_PackPattern(benchmark::State& state) { PackBook(state, PatternBook()); }

void BM_DecodeEnglish(benchmark::State& state) {
  const Bytes& book = EnglishBook();
  std::vector<Bytes> payloads;
  for (std::size_t at = 0; at < book.size(); at += kBlockSize) {
    const std::size_t n = std::min<std::size_t>(kBlockSize, book.size() - at);
    payloads.push_back(engine_test::LzHuffmanPayload(std::span(book).subspan(at, n)).bytes);
  }
  Bytes out(kBlockSize);
  for (auto _ : state) {
    for (const Bytes& p : payloads) benchmark::DoNotOptimize(compress::DecodeLzHuffman(p, out));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * book.size()));
}

BENCHMARK(BM_PackEnglish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackPattern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeEnglish)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
