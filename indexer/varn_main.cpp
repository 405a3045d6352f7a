// varn_main.cpp - varn, the index builder for virtual books.

#include "indexer/driver.h"
#include "platform/exit_steps.h"

int main(int argc, char** argv) {
  platform::StartProgram();
  indexer::VarnState state;
  indexer::RunVarn(state, argc, argv);
}
