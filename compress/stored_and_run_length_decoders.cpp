// stored_and_run_length_decoders.cpp - reading stored and run-length packed
// payloads back, and the texts of every decoder's statuses. The LZ-Huffman
// payloads are read in lz_huffman_decoder.cpp.
//
// See docs/packed-book-format.md, "Stored payload" and "Run-length payload".

#include <cstdint>
#include <cstring>
#include <span>

#include "compress/engine.h"
#include "compress/format.h"

namespace compress {
namespace {

using format::kMarkerEscape;
using format::kRepeatMarker;
using format::kShortestRun;

}  // namespace

const char* DecodeStatusText(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::kOk: return "ok";
    case DecodeStatus::kTruncated: return "payload ends too early";
    case DecodeStatus::kBadCode: return "invalid code in payload";
    case DecodeStatus::kBadTree: return "invalid code tree";
    case DecodeStatus::kBadDistance: return "match reaches before the start of the block";
    case DecodeStatus::kOutputOverflow: return "block longer than the room for it";
    case DecodeStatus::kTrailingBytes: return "bytes after the end of the block";
  }
  return "unknown status";
}

DecodeResult DecodeStored(std::span<const std::uint8_t> payload, std::span<std::uint8_t> output) {
  if (payload.size() > output.size()) return {DecodeStatus::kOutputOverflow, 0};
  if (!payload.empty()) std::memcpy(output.data(), payload.data(), payload.size());
  return {DecodeStatus::kOk, payload.size()};
}

// Byte 0 stands as it is; then plain bytes, 90h 00h for a 90h, and 90h n
// (n from 4 to 255) for n - 1 further copies of the plain byte right before
// the marker. Anything the packer never writes is refused: 90h with 1 to 3,
// a marker after 90h 00h or after another marker, a payload ending in 90h.
DecodeResult DecodeRunLength(std::span<const std::uint8_t> payload,
                             std::span<std::uint8_t> output) {
  if (payload.empty()) return {DecodeStatus::kTruncated, 0};
  std::size_t produced = 0;
  auto put = [&](std::uint8_t b) {
    if (produced == output.size()) return false;
    output[produced++] = b;
    return true;
  };
  int run_byte = payload[0] == kRepeatMarker ? kNoByte : payload[0];
  if (!put(payload[0])) return {DecodeStatus::kOutputOverflow, produced};
  for (std::size_t i = 1; i < payload.size(); ++i) {
    const std::uint8_t b = payload[i];
    if (b != kRepeatMarker) {
      if (!put(b)) return {DecodeStatus::kOutputOverflow, produced};
      run_byte = b;
      continue;
    }
    if (i + 1 == payload.size()) return {DecodeStatus::kTruncated, produced};
    const std::uint8_t n = payload[++i];
    if (n == kMarkerEscape) {
      if (!put(kRepeatMarker)) return {DecodeStatus::kOutputOverflow, produced};
      run_byte = kNoByte;
      continue;
    }
    if (n < kShortestRun || run_byte == kNoByte) return {DecodeStatus::kBadCode, produced};
    for (unsigned k = 1; k < n; ++k) {
      if (!put(static_cast<std::uint8_t>(run_byte))) {
        return {DecodeStatus::kOutputOverflow, produced};
      }
    }
    run_byte = kNoByte;
  }
  return {DecodeStatus::kOk, produced};
}

}  // namespace compress
