// The decisions of the low-level mouse hook and its thread's window, free of
// the platform: which messages install and remove the hook, and which mouse
// events reach the scene as WM_SCENEWHEEL.
#pragma once

#include <cstdint>
#include <optional>

// Messages of the hook thread's window "Vorlane MouseLL".
inline constexpr uint32_t WM_INSTALLMOUSEHOOK = 0x401;
inline constexpr uint32_t WM_REMOVEMOUSEHOOK = 0x402;
inline constexpr uint32_t MouseHookDestroyMessage = 0x0002;  // WM_DESTROY
inline constexpr uint32_t MouseWheelMessage = 0x020A;        // WM_MOUSEWHEEL
inline constexpr int32_t HookActionCode = 0;                 // HC_ACTION
// The ticker's multiplier while the scene sleeps: no wheel is forwarded.
inline constexpr int32_t AsleepTickerMultiplier = 20;

// Sets and removes the system hook; the thread's window procedure owns it.
class CMouseHookOps {
 public:
  virtual ~CMouseHookOps() = default;
  // The new hook, or nullptr when the system refused.
  virtual void* SetHook() = 0;
  virtual void Unhook(void* Hook) = 0;
};

// The hook thread's state: at most one hook at any time.
class CMouseHookState {
 public:
  explicit CMouseHookState(CMouseHookOps& Ops) : Ops(Ops) {}
  // Handles the install, remove and destroy messages (others are ignored);
  // true for the destroy, after which the thread's loop ends.
  bool HandleMessage(uint32_t Message);
  bool Installed() const { return Hook != nullptr; }

 private:
  CMouseHookOps& Ops;
  void* Hook = nullptr;
};

// The wParam of WM_SCENEWHEEL for a low-level mouse event (the event's
// mouseData: the delta in the high word), or nothing when the event is not a
// wheel turn, not an action, or the scene sleeps.
std::optional<uintptr_t> SceneWheelFor(int32_t Code, uintptr_t Message, uint32_t MouseData,
                                       int32_t TickerMultiplier);
