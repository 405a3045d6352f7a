// token_stream.cpp - decoders at the level of the token stream: the stream
// itself, and the stream that an LZ-Huffman payload codes.

#include "compress/token_stream.h"

#include <cstdint>
#include <initializer_list>
#include <span>

#include "compress/engine.h"
#include "compress/format.h"
#include "compress/lz_huffman_reader.h"
#include "platform/little_endian.h"

namespace compress {
namespace {

using format::kEndCode;
using format::kLongestMatch;
using format::kRepeatMarker;
using format::kShortestMatch;

// Writes the token stream that the payload codes.
struct TokenSink {
  std::span<std::uint8_t> out;
  std::size_t pos = 0;

  // Writes all of the bytes or none, so a sink that runs out of room never ends in half a token.
  // pos never passes out.size(), so the subtraction cannot wrap.
  [[nodiscard]] bool Put(std::initializer_list<std::uint8_t> bytes) {
    if (out.size() - pos < bytes.size()) return false;
    for (std::uint8_t b : bytes) out[pos++] = b;
    return true;
  }
  // A literal equal to the marker is doubled, since a single one would be read as the start of a
  // match or of the end code.
  [[nodiscard]] bool Literal(std::uint8_t b) {
    return b == kRepeatMarker ? Put({kRepeatMarker, kRepeatMarker}) : Put({b});
  }
  // The distance is stored less one, low byte first: length 10 at distance 300 stores 299 (012Bh)
  // and gives 90h 0Ah 2Bh 01h.
  [[nodiscard]] bool Match(unsigned length, unsigned distance) {
    const auto stored = platform::Le16Bytes(static_cast<std::uint16_t>(distance - 1));
    return Put({kRepeatMarker, static_cast<std::uint8_t>(length), stored[0], stored[1]});
  }
  [[nodiscard]] bool End() { return Put({kRepeatMarker, kEndCode}); }
};

}  // namespace

DecodeResult DecodeLzHuffmanTokens(std::span<const std::uint8_t> payload,
                                   std::span<std::uint8_t> tokens) {
  TokenSink sink{tokens};
  return lz_reader::DecodePayload(payload, sink);
}

DecodeResult DecodeTokenStream(std::span<const std::uint8_t> tokens,
                               std::span<std::uint8_t> output) {
  lz_reader::BlockSink sink{output};
  std::size_t i = 0;
  while (i < tokens.size()) {
    const std::uint8_t b = tokens[i++];
    if (b != kRepeatMarker) {
      if (!sink.Literal(b)) return {DecodeStatus::kOutputOverflow, sink.pos};
      continue;
    }
    if (i == tokens.size()) return {DecodeStatus::kTruncated, sink.pos};
    const std::uint8_t next = tokens[i++];
    if (next == kRepeatMarker) {
      if (!sink.Literal(kRepeatMarker)) return {DecodeStatus::kOutputOverflow, sink.pos};
      continue;
    }
    // The only way to succeed: the end code must also be the last two bytes of the span.
    if (next == kEndCode) {
      if (i != tokens.size()) return {DecodeStatus::kTrailingBytes, sink.pos};
      return {DecodeStatus::kOk, sink.pos};
    }
    if (next < kShortestMatch || next > kLongestMatch) return {DecodeStatus::kBadCode, sink.pos};
    if (tokens.size() - i < 2) return {DecodeStatus::kTruncated, sink.pos};
    // Undoes the minus one of TokenSink::Match; the sum is wider than 16 bits, so a stored FFFFh
    // gives 65536 and not 0.
    const unsigned distance = platform::LoadLe16(tokens.subspan(i, 2)) + 1u;
    i += 2;
    // Checked before the copy, against the bytes produced so far, because the match reads from
    // them.
    if (!lz_reader::DistanceFits(distance, sink.pos)) return {DecodeStatus::kBadDistance, sink.pos};
    if (!sink.Match(next, distance)) return {DecodeStatus::kOutputOverflow, sink.pos};
  }
  // The tokens ran out without an end code; an empty stream ends here too.
  return {DecodeStatus::kTruncated, sink.pos};
}

}  // namespace compress
