// fake_engine.cpp - the scripted compression engine for the block writer
// tests. Coded output is a recognisable byte pattern: 0xC0 + position for
// the Huffman pass, 0xA0 for the run-length packer.
#include "tests/packer/fake_engine.h"

#include <algorithm>

#include "compress/engine.h"

namespace fake_engine {

// A test sets this before it calls the block writer. It stays in force for later calls until it is
// changed or Reset runs.
Script script;
std::vector<std::string> calls;

// Needed between tests, because both globals outlive a test. last_block_length is not cleared
// here; MatchPass sets it anew.
void Reset() {
  script = Script{};
  calls.clear();
}

}  // namespace fake_engine

namespace compress {

namespace {
// Length of the input last given to MatchPass. HuffmanPass ignores its own input, so this is its
// only way to know the block's length, and MatchPass has to run first.
std::uint16_t last_block_length = 0;
}

void ResetRunLength(RunLengthState&) { fake_engine::calls.push_back("ResetRunLength"); }

bool PackRunLength(RunLengthState&, std::span<const std::uint8_t> input,
                   std::uint16_t& input_count, std::span<std::uint8_t> output,
                   std::uint16_t& output_count, bool final) {
  fake_engine::calls.push_back("PackRunLength");
  // With -1 scripted, a 100-byte block gives 99 bytes of output. The max keeps an empty block at 0
  // instead of -1.
  const int wanted = fake_engine::script.run_length_output < 0
                         ? std::max(0, static_cast<int>(input.size()) - 1)
                         : fake_engine::script.run_length_output;
  // output_count comes in as the room available and goes out as the bytes written, so the scripted
  // length is capped by it.
  const auto written = static_cast<std::uint16_t>(std::min<int>(wanted, output_count));
  std::fill_n(output.begin(), written, std::uint8_t{0xA0});
  output_count = written;
  // Success also demands that the caller passes the whole block as final input, with a count that
  // matches the span.
  return fake_engine::script.run_length_ok && final && input_count == input.size();
}

void ResetCoder(std::span<std::uint8_t> work_area) {
  fake_engine::calls.push_back("ResetCoder");
  std::fill(work_area.begin(), work_area.end(), std::uint8_t{0});
}

bool MatchPass(std::span<const std::uint8_t> input, std::uint16_t& input_count,
               std::span<std::uint8_t> output, std::uint16_t& output_count,
               std::span<std::uint8_t>, bool) {
  fake_engine::calls.push_back("MatchPass");
  last_block_length = static_cast<std::uint16_t>(input.size());
  // The block passes through unchanged, cut to the output's size. Both counts are overwritten,
  // whatever the caller put in them.
  const std::size_t copied = std::min(input.size(), output.size());
  std::copy_n(input.begin(), copied, output.begin());
  input_count = static_cast<std::uint16_t>(copied);
  output_count = static_cast<std::uint16_t>(copied);
  return fake_engine::script.match_ok;
}

bool HuffmanPass(std::span<const std::uint8_t>, std::uint16_t&, std::span<std::uint8_t> output,
                 std::uint16_t& output_count, std::span<std::uint8_t>, bool) {
  fake_engine::calls.push_back("HuffmanPass");
  // A coded_delta of -1 turns a 6124-byte block into 6123 bytes. A delta below minus the block's
  // length gives 0.
  const int wanted = std::max(0, last_block_length + fake_engine::script.coded_delta);
  const auto written = static_cast<std::uint16_t>(std::min<int>(wanted, output_count));
  // The cast wraps the pattern at 8 bits: position 63 holds 0xFF and position 64 holds 0x00.
  for (std::uint16_t i = 0; i < written; ++i) output[i] = static_cast<std::uint8_t>(0xC0 + i);
  output_count = written;
  return fake_engine::script.huffman_ok;
}

}  // namespace compress
