// error_table.cpp - the failure code texts: file service codes, file
// input/output errors, device errors and program run-time errors.
#include "packer/error_table.h"

#include <algorithm>
#include <array>

namespace packer {
namespace {

// Text handed back for a code that has no row. Like the rows below it has static storage, so a
// view of it stays valid after ErrorMessage returns.
constexpr char kUnknownError[] = "Unknown error";

// The size must be kept in step with the rows. One row too many does not compile, but one too few
// leaves a zero-filled element, and code 0 would then find an empty text instead of the fallback.
// The lookup doesn't depend on the ascending order, and gaps such as 14 or 69 are allowed. Texts
// may repeat (53 and 67 share one); codes may not. The text of row 35 is exactly 37 characters,
// the longest that fits.
constexpr std::array<ErrorRow, 94> kErrorRows = {{
    // File service codes.
    {1, "Invalid function number"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {7, "Memory control blocks invalid"},
    {8, "Insufficient memory"},
    {9, "Invalid memory block address"},
    {10, "Invalid environment"},
    {11, "Invalid format"},
    {12, "Invalid file access code"},
    {13, "Invalid data"},
    {15, "Invalid drive specification"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "No more files"},
    {19, "Disk write protected"},
    {20, "Unknown media"},
    {21, "Disk drive not ready"},
    {22, "Unknown command"},
    {23, "Disk data error (CRC)"},
    {24, "Bad request structure length"},
    {25, "Disk seek error"},
    {26, "Unknown disk media type"},
    {27, "Disk sector not found"},
    {28, "Printer out of paper"},
    {29, "Write error"},
    {30, "Read error"},
    {31, "General failure"},
    {32, "File sharing violation"},
    {33, "File locking violation"},
    {34, "Improper disk change"},
    {35, "No file control block (FCB) available"},
    {36, "Sharing buffer overflow"},
    {50, "Network request not supported"},
    {51, "Remote computer not listening"},
    {52, "Duplicate identifier on network"},
    {53, "Network name not found"},
    {54, "Network busy"},
    {55, "Network device does not exit"},  // the old system's wording, kept
    {56, "Net BIOS command limit exceeded"},
    {57, "Network adapter hardware error"},
    {58, "Incorrect response from network"},
    {59, "Unexpected network error"},
    {60, "Incompatible remote adapter"},
    {61, "Print queue full"},
    {62, "Insufficient space for print file"},
    {63, "Print file deleted"},
    {64, "Network name deleted"},
    {65, "Access denied"},
    {66, "Network device type incorrect"},
    {67, "Network name not found"},
    {68, "Network name limit exceeded"},
    {70, "Temporarily paused"},
    {71, "Network request not accepted"},
    {72, "Redirection paused"},
    {80, "File already exists"},
    {82, "Cannot make directory entry"},
    {83, "Critical-error interrupt failure"},
    {84, "Too many redirections"},
    {85, "Duplicate redirection"},
    {86, "Invalid password"},
    {87, "Invalid parameter"},
    {88, "Network device fault"},
    // File input/output errors.
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    // Device errors.
    {150, "Disk is write-protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    // Program run-time errors.
    {200, "Exe: Division by zero"},
    {201, "Exe: Range check error"},
    {202, "Exe: Stack overflow error"},
    {203, "Exe: Heap overflow error"},
    {204, "Exe: Invalid pointer operation"},
    {205, "Exe: Floating point overflow"},
    {206, "Exe: Floating point underflow"},
    {207, "Exe: Invalid floating point operation"},
    {255, "Exe: User break"},
}};

// Compares each pair of codes once, 94 * 93 / 2 = 4371 comparisons for distinct codes, all of them
// made by the compiler when the assertion below is evaluated.
constexpr bool RowsAreUnique() {
  for (std::size_t i = 0; i < kErrorRows.size(); ++i) {
    // Starting behind i keeps a row from being compared with itself, which would always count as a
    // duplicate.
    for (std::size_t j = i + 1; j < kErrorRows.size(); ++j) {
      if (kErrorRows[i].code == kErrorRows[j].code) return false;
    }
  }
  return true;
}
// Without this, a second row for a code would go unnoticed: the search stops at the first match,
// so the later text could never be returned.
static_assert(RowsAreUnique());

}  // namespace

// Searches the rows from the front and returns a view into static data, so nothing is allocated
// and the caller has nothing to free. Code 5 gives "File access denied"; 14 runs through to the
// end and gives the fallback.
std::string_view ErrorMessage(std::int16_t code) {
  const auto row = std::find_if(kErrorRows.begin(), kErrorRows.end(),
                                [code](const ErrorRow& r) { return r.code == code; });
  // The end test must come first, as the end iterator has no row to read. text() stops at the
  // first NUL, so the padding is left out: "Write error" comes back as 11 characters, not 38.
  return row == kErrorRows.end() ? std::string_view(kUnknownError) : row->text();
}

// The span refers to the table itself, not a copy, and keeps the table's order.
std::span<const ErrorRow> ErrorRows() { return kErrorRows; }

}  // namespace packer
