// interrupts.h - the old system's software-interrupt vector, held as a table.
//
// There are no software interrupts here; the table of 256 entries lets a
// program save an entry, set it and put it back as it would have done, and
// lets other code (tests) issue an entry and read the value it returns.
#pragma once

#include <cstdint>

namespace platform {

// A handler returns the value of AX that the caller sees.
using InterruptHandler = std::uint16_t (*)();

[[nodiscard]] InterruptHandler GetInterruptVector(std::uint8_t number);
void SetInterruptVector(std::uint8_t number, InterruptHandler handler);

// Calls the entry's handler and gives its AX; an empty entry leaves AX as it
// was (`ax`).
[[nodiscard]] std::uint16_t IssueInterrupt(std::uint8_t number, std::uint16_t ax = 0);

}  // namespace platform
