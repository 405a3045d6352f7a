// block_pool.h - the LZ-Huffman trials of the blocks ahead, on a few threads.
//
// Blocks are coded independently: a fresh work area for each, nothing
// carried from one block to the next. So the costly part of a record, the
// LZ-Huffman trial, can run for the blocks ahead while the pack loop writes
// the block in hand. The pool only codes. Every read, write, memory check
// and progress step stays in the pack loop, on the caller's thread and in the
// order of the serial loop, which takes the pool's outcome in place of
// running the trial itself; so the packed bytes, the console and every
// failure are those of the serial loop.
//
// The pool's areas are memory of its own, outside the memory budget that the
// pack loop's checks consult: per thread a work area, a token area and a
// coded area (79 KB), per slot a block and its payload (12 KB), two slots more than threads.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "compress/engine.h"
#include "packer/packed_layout.h"

namespace packer {

// The most threads a pack uses when CORVANE_THREADS asks for them.
inline constexpr unsigned kMaxCoderThreads = 16;
// The most it takes of the machine's processors unasked. Each thread holds
// 110 to 260 KB (its areas and the match finder's stack, the most on books
// that need the longer links), and past 8 the thread that reads and writes
// the book sets the pace: 8 keep corvane under 4 MB.
inline constexpr unsigned kDefaultCoderThreads = 8;

// Threads for a pack: CORVANE_THREADS when it holds a number from 1 to 16,
// else as many as the processors the program may run on, at most 8. 1 is
// the serial loop.
[[nodiscard]] unsigned CoderThreads();

// The coding of the LZ-Huffman trial in the areas given (the work area of
// compress::kWorkAreaSize bytes, the token area of 4 x BlockSize, the coded
// area of at least BufferSize): true when the coded block is shorter than the
// block; then the first `coded_count` bytes of `coded_area` are its payload.
[[nodiscard]] bool CodeLzHuffman(std::span<const std::uint8_t> block,
                                 std::span<std::uint8_t> work_area,
                                 std::span<std::uint8_t> token_area,
                                 std::span<std::uint8_t> coded_area, std::uint16_t& coded_count);

// What the trial of one block gave.
struct LzOutcome {
  bool won = false;
  std::uint16_t length = 0;  // payload bytes when it won
  std::array<std::uint8_t, BlockSize> payload{};
};

class LzTrialPool {
 public:
  // `threads` workers, at least 1; blocks number 0, 1, 2, ... in book order,
  // and at most Depth() of them are in the pool at once.
  explicit LzTrialPool(unsigned threads);
  ~LzTrialPool();
  LzTrialPool(const LzTrialPool&) = delete;
  LzTrialPool& operator=(const LzTrialPool&) = delete;

  [[nodiscard]] std::uint32_t Depth() const { return static_cast<std::uint32_t>(slots_.size()); }

  // The BlockSize bytes where block `number` is to be read; its slot must be
  // free (the block Depth() before it released).
  [[nodiscard]] std::span<std::uint8_t> BlockBytes(std::uint32_t number);
  // Hands the first `length` bytes of BlockBytes(number) to the workers.
  void Submit(std::uint32_t number, std::uint16_t length);
  // Waits for block `number`'s trial. The block's bytes and the outcome stay
  // as they are until Release.
  [[nodiscard]] std::span<const std::uint8_t> Block(std::uint32_t number);
  [[nodiscard]] const LzOutcome& Wait(std::uint32_t number);
  void Release(std::uint32_t number);

 private:
  enum class SlotState : std::uint8_t { kFree, kQueued, kDone };
  struct Slot {
    SlotState state = SlotState::kFree;
    std::uint16_t length = 0;
    std::array<std::uint8_t, BlockSize> bytes{};
    LzOutcome outcome;
  };

  // Each worker's own areas, taken here on the caller's thread so that the
  // workers allocate nothing. The work area is zeroed before every block as
  // the serial trial's is when it is taken; the passes read no byte of the
  // other two that they have not written, so those are left as they are,
  // and their pages are taken only as far as the passes write them.
  struct WorkerAreas {
    static constexpr std::size_t kTokenBytes = 4 * std::size_t{BlockSize};
    std::vector<std::uint8_t> work = std::vector<std::uint8_t>(compress::kWorkAreaSize);
    std::unique_ptr<std::uint8_t[]> tokens = std::make_unique_for_overwrite<std::uint8_t[]>(kTokenBytes);
    std::unique_ptr<std::uint8_t[]> coded = std::make_unique_for_overwrite<std::uint8_t[]>(BufferSize);
  };

  void Work(WorkerAreas* areas);
  Slot& SlotOf(std::uint32_t number) { return slots_[number % slots_.size()]; }

  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable done_;
  std::deque<Slot*> queue_;
  bool stopping_ = false;
  std::vector<WorkerAreas> areas_;
  std::vector<std::thread> workers_;
};

}  // namespace packer
