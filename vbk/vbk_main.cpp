// vbk_main.cpp - vbk: pack, unpack, check, index and lint virtual books.
#include "vbk/command_line.h"
#include "vbk/file_calls.h"

int main(int argc, char** argv) {
  vbk::PrepareProcess();
  return vbk::RunCommandLine(argc, argv);
}
