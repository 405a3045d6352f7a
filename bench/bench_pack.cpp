// bench_pack.cpp - packing speed on whole books, block by block through the
// block writer's trials (the engine and the memory it takes per block), and
// the speed of reading the blocks back.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "compress/engine.h"
#include "packer/block_writer.h"
#include "tests/compress/engine_helpers.h"

namespace {

using engine_test::Bytes;
using packer::BlockSize;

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

// One block through the block writer's own trials, in its order; gives the
// payload length.
std::size_t PackBlock(std::span<const std::uint8_t> block, Bytes& buffer) {
  std::copy(block.begin(), block.end(), buffer.begin());
  auto length = static_cast<std::uint16_t>(block.size());
  std::uint8_t method = packer::kMethodStored;
  packer::TryLzHuffman(buffer, length, method);
  if (method == packer::kMethodStored) packer::TryRunLength(buffer, length, method);
  return length;
}

void PackBook(benchmark::State& state, const Bytes& book) {
  Bytes buffer(packer::BufferSize);
  std::size_t packed_size = 0;
  for (auto _ : state) {
    packed_size = 0;
    for (std::size_t at = 0; at < book.size(); at += BlockSize) {
      const std::size_t n = std::min<std::size_t>(BlockSize, book.size() - at);
      packed_size += 3 + PackBlock(std::span(book).subspan(at, n), buffer);
    }
    benchmark::DoNotOptimize(packed_size);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(book.size()));
  state.counters["ratio"] = double(packed_size) / double(book.size());
}

void BM_PackEnglish(benchmark::State& state) { PackBook(state, EnglishBook()); }
void BM_PackPattern(benchmark::State& state) { PackBook(state, PatternBook()); }

void BM_DecodeEnglish(benchmark::State& state) {
  const Bytes& book = EnglishBook();
  std::vector<Bytes> payloads;
  for (std::size_t at = 0; at < book.size(); at += BlockSize) {
    const std::size_t n = std::min<std::size_t>(BlockSize, book.size() - at);
    payloads.push_back(engine_test::LzHuffmanPayload(std::span(book).subspan(at, n)).bytes);
  }
  Bytes out(BlockSize);
  for (auto _ : state) {
    for (const Bytes& p : payloads) benchmark::DoNotOptimize(compress::DecodeLzHuffman(p, out));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(book.size()));
}

BENCHMARK(BM_PackEnglish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackPattern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeEnglish)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
