// block_pool.cpp - the worker threads of the LZ-Huffman trials.
#include "packer/block_pool.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/processors.h"

namespace packer {

// Tries LZ-Huffman coding on blocks in worker threads, while the caller goes on with other blocks.
// The caller writes into BlockBytes, hands the block over with Submit, takes the outcome from Wait
// and then calls Release, using the same number throughout. One mutex guards the queue, the slot
// states and the stop flag. The coding runs outside it, in areas that belong to one worker.
unsigned CoderThreads() {
  if (const char* text = std::getenv("CORVANE_THREADS"); text != nullptr) {
    const std::string_view value(text);
    unsigned threads = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), threads);
    // The whole text must be a number in range: "4" is taken, but "4x", "0" or an empty text falls
    // through to the processor count.
    if (error == std::errc{} && end == value.data() + value.size() && threads >= 1 &&
        threads <= kMaxCoderThreads) {
      return threads;
    }
  }
  return std::clamp(platform::AvailableProcessors(), 1u, kDefaultCoderThreads);
}

bool CodeLzHuffman(std::span<const std::uint8_t> block, std::span<std::uint8_t> work_area,
                   std::span<std::uint8_t> token_area, std::span<std::uint8_t> coded_area,
                   std::uint16_t& coded_count) {
  compress::ResetCoder(work_area);
  auto input_count = static_cast<std::uint16_t>(block.size());
  auto token_count = static_cast<std::uint16_t>(token_area.size());
  if (!compress::MatchPass(block, input_count, token_area, token_count, work_area, true)) {
    return false;
  }
  // Goes in as the room in the coded area and is read back as the coded length.
  coded_count = BufferSize;
  if (!compress::HuffmanPass(token_area.first(token_count), token_count,
                             coded_area.first(BufferSize), coded_count, work_area, true)) {
    return false;
  }
  // A tie loses: 1000 bytes coded to 1000 give false.
  return coded_count < block.size();
}

// Zero threads still gives one worker. There are two more slots than workers, so 4 threads have 6.
LzTrialPool::LzTrialPool(unsigned threads)
    : slots_(std::max(threads, 1u) + 2), areas_(std::max(threads, 1u)) {
  workers_.reserve(areas_.size());
  for (WorkerAreas& areas : areas_) workers_.emplace_back(&LzTrialPool::Work, this, &areas);
}

// Drops blocks still queued, but a trial already running finishes before its worker is joined.
LzTrialPool::~LzTrialPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::span<std::uint8_t> LzTrialPool::BlockBytes(std::uint32_t number) {
  return SlotOf(number).bytes;
}

void LzTrialPool::Submit(std::uint32_t number, std::uint16_t length) {
  Slot& slot = SlotOf(number);
  {
    const std::lock_guard lock(mutex_);
    slot.length = length;
    slot.state = SlotState::kQueued;
    queue_.push_back(&slot);
  }
  queued_.notify_one();
}

std::span<const std::uint8_t> LzTrialPool::Block(std::uint32_t number) {
  const Slot& slot = SlotOf(number);
  return std::span<const std::uint8_t>(slot.bytes).first(slot.length);
}

// Blocks until the trial is done. The reference points into the slot, so use it before Release.
const LzOutcome& LzTrialPool::Wait(std::uint32_t number) {
  Slot& slot = SlotOf(number);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return slot.state == SlotState::kDone; });
  return slot.outcome;
}

void LzTrialPool::Release(std::uint32_t number) {
  const std::lock_guard lock(mutex_);
  SlotOf(number).state = SlotState::kFree;
}

void LzTrialPool::Work(WorkerAreas* own) {
  WorkerAreas& areas = *own;
  for (;;) {
    Slot* slot = nullptr;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      slot = queue_.front();
      queue_.pop_front();
    }
    std::fill(areas.work.begin(), areas.work.end(), std::uint8_t{0});
    const std::span<std::uint8_t> tokens(areas.tokens.get(), WorkerAreas::kTokenBytes);
    const std::span<std::uint8_t> coded(areas.coded.get(), BufferSize);
    std::uint16_t coded_count = 0;
    const bool won = CodeLzHuffman(std::span<const std::uint8_t>(slot->bytes).first(slot->length),
                                   areas.work, tokens, coded, coded_count);
    {
      const std::lock_guard lock(mutex_);
      slot->outcome.won = won;
      // After a lost trial the payload keeps its old bytes, so check won first.
      slot->outcome.length = won ? coded_count : 0;
      if (won) std::copy_n(coded.begin(), coded_count, slot->outcome.payload.begin());
      slot->state = SlotState::kDone;
    }
    // Waiters for different blocks share this condition; waking just one could pick the wrong one.
    done_.notify_all();
  }
}

}  // namespace packer
