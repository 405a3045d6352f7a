// fake_engine.h - a stand-in for the compression engine whose results the
// block writer tests choose, and which records the calls it receives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fake_engine {

struct Script {
  bool match_ok = true;
  bool huffman_ok = true;
  // The coded length the Huffman pass reports is the block's length plus
  // this (so 0 means "no shorter", -1 "one byte shorter").
  int coded_delta = 0;
  bool run_length_ok = true;
  // The run-length output length; -1 means one byte less than the block
  // (the first byte is not written).
  int run_length_output = -1;
};

// What the next calls do.
extern Script script;
// The calls received, by name, in order.
extern std::vector<std::string> calls;

void Reset();

}  // namespace fake_engine
