// memory.cpp - the memory budget and its zero-filled blocks.
#include "platform/memory.h"

#include <utility>

namespace platform {
namespace {

constinit std::uint32_t g_budget = kDefaultMemoryBudget;
constinit std::uint32_t g_taken = 0;

}  // namespace

void SetMemoryBudget(std::uint32_t bytes) { g_budget = bytes; }

std::uint32_t LargestFreeBlock() { return g_budget > g_taken ? g_budget - g_taken : 0; }

MemoryBlock AllocateZeroed(std::uint16_t size) {
  MemoryBlock block;
  if (size == 0 || size > LargestFreeBlock()) return block;
  block.bytes_ = std::make_unique<std::uint8_t[]>(size);  // value-initialised: all 0
  block.size_ = size;
  g_taken += size;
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
  g_taken -= static_cast<std::uint32_t>(size_);
  bytes_.reset();
  size_ = 0;
}

}  // namespace platform
