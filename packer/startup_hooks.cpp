// startup_hooks.cpp - break checking off and the interrupt 7Eh key query.
#include "packer/startup_hooks.h"

#include "platform/console.h"
#include "platform/files.h"

namespace packer {

platform::InterruptHandler SavedKeyVector = nullptr;
platform::ExitStep SavedExitStep{};

namespace {
// Names as the file service took them: eight characters at most.
constexpr std::size_t kDeviceNameLength = 8;
}  // namespace

bool CanOpenName(std::string_view name) {
  platform::File file;
  if (platform::Open(file, name.substr(0, kDeviceNameLength), platform::OpenMode::kReadOnly) !=
      platform::kOk) {
    return false;
  }
  (void)platform::Close(file);
  return true;
}

std::uint16_t KeyWaitingService() { return platform::KeyWaiting() ? 1 : 0; }

void RestoreKeyHook(void*) {
  platform::SetInterruptVector(kKeyWaitingInterrupt, SavedKeyVector);
  platform::SetExitStep(SavedExitStep);
}

void InstallStartupHooks() {
  platform::SetBreakChecking(false);
  if (!CanOpenName(kKeyHookDeviceName)) return;
  SavedKeyVector = platform::GetInterruptVector(kKeyWaitingInterrupt);
  platform::SetInterruptVector(kKeyWaitingInterrupt, KeyWaitingService);
  SavedExitStep = platform::InstallExitStep({RestoreKeyHook, nullptr});
}

}  // namespace packer
