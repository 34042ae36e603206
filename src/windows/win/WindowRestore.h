// Bringing a window back: restored (maximized again when it was) and in
// front. Runs off the GUI thread, because it waits for the window to answer.
#pragma once

#include <windows.h>

#include <mutex>
#include <vector>

#include "shared/win/WorkerThread.h"
#include "windows/LeafWindowTemp.h"
#include "windows/WindowCapture.h"

// Restores Window's root owner and brings Window to the front; false when
// the window belongs to no application window or did not answer (a hung
// program is left alone). Clock, when given, waits the short pause before
// the activation (a capture thread's clock ends it on a stop).
bool RestoreAndActivate(HWND Window, CPassClock* Clock = nullptr);

// Puts a placement back without waiting for the window: the normal rectangle
// by an asynchronous move, then the show command by ShowWindowAsync. Only
// after the window answered; false otherwise.
bool PutBackPlacement(HWND Window, const TWindowPlacement& Placement);

// The ghosts' restores, one thread that works through the requests in order.
// Install it with SetWindowRestorer; Stop it at shut-down before the window
// box goes.
class CWindowRestoreWorker final : public CWindowRestorer {
 public:
  CWindowRestoreWorker();
  ~CWindowRestoreWorker() override;
  // Any thread; starts the thread on the first request.
  void RequestRestore(TWindowHandle Window) override;
  // Bounded; requests still queued are dropped. True when the thread ended.
  bool Stop(DWORD Milliseconds = 2000);

 private:
  void Run(const CWorkerThread::TContext& Context);

  std::mutex Lock;
  std::vector<HWND> Pending;
  bool Stopped = false;
  CWorkerThread Thread;
};
