/*
 * Decides when the hook thread sets or drops its one mouse hook, and which mouse events are passed
 * on to the scene as wheel turns.
 */
#include "windows/MouseHook.h"

bool CMouseHookState::HandleMessage(uint32_t Message) {
  switch (Message) {
    case WM_INSTALLMOUSEHOOK:
      // A refused hook leaves Hook null, so the next install message tries again.
      if (Hook == nullptr) Hook = Ops.SetHook();
      return false;
    case WM_REMOVEMOUSEHOOK:
    case MouseHookDestroyMessage:
      if (Hook != nullptr) {
        Ops.Unhook(Hook);
        Hook = nullptr;
      }
      return Message == MouseHookDestroyMessage;
    default:
      return false;
  }
}

std::optional<uintptr_t> SceneWheelFor(int32_t Code, uintptr_t Message, uint32_t MouseData,
                                       int32_t TickerMultiplier) {
  if (TickerMultiplier == AsleepTickerMultiplier || Code != HookActionCode || Message != MouseWheelMessage) {
    return std::nullopt;
  }
  return static_cast<uintptr_t>(MouseData);
}
