/*
 * Start puts the two events and the body in a block, gives the new thread one shared_ptr to it and
 * keeps another, so the events stay open until both have let go. Entry runs the body once and lets
 * no exception leave the thread. Stop sets the stop event, runs the stop action and joins within a
 * bound. The owner's members have no lock, so Start and Stop must not run at the same time.
 */
#include "shared/win/WorkerThread.h"

#include <atomic>

#include "shared/win/Boundary.h"

namespace {

// Atomic because a worker may load it while another thread stores it. While it is null, a failure
// is dropped silently.
std::atomic<void (*)()> FailureReporter{nullptr};

}  // namespace

void SetThreadFailureReporter(void (*Reporter)()) noexcept { FailureReporter = Reporter; }

void ReportThreadFailure() noexcept {
  if (auto* Reporter = FailureReporter.load()) Reporter();
}

struct CWorkerThread::TShared {
  TContext Context;
  TBody Body;
  TFailure Failure = TFailure::Quiet;

  ~TShared() {
    if (Context.Stop) CloseHandle(Context.Stop);
    if (Context.WakeUp) CloseHandle(Context.WakeUp);
  }
};

bool CWorkerThread::TContext::Sleep(DWORD Milliseconds) const {
  // A failed wait gives false too, so a body that loops on Sleep ends instead of spinning.
  return WaitForSingleObject(Stop, Milliseconds) == WAIT_TIMEOUT;
}

CWorkerThread::TWait CWorkerThread::TContext::WaitForWake(DWORD Milliseconds) const {
  HANDLE Objects[] = {Stop, WakeUp};
  // When both events are signalled the lower index is returned, so a stop wins over a wake. A
  // failed wait lands in the default case and ends the body as well.
  switch (WaitForMultipleObjects(2, Objects, FALSE, Milliseconds)) {
    case WAIT_OBJECT_0 + 1: return TWait::Woken;
    case WAIT_TIMEOUT: return TWait::TimedOut;
    default: return TWait::Stopping;
  }
}

bool CWorkerThread::TContext::StopRequested() const {
  return WaitForSingleObject(Stop, 0) != WAIT_TIMEOUT;
}

CWorkerThread::CWorkerThread(TFailure Failure, SIZE_T StackSize)
    : Failure(Failure), StackSize(StackSize) {}

// After a timed-out join the wait is 0, but the stop event is still set and the stop action run
// once more.
CWorkerThread::~CWorkerThread() { Stop(StopTimedOut ? 0 : DefaultStopMilliseconds); }

DWORD WINAPI CWorkerThread::Entry(LPVOID Parameter) {
  std::shared_ptr<TShared> Shared;
  try {
    auto* Handed = static_cast<std::shared_ptr<TShared>*>(Parameter);
    // The heap-made pointer is emptied and deleted before the body runs, so a body that throws
    // does not leak it.
    Shared = std::move(*Handed);
    delete Handed;
    Shared->Body(Shared->Context);
  } catch (...) {
    if (Shared && Shared->Failure == TFailure::Report) ReportThreadFailure();
  }
  return 0;
}

bool CWorkerThread::Start(TBody Body) {
  if (Running()) return false;
  // A thread that ended by itself leaves its handle open until the next Start or Stop.
  if (Thread != nullptr) {
    CloseHandle(Thread);
    Thread = nullptr;
  }
  auto Fresh = std::make_shared<TShared>();
  Fresh->Context.Stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Fresh->Context.WakeUp = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Leaving here destroys Fresh, which closes whichever of the two events was made.
  if (Fresh->Context.Stop == nullptr || Fresh->Context.WakeUp == nullptr) return false;
  Fresh->Body = std::move(Body);
  Fresh->Failure = Failure;
  auto* Handed = new std::shared_ptr<TShared>(Fresh);
  Thread = CreateThread(nullptr, StackSize, Entry, Handed, 0, &Id);
  if (Thread == nullptr) {
    delete Handed;
    Id = 0;
    return false;
  }
  Shared = std::move(Fresh);
  StopTimedOut = false;
  return true;
}

void CWorkerThread::Wake() const {
  if (Shared) SetEvent(Shared->Context.WakeUp);
}

void CWorkerThread::SetStopAction(std::function<void()> Action) { StopAction = std::move(Action); }

bool CWorkerThread::Running() const {
  return Thread != nullptr && WaitForSingleObject(Thread, 0) == WAIT_TIMEOUT;
}

bool CWorkerThread::Stop(DWORD Milliseconds) {
  if (Thread == nullptr) return true;
  if (Shared) SetEvent(Shared->Context.Stop);
  if (StopAction) {
    try {
      StopAction();
    } catch (...) {
      // The join below still bounds the wait.
    }
  }
  // On a time-out the handle and the block are kept, so a later Stop can join the same thread.
  if (!WaitAnsweringSends(Thread, Milliseconds)) {
    StopTimedOut = true;
    return false;
  }
  CloseHandle(Thread);
  Thread = nullptr;
  Id = 0;
  Shared.reset();
  return true;
}

bool WaitAnsweringSends(HANDLE Object, DWORD Milliseconds) {
  const DWORD Start = GetTickCount();
  for (;;) {
    // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 gives
    // 0x20, or 32 ms.
    const DWORD Spent = GetTickCount() - Start;
    const DWORD Left = Milliseconds == INFINITE ? INFINITE : Spent < Milliseconds ? Milliseconds - Spent : 0;
    const DWORD Result = MsgWaitForMultipleObjects(1, &Object, FALSE, Left, QS_SENDMESSAGE);
    if (Result == WAIT_OBJECT_0) return true;
    if (Result != WAIT_OBJECT_0 + 1) return false;
    MSG Message;
    // Peeking is what runs the handlers of sent messages; posted ones stay queued. Without it a
    // worker blocked in SendMessage to this thread could not end, and the join would time out.
    PeekMessageA(&Message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}
