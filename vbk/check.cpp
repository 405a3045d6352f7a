// check.cpp - vbk check: reads a packed book back block by block, and
// compares it with its book when one is named.
#include <cstdio>
#include <limits>

#include "vbk/checker_calls.h"
#include "vbk/commands.h"
#include "vbk/file_calls.h"
#include "vbk/report.h"

namespace vbk {
namespace {

// Tests one packed book and reports the result as text, as a JSON object or by exit status alone.
// RunCheck reads the file, has CheckPacked decode it, and compares the decoded bytes with a named
// book only when decoding found no fault. The outcome gathers in one `fault` string, where empty
// means good. Listing and Json both format the same CheckedBook, and the report goes out before
// the fault, so blocks read ahead of a fault are still shown.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where plain char is signed, a byte from 0x80 up would be negative and pass the test below
    // 0x20; as unsigned it is copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The packed book's size in percent of the book's, with one decimal; empty
// for an empty book.
std::string Ratio(std::size_t packed_size, std::int32_t book_size) {
  // Keeps the division below from meeting zero. Listing then leaves the ratio out, and Json writes
  // null.
  if (book_size <= 0) return {};
  char text[32];
  // 500 packed bytes for a book of 2000 give "25.0".
  std::snprintf(text, sizeof text, "%.1f",
                100.0 * static_cast<double>(packed_size) / static_cast<double>(book_size));
  return text;
}

std::string Listing(const std::string& name, const CheckedBook& checked, std::size_t packed_size) {
  std::string text;
  char line[160];
  for (const CheckedBlock& block : checked.blocks) {
    std::snprintf(line, sizeof line,
                  "block %zu: offset %d, method %u (%s), %u bytes stored, %u book bytes\n",
                  block.number, block.offset, static_cast<unsigned>(block.method),
                  block.method_name, static_cast<unsigned>(block.stored_length),
                  static_cast<unsigned>(block.book_length));
    text += line;
  }
  // The blocks that were read are listed even for a faulty book; the totals are for a sound one
  // only.
  if (!checked.sound) return text;
  text += name + ": " + std::to_string(checked.blocks.size()) +
          (checked.blocks.size() == 1 ? " block, " : " blocks, ") +
          std::to_string(checked.book_size) + " book bytes in " + std::to_string(packed_size) +
          " packed bytes";
  const std::string ratio = Ratio(packed_size, checked.book_size);
  if (!ratio.empty()) text += ", " + ratio + "% of the book";
  return text + "\n";
}

// `sound` follows `fault` and not checked.sound, so a book that decodes well but differs from the
// one named is written as false.
std::string Json(const std::string& name, const CheckedBook& checked, std::size_t packed_size,
                 const std::string& fault) {
  std::string text = "{\"packed\":" + JsonString(name) +
                     ",\"sound\":" + (fault.empty() ? "true" : "false") +
                     ",\"book_size\":" + std::to_string(checked.book_size) +
                     ",\"packed_size\":" + std::to_string(packed_size);
  const std::string ratio = Ratio(packed_size, checked.book_size);
  // The ratio goes in without quotes, as a JSON number.
  text += ",\"ratio\":" + (ratio.empty() ? std::string("null") : ratio);
  text += ",\"blocks\":[";
  for (std::size_t i = 0; i < checked.blocks.size(); ++i) {
    const CheckedBlock& block = checked.blocks[i];
    if (i > 0) text += ',';
    text += "{\"offset\":" + std::to_string(block.offset) +
            ",\"method\":" + std::to_string(block.method) +
            ",\"method_name\":" + JsonString(block.method_name) +
            ",\"stored\":" + std::to_string(block.stored_length) +
            ",\"book\":" + std::to_string(block.book_length) + "}";
  }
  text += "],\"fault\":" + (fault.empty() ? std::string("null") : JsonString(fault)) + "}\n";
  return text;
}

}  // namespace

int RunCheck(const CheckOptions& options) {
  Reporter reporter(options.quiet);
  // With quiet set the message is dropped, but the exit code stays the same.
  const auto fail = [&](const std::string& file, const std::string& what) {
    if (!options.quiet) reporter.Fail(file, what);
    return kExitFailed;
  };
  std::vector<std::uint8_t> packed;
  std::string failure =
      ReadWholeFile(options.packed, LargestPackedBook(), "too large for a packed book", packed);
  if (!failure.empty()) return fail(options.packed, failure);

  const CheckedBook checked = CheckPacked(packed);
  // A copy, because the comparison below may set a fault that CheckPacked could not know of.
  std::string fault = checked.fault;
  if (checked.sound && !options.book.empty()) {
    std::vector<std::uint8_t> book;
    // Book sizes are held as std::int32_t, so its maximum is the limit here.
    failure = ReadWholeFile(options.book, std::numeric_limits<std::int32_t>::max(),
                            "too large for a book", book);
    if (!failure.empty()) return fail(options.book, failure);
    const std::string difference = Difference(checked.book, book);
    if (!difference.empty()) fault = "differs from " + options.book + ": " + difference;
  }
  // Stands after the comparison, so that the silent exit status also covers a difference from the
  // named book.
  if (options.quiet) return fault.empty() ? kExitOk : kExitFailed;
  if (options.json) {
    reporter.Print(Json(options.packed, checked, packed.size(), fault));
  } else {
    reporter.Print(Listing(options.packed, checked, packed.size()));
  }
  if (!fault.empty()) return fail(options.packed, fault);
  // Stops before the closing "sound" line, which would otherwise follow the JSON object and spoil
  // the output for a parser.
  if (options.json) return kExitOk;
  reporter.Print(options.packed + ": sound" +
                 (options.book.empty() ? std::string() : ", the same bytes as " + options.book) +
                 "\n");
  return kExitOk;
}

}  // namespace vbk
