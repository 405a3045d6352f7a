// engine.h - the compression engine's operations, as the block writer calls
// them, and the decoders that read their payloads back.
//
// The engine allocates nothing. The LZ-Huffman coder keeps all its state in
// a coder work area of kWorkAreaSize bytes that the caller takes fresh for
// every block (the match pass uses up to about 300 KB of stack besides, for
// the indexes of its search); the run-length packer keeps its two values in a
// RunLengthState that the caller owns. See docs/packed-book-format.md for
// the payloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace compress {

inline constexpr std::uint16_t kWorkAreaSize = 42460;

// --- Run-length packing (method 3) ---

// No byte that a run could repeat (none yet, or a 90h, which never opens a
// run).
inline constexpr std::int16_t kNoByte = -1;

// The packer's two values between the bytes of a block: the byte that a run
// would repeat, and how many copies of it have been read but not written.
struct RunLengthState {
  std::int16_t previous_byte = kNoByte;
  std::uint16_t repeat_count = 0;
};

// No previous byte, run count 0.
void ResetRunLength(RunLengthState& state);

// Packs `input[0 .. input_count)`; the first byte is consumed and not
// written. On entry `output_count` is the capacity of `output`; on return
// `input_count` is the bytes consumed and `output_count` the bytes written.
// True only when all input was consumed and the pending run written.
// Every call packs a whole block: a false result (more than 3 bytes of room
// are needed before each input byte, or `final` was false) is final, and the
// pending run is dropped. A run is closed at 255 bytes in all and goes on as
// a new plain byte.
[[nodiscard]] bool PackRunLength(RunLengthState& state, std::span<const std::uint8_t> input,
                                 std::uint16_t& input_count, std::span<std::uint8_t> output,
                                 std::uint16_t& output_count, bool final);

// --- LZ-Huffman coding (method 11) ---

[[nodiscard]] constexpr std::uint16_t WorkAreaSize() { return kWorkAreaSize; }

// Makes the work area fresh for a new block.
void ResetCoder(std::span<std::uint8_t> work_area);

// First pass: the block into the token stream, counting coding symbols.
// Counts as for PackRunLength. True when the end token has been written.
// A false result (fewer than 7 bytes of room before a token, or the input
// used up with `final` false) is final: the pass state records why, and
// further calls give false until ResetCoder.
[[nodiscard]] bool MatchPass(std::span<const std::uint8_t> input, std::uint16_t& input_count,
                             std::span<std::uint8_t> output, std::uint16_t& output_count,
                             std::span<std::uint8_t> work_area, bool final);

// MatchPass with every block's links sorted rather than looked up in
// tables, as a block whose strings crowd the tables has them: the same
// stream, counts and pass state. For the tests, which compare both ways
// with the straightforward pass.
[[nodiscard]] bool MatchPassWithSortedLinks(std::span<const std::uint8_t> input,
                                            std::uint16_t& input_count,
                                            std::span<std::uint8_t> output,
                                            std::uint16_t& output_count,
                                            std::span<std::uint8_t> work_area, bool final);

// Second pass: the token stream into the coded payload. True when the end
// token has been coded and the last byte written. False too when a code
// would be longer than 16 bits, or the stream holds a token that its counts
// do not (it must be the stream MatchPass wrote into this work area). As
// with MatchPass, a false result is final; `final` is not used.
[[nodiscard]] bool HuffmanPass(std::span<const std::uint8_t> input, std::uint16_t& input_count,
                               std::span<std::uint8_t> output, std::uint16_t& output_count,
                               std::span<std::uint8_t> work_area, bool final);

// --- Decoding ---

enum class DecodeStatus : std::uint8_t {
  kOk = 0,
  kTruncated,       // the payload ends inside a code or before the end symbol
  kBadCode,         // a marker, tree entry or code that cannot stand there
  kBadTree,         // the tree header does not describe a tree
  kBadDistance,     // a match reaches before the start of the history
  kOutputOverflow,  // the block would be longer than the room given
  kTrailingBytes,   // bytes left after the end of the block
};

// A short description of a status, for messages.
[[nodiscard]] const char* DecodeStatusText(DecodeStatus status);

struct DecodeResult {
  DecodeStatus status = DecodeStatus::kOk;
  std::size_t produced = 0;  // bytes of the block written to the output
};

// Each reads one whole payload and writes the block into `output`, never
// past its end, never reading past the payload, whatever the payload holds.
[[nodiscard]] DecodeResult DecodeStored(std::span<const std::uint8_t> payload,
                                        std::span<std::uint8_t> output);
[[nodiscard]] DecodeResult DecodeRunLength(std::span<const std::uint8_t> payload,
                                           std::span<std::uint8_t> output);
[[nodiscard]] DecodeResult DecodeLzHuffman(std::span<const std::uint8_t> payload,
                                           std::span<std::uint8_t> output);

}  // namespace compress
