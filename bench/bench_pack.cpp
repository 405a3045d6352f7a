// bench_pack.cpp - packing speed on books of the largest size, block by
// block through the block writer's trials (the engine and the memory it
// takes per block), and the speed of reading the blocks back. The books are
// ordinary text and the shapes that make a match finder work hardest.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "compress/engine.h"
#include "packer/block_writer.h"
#include "tests/compress/engine_helpers.h"

namespace {

using engine_test::Bytes;
using packer::BlockSize;

constexpr std::size_t kBookSize = 1'567'743;  // the largest book the index can reach

// One book per shape, made once.
const Bytes& Book(int shape) {
  static const std::vector<std::function<Bytes()>> makers = {
      [] { return engine_test::MixedText(1, kBookSize); },
      [] { return engine_test::RepeatedPattern("ab", kBookSize); },
      // Thousands of different triples on the chain of three spaces.
      [] { return engine_test::CollidingTriples(1, kBookSize, 4096); },
      // Long chains of one triple whose matches stay short.
      [] { return engine_test::RandomOver(1, "ab", kBookSize); },
      [] { return engine_test::RandomOver(1, "abcd", kBookSize); },
      [] { return engine_test::FibonacciWord(kBookSize); },
      // Over "ab" with a random byte every 20: more than 256 triples.
      [] { return engine_test::Sprinkled(1, "ab", 20, kBookSize); },
      // Per block, random bytes in front of text over "ab".
      [] { return engine_test::NoiseThenLetters(1, 1000, "ab", BlockSize, kBookSize); },
      [] { return engine_test::NoiseThenLetters(1, 300, "ab", BlockSize, kBookSize); },
      // Runs of "ab" that agree with many earlier ones for 12 to 59 bytes.
      [] { return engine_test::PeriodicRuns(1, kBookSize); },
  };
  static std::vector<Bytes> books(makers.size());
  auto& book = books[static_cast<std::size_t>(shape)];
  if (book.empty()) book = makers[static_cast<std::size_t>(shape)]();
  return book;
}

const char* const kShapeNames[] = {"mixed text", "ab repeated", "colliding triples",
                                   "two letters", "four letters", "fibonacci",
                                   "sprinkle20", "m1000_ab", "m300_ab", "periodic runs"};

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

void BM_Pack(benchmark::State& state) {
  const Bytes& book = Book(static_cast<int>(state.range(0)));
  state.SetLabel(kShapeNames[state.range(0)]);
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

void BM_Decode(benchmark::State& state) {
  const Bytes& book = Book(static_cast<int>(state.range(0)));
  state.SetLabel(kShapeNames[state.range(0)]);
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

BENCHMARK(BM_Pack)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
