// memory.cpp - the memory budget and its zero-filled blocks.
#include "platform/memory.h"

#include <atomic>
#include <utility>

namespace platform {
namespace {

// One budget for the process, shared by every thread: a block is counted in
// one atomic step, so that packs on several threads never take more than the
// budget together.
constinit std::atomic<std::uint32_t> g_budget{kDefaultMemoryBudget};
constinit std::atomic<std::uint32_t> g_taken{0};

std::uint32_t FreeBytes(std::uint32_t budget, std::uint32_t taken) {
  return budget > taken ? budget - taken : 0;
}

}  // namespace

void SetMemoryBudget(std::uint32_t bytes) { g_budget.store(bytes); }

std::uint32_t LargestFreeBlock() { return FreeBytes(g_budget.load(), g_taken.load()); }

MemoryBlock AllocateZeroed(std::uint16_t size) {
  MemoryBlock block = ReserveBudget(size);
  if (!block.empty()) block.bytes_ = std::make_unique<std::uint8_t[]>(size);  // all 0
  return block;
}

MemoryBlock ReserveBudget(std::uint16_t size) {
  MemoryBlock block;
  if (size == 0) return block;
  std::uint32_t taken = g_taken.load();
  do {
    if (size > FreeBytes(g_budget.load(), taken)) return block;
  } while (!g_taken.compare_exchange_weak(taken, taken + size));
  block.size_ = size;
  return block;
}

MemoryBlock::MemoryBlock(MemoryBlock&& other) noexcept
    : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept {
  if (this != &other) {
    Release();
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MemoryBlock::~MemoryBlock() { Release(); }

void MemoryBlock::Release() {
  if (size_ == 0) return;
  g_taken.fetch_sub(static_cast<std::uint32_t>(size_));
  bytes_.reset();
  size_ = 0;
}

}  // namespace platform
