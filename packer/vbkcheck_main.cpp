// vbkcheck_main.cpp - vbkcheck, the packed book checker.
#include <cstdio>
#include <span>

#include "packer/vbkcheck.h"
#include "platform/exit_steps.h"

int main(int argc, char** argv) {
  platform::StartProgram();
  return packer::RunChecker(
      std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)), stdout);
}
