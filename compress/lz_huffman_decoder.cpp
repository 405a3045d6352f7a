// lz_huffman_decoder.cpp - reading LZ-Huffman payloads back into blocks.
// The reading itself is in lz_huffman_reader.h.

#include <cstdint>
#include <span>

#include "compress/engine.h"
#include "compress/lz_huffman_reader.h"

namespace compress {

DecodeResult DecodeLzHuffman(std::span<const std::uint8_t> payload,
                             std::span<std::uint8_t> output) {
  lz_reader::BlockSink sink{output};
  return lz_reader::DecodePayload(payload, sink);
}

}  // namespace compress
