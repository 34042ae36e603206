// A window leaf's capture thread with its three events: the unnamed wake
// event, and the minimize and release events the hook library opens by the
// window's names. The leaf provides the capture work; the thread runs its
// passes under CaptureLock and releases a waiting hook after each.
#pragma once

#include <windows.h>

#include <mutex>

#include "shared/win/WorkerThread.h"
#include "windows/WindowCapture.h"

// Manual-reset, not signalled; the named two are gone (OpenEvent fails) once
// this object is.
class CWindowEvents {
 public:
  explicit CWindowEvents(HWND Window);
  ~CWindowEvents();
  CWindowEvents(const CWindowEvents&) = delete;
  CWindowEvents& operator=(const CWindowEvents&) = delete;

  HANDLE Wake = nullptr;
  HANDLE Minimize = nullptr;
  HANDLE Release = nullptr;
};

class CWindowCaptureThread {
 public:
  // Flags are the leaf's; they must outlive the thread.
  CWindowCaptureThread(HWND Window, TCaptureFlags& Flags);
  // Stops the thread (bounded). Free this object only once the thread has
  // ended (Stop or Ended true): until then the thread uses it and the work.
  ~CWindowCaptureThread();
  CWindowCaptureThread(const CWindowCaptureThread&) = delete;
  CWindowCaptureThread& operator=(const CWindowCaptureThread&) = delete;

  // Starts the thread (stack 65535, processors 0 and 2); it waits for its
  // first wake-up. Work is used on the thread, under CaptureLock.
  bool Start(CCaptureWork& Work);
  // The refresh thread hands on the leaf's queued capture request (the
  // queue has set CaptureRequest).
  void Wake();
  // The window box's own signal (a restore from minimized, a window back):
  // the pass waits before it captures, and it does not count as the hook's.
  void SignalDelayedCapture();
  // Asks the thread to stop and returns at once; every wait of a pass ends.
  void RequestStop();
  // The thread has ended (or never ran).
  bool Ended();
  // Bounded join; true when the thread has ended.
  bool Stop(DWORD Milliseconds);

  TCaptureFlags& Flags;
  // Held for a whole pass.
  std::mutex CaptureLock;
  const CWindowEvents& Events() const { return WindowEvents; }
  // The thread's clock: its waits end on a stop. For the work's own waits
  // (the layered style's repaint, a temporary restore), on the thread only.
  CPassClock& Clock() { return ThreadClock; }

  static constexpr DWORD StackSize = 65535;
  static constexpr DWORD_PTR Processors = 5;

 private:
  class CThreadClock final : public CPassClock {
   public:
    int64_t Now() override;
    bool Sleep(uint32_t Milliseconds) override;
    const CWorkerThread::TContext* Context = nullptr;
  };

  void Run(const CWorkerThread::TContext& Context, CCaptureWork& Work);

  CThreadClock ThreadClock;
  CWindowEvents WindowEvents;
  CWorkerThread Thread;
};
