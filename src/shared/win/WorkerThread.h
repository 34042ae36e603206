// One worker thread with its stop and wake events. Every wait of a body goes
// through its context, so a stop request ends any sleep at once; the owner
// stops the thread with a bounded join and never suspends or kills it.
//
// The events and the body live in a block the thread shares: an owner whose
// join timed out may let this object go, but must leak whatever else the
// body can still reach.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

class CWorkerThread {
 public:
  // What happens when the body throws: the failure is reported to the program
  // (ReportThreadFailure, Boundary.h), or the thread ends quietly.
  enum class TFailure { Report, Quiet };
  enum class TWait { Woken, TimedOut, Stopping };

  // What a running body sees of its thread.
  class TContext {
   public:
    // Waits Milliseconds; false when a stop was requested (the body returns).
    bool Sleep(DWORD Milliseconds) const;
    // Waits for Wake (auto-reset), a stop or the time-out.
    TWait WaitForWake(DWORD Milliseconds = INFINITE) const;
    bool StopRequested() const;
    // Manual-reset; signalled once a stop is requested. For the body's own waits.
    HANDLE StopEvent() const { return Stop; }
    HANDLE WakeEvent() const { return WakeUp; }

   private:
    friend class CWorkerThread;
    HANDLE Stop = nullptr;
    HANDLE WakeUp = nullptr;
  };
  using TBody = std::function<void(const TContext&)>;

  explicit CWorkerThread(TFailure Failure, SIZE_T StackSize = 0);
  // Stops a thread still running (DefaultStopMilliseconds).
  ~CWorkerThread();
  CWorkerThread(const CWorkerThread&) = delete;
  CWorkerThread& operator=(const CWorkerThread&) = delete;

  // Starts Body on a new thread; false when none could be made (or one runs).
  bool Start(TBody Body);
  void Wake() const;
  // Run by Stop on the stopping thread after the stop event is set, for a body
  // that does not wait on it: post WM_QUIT to a pumping thread, cancel a menu.
  void SetStopAction(std::function<void()> Action);
  // Requests the stop and waits at most Milliseconds for the thread to end,
  // answering messages other threads send to this one meanwhile. True when it
  // has ended or never ran.
  bool Stop(DWORD Milliseconds);
  bool Running() const;
  DWORD ThreadId() const { return Id; }
  HANDLE Handle() const { return Thread; }

  static constexpr DWORD DefaultStopMilliseconds = 3000;

 private:
  struct TShared;
  static DWORD WINAPI Entry(LPVOID Parameter);

  TFailure Failure;
  SIZE_T StackSize;
  std::shared_ptr<TShared> Shared;
  std::function<void()> StopAction;
  HANDLE Thread = nullptr;
  DWORD Id = 0;
  // A join timed out: the destructor does not wait again.
  bool StopTimedOut = false;
};

// Waits for Object at most Milliseconds, answering sent messages meanwhile;
// true when it was signalled.
bool WaitAnsweringSends(HANDLE Object, DWORD Milliseconds);
