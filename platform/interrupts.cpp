// interrupts.cpp - the table of 256 software-interrupt entries.
#include "platform/interrupts.h"

#include <array>

namespace platform {
namespace {

// Keeps one program-wide table of handlers, all null at start; an 8-bit number cannot index past
// its 256 entries.
constinit std::array<InterruptHandler, 256> g_vectors{};

}  // namespace

InterruptHandler GetInterruptVector(std::uint8_t number) { return g_vectors[number]; }

void SetInterruptVector(std::uint8_t number, InterruptHandler handler) {
  g_vectors[number] = handler;
}

std::uint16_t IssueInterrupt(std::uint8_t number, std::uint16_t ax) {
  const InterruptHandler handler = g_vectors[number];
  // The handler is not given `ax`; only an empty entry hands it back, so 5 comes back as 5.
  return handler != nullptr ? handler() : ax;
}

}  // namespace platform
