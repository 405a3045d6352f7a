// packer_calls.cpp - the packer's one pack loop, as vbk calls it.
#include "vbk/packer_calls.h"

#include <algorithm>

#include "packer/block_pool.h"
#include "packer/block_writer.h"
#include "platform/memory.h"
#include "vbk/file_calls.h"

namespace vbk {
namespace {

// The most one pack holds at once: its block buffer and the LZ-Huffman
// trial's three areas.
constexpr std::uint32_t kMemoryPerPack = 128u * 1024u;

}  // namespace

std::size_t LargestPackableBook() { return static_cast<std::size_t>(packer::kLargestBookSize); }

unsigned AllowPacksAtOnce(unsigned packs) {
  platform::SetMemoryBudget(std::max(platform::kDefaultMemoryBudget, packs * kMemoryPerPack));
  return std::max(1u, packer::CoderThreads() / std::max(1u, packs));
}

std::string PackInto(const std::string& book_name, std::size_t size, platform::File& packed,
                     unsigned coder_threads) {
  platform::File book;
  const platform::Code code = platform::Open(book, book_name, platform::OpenMode::kReadOnly);
  if (code != platform::kOk) return CodeText("cannot open", code);
  packer::PackJob job;
  job.Threads = coder_threads;
  const packer::PackStatus status =
      packer::PackBook(job, book, packed, static_cast<std::int32_t>(size));
  (void)platform::Close(book);
  if (status.done()) return {};
  switch (status.end) {
    case packer::PackEnd::kRefused: return CodeText("cannot pack", status.code);
    default: return CodeText("packing failed", status.code);
  }
}

}  // namespace vbk
