// memory.h - a memory budget that stands for the old system's free memory.
//
// Blocks of up to 65535 bytes are taken zero-filled and counted against the
// budget; a block gives its bytes back when it is destroyed. The default
// budget is far above what any real run needs; tests set a small one to reach
// the out-of-memory paths. The budget is one for the process: blocks may be
// taken and given back from several threads at once, and all of them
// together never exceed it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace platform {

inline constexpr std::uint32_t kDefaultMemoryBudget = 640u * 1024u;

// Sets the bytes that are free while nothing is taken. Blocks already taken
// stay counted against the new budget.
void SetMemoryBudget(std::uint32_t bytes);

// The size of the largest free block: the budget left.
[[nodiscard]] std::uint32_t LargestFreeBlock();

// A zero-filled block, owned (or only its share of the budget, from
// ReserveBudget); empty when the budget refused it.
class MemoryBlock {
 public:
  MemoryBlock() = default;
  MemoryBlock(MemoryBlock&& other) noexcept;
  MemoryBlock& operator=(MemoryBlock&& other) noexcept;
  MemoryBlock(const MemoryBlock&) = delete;
  MemoryBlock& operator=(const MemoryBlock&) = delete;
  ~MemoryBlock();

  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::uint8_t* data() { return bytes_.get(); }
  [[nodiscard]] std::span<std::uint8_t> span() { return {bytes_.get(), size_}; }

  // Gives the bytes back early; the block is empty afterwards.
  void Release();

 private:
  friend MemoryBlock AllocateZeroed(std::uint16_t size);
  friend MemoryBlock ReserveBudget(std::uint16_t size);
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

// Takes `size` bytes (1 to 65535), every byte 0. Gives an empty block when
// the budget left is smaller than `size` or `size` is 0.
[[nodiscard]] MemoryBlock AllocateZeroed(std::uint16_t size);

// Takes `size` bytes of the budget as AllocateZeroed does, with the same
// refusals, but no memory: for a block whose bytes are not used, such as
// the areas of a trial that another thread has coded already. Its data()
// is null.
[[nodiscard]] MemoryBlock ReserveBudget(std::uint16_t size);

}  // namespace platform
