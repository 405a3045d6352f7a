// corvane_main.cpp - corvane, the book packer.
#include <span>

#include "packer/driver.h"
#include "platform/exit_steps.h"

int main(int argc, char** argv) {
  platform::StartProgram();
  // Skips argv[0], the program's own name, so the first word left names the book.
  packer::RunPacker(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
}
