// checker_calls.cpp - the packed book checker, as vbk uses it.
#include "vbk/checker_calls.h"

#include <algorithm>

#include "packer/packed_layout.h"
#include "packer/packed_book_check.h"
#include "platform/little_endian.h"

namespace vbk {
namespace {

// The header and the header area are sound, and every index entry is still
// the 0 that a packed book begins with: the index was never written.
bool IndexNeverWritten(std::span<const std::uint8_t> packed) {
  // The size is tested first, and || stops there for a short file, before any header byte is read.
  if (packed.size() < static_cast<std::size_t>(packer::kIndexOffset) ||
      !std::equal(packer::PackedHeader.begin(), packer::PackedHeader.end(), packed.begin()) ||
      platform::LoadLe16(packed.subspan(packer::kHeaderAreaOffset + 4)) != packer::BlockSize) {
    return false;
  }
  // The stored size is unsigned; with its top bit set it turns negative here. The range test must
  // come before FirstRecordOffset, which works from this value.
  const auto book_size =
      static_cast<std::int32_t>(platform::LoadLe32(packed.subspan(packer::kHeaderAreaOffset)));
  if (book_size < 0 || book_size > packer::kLargestBookSize) return false;
  const auto first_record = static_cast<std::size_t>(packer::FirstRecordOffset(book_size));
  // The whole index must be present before subspan may cut it out.
  if (packed.size() < first_record) return false;
  const auto index = packed.subspan(packer::kIndexOffset, first_record - packer::kIndexOffset);
  return std::all_of(index.begin(), index.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

std::size_t LargestPackedBook() { return static_cast<std::size_t>(packer::kLargestPackedBook); }

// Carries the checker's result over into vbk's own types, so callers need none of the packer's
// headers.
CheckedBook CheckPacked(std::span<const std::uint8_t> packed) {
  packer::CheckResult result = packer::CheckPackedBook(packed);
  CheckedBook checked;
  checked.sound = result.sound;
  checked.book_size = result.book_size;
  checked.book = std::move(result.book);
  for (const packer::BlockSummary& block : result.blocks) {
    // The values are matched to CheckedBlock's fields by position. stored_length and book_length
    // share a type, so swapping them would still compile.
    checked.blocks.push_back({block.number, block.offset, block.method,
                              packer::MethodName(block.method), block.stored_length,
                              block.book_length});
  }
  checked.fault = std::move(result.fault);
  // Must follow the assignment of the checker's own fault, which this more telling message
  // replaces.
  if (!checked.sound && IndexNeverWritten(packed)) {
    checked.fault = "incomplete: the index was never written (packing was cut short?)";
  }
  return checked;
}

std::string Difference(std::span<const std::uint8_t> decoded,
                       std::span<const std::uint8_t> original) {
  return packer::CompareWithBook(decoded, original);
}

}  // namespace vbk
