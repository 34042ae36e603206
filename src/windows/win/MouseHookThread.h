// The low-level mouse hook on a thread of its own: the scene docked into the
// desktop rarely has the focus, so the hook forwards every wheel turn to it
// as WM_SCENEWHEEL, and the wheel message goes on to its usual receiver.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "render/win/Providers.h"
#include "shared/win/WorkerThread.h"

// The hook thread's hidden window "Vorlane MouseLL"; nullptr while no thread
// runs (cleared when the thread ends).
extern std::atomic<HWND> MouseHookWindow;

class CMouseHookThread final : public TMouseHookProvider {
 public:
  // Where the wheel goes and whether the scene sleeps; read on the hook
  // thread for every wheel turn. The defaults are the main window and the
  // ticker's multiplier.
  struct TConfig {
    HWND (*Owner)() = nullptr;
    HWND (*Target)() = nullptr;
    int32_t (*TickerMultiplier)() = nullptr;
  };

  CMouseHookThread();
  explicit CMouseHookThread(const TConfig& Config);
  ~CMouseHookThread() override;

  // Starts the thread, which makes its window and installs the hook; waits
  // (bounded) until both are there. True when the thread runs.
  bool Start();
  // The paint step: the scene shows again / is covered. Install starts the
  // thread when none runs.
  void Install() override;
  void Uninstall() override;
  // Shut-down: the hook goes, the thread ends and is joined (bounded).
  void Stop() override;
  bool Running() const { return Thread.Running(); }

  static constexpr DWORD StartMilliseconds = 2000;
  static constexpr DWORD StopMilliseconds = 2000;

 private:
  void Request(UINT Message);

  TConfig Config;
  CWorkerThread Thread;
};
