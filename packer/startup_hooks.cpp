// startup_hooks.cpp - break checking off and the interrupt 7Eh key query.
#include "packer/startup_hooks.h"

#include "platform/console.h"
#include "platform/files.h"

namespace packer {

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

void RestoreKeyHook(void* context) {
  const StartupHooks& hooks = *static_cast<const StartupHooks*>(context);
  platform::SetInterruptVector(kKeyWaitingInterrupt, hooks.SavedKeyVector);
  platform::SetExitStep(hooks.SavedExitStep);
}

void InstallStartupHooks(StartupHooks& hooks) {
  platform::SetBreakChecking(false);
  if (!CanOpenName(kKeyHookDeviceName)) return;
  hooks.SavedKeyVector = platform::GetInterruptVector(kKeyWaitingInterrupt);
  platform::SetInterruptVector(kKeyWaitingInterrupt, KeyWaitingService);
  hooks.SavedExitStep = platform::InstallExitStep({RestoreKeyHook, &hooks});
}

}  // namespace packer
