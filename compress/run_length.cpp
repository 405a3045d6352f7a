// run_length.cpp - the run-length packer (method 3).
//
// A run of four or more equal bytes is coded as the byte, the repeat marker
// 90h and a count byte n (4 to 255): the byte stands n times in all. Every
// other 90h is escaped as 90h 00h; runs of two or three are written out byte
// by byte. The block's first byte is never coded: the block writer keeps it
// in front of the payload, and here it only serves as the byte that a run at
// the start of the block repeats.
//
// The count byte holds at most 255, so a longer run is closed at 255 bytes in
// all (90h FFh) and the next copy is written as a new plain byte, which may
// open a run of its own.
//
// Each call packs one whole block: a false result (output room ran low, or
// Final false) is final, and the run still pending is dropped with the rest
// of the attempt. See docs/packed-book-format.md, "Run-length payload".

#include <cstdint>
#include <span>

#include "compress/engine.h"
#include "compress/format.h"

namespace compress {
namespace {

using format::kLongestRun;
using format::kMarkerEscape;
using format::kRepeatMarker;
using format::kShortestRun;

struct Writer {
  std::uint8_t* out;
  std::uint16_t pos;
  void Put(std::uint8_t b) { out[pos++] = b; }
};

// Writes the copies of the previous byte that have been read and not yet
// written.
void FlushRun(RunLengthState& state, Writer& w) {
  if (state.repeat_count + 1u >= kShortestRun) {
    w.Put(kRepeatMarker);
    w.Put(static_cast<std::uint8_t>(state.repeat_count + 1));
  } else {
    for (std::uint16_t k = 0; k < state.repeat_count; ++k) {
      w.Put(static_cast<std::uint8_t>(state.previous_byte));
    }
  }
  state.repeat_count = 0;
}

}  // namespace

void ResetRunLength(RunLengthState& state) { state = RunLengthState{}; }

bool PackRunLength(RunLengthState& state, std::span<const std::uint8_t> input,
                   std::uint16_t& input_count, std::span<std::uint8_t> output,
                   std::uint16_t& output_count, bool final) {
  const std::size_t in_total = input_count < input.size() ? input_count : input.size();
  const std::size_t capacity = output_count < output.size() ? output_count : output.size();
  if (in_total == 0) {
    input_count = 0;
    output_count = 0;
    return final;
  }

  Writer w{output.data(), 0};
  std::size_t in_pos = 0;
  const std::uint8_t first = input[in_pos++];
  state.previous_byte = first == kRepeatMarker ? kNoByte : first;

  // One step writes at most four bytes: two for the pending run and two for
  // a 90h 00h pair (or three when a full run is closed and a new one begun).
  while (std::size_t{w.pos} + 3 < capacity && in_pos < in_total) {
    const std::uint8_t c = input[in_pos++];
    if (c == state.previous_byte) {
      if (state.repeat_count + 1u < kLongestRun) {
        ++state.repeat_count;
        continue;
      }
      // 255 in all: close this run and start afresh with c as a plain byte.
      FlushRun(state, w);
      w.Put(c);
      continue;
    }
    FlushRun(state, w);
    if (c == kRepeatMarker) {
      w.Put(kRepeatMarker);
      w.Put(kMarkerEscape);
      state.previous_byte = kNoByte;
    } else {
      w.Put(c);
      state.previous_byte = c;
    }
  }

  input_count = static_cast<std::uint16_t>(in_pos);
  if (in_pos < in_total || !final) {
    output_count = w.pos;
    return false;
  }
  FlushRun(state, w);
  output_count = w.pos;
  return true;
}

}  // namespace compress
