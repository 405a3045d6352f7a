// startup_hooks.h - the settings corvane makes before its dialogue begins:
// break checking off, and the key-waiting query on interrupt 7Eh.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/exit_steps.h"
#include "platform/interrupts.h"

namespace packer {

inline constexpr std::uint8_t kKeyWaitingInterrupt = 0x7E;
// The resident software that asks for keys is present when this name opens.
inline constexpr std::string_view kKeyHookDeviceName = "ST";

// The interrupt entry and exit step in place before the hook went in; the
// exit step RestoreKeyHook takes this as its context.
struct StartupHooks {
  platform::InterruptHandler SavedKeyVector = nullptr;
  platform::ExitStep SavedExitStep{};
};

// Whether the first 8 characters of `name` open for reading; the file is
// closed again at once.
[[nodiscard]] bool CanOpenName(std::string_view name);

// The interrupt handler: AX = 1 when a key is waiting, else 0. The key stays
// where it is.
std::uint16_t KeyWaitingService();

// Exit step over a StartupHooks: puts the saved interrupt entry back and
// hands on.
void RestoreKeyHook(void* context);

// Break checking off; the key hook in place when the device name opens,
// with what it replaced saved in `hooks`, which must outlive the run.
void InstallStartupHooks(StartupHooks& hooks);

}  // namespace packer
