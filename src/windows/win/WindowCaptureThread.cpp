#include "windows/win/WindowCaptureThread.h"

#include "scene/Clock.h"

CWindowEvents::CWindowEvents(HWND Window) {
  const auto Handle = reinterpret_cast<uintptr_t>(Window);
  TEventName Name;
  Wake = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  MinimizeEventName(Handle, Name);
  Minimize = CreateEventA(nullptr, TRUE, FALSE, Name);
  ReleaseEventName(Handle, Name);
  Release = CreateEventA(nullptr, TRUE, FALSE, Name);
}

CWindowEvents::~CWindowEvents() {
  for (HANDLE Event : {Wake, Minimize, Release}) {
    if (Event != nullptr) CloseHandle(Event);
  }
}

namespace {

class CContextClock final : public CPassClock {
 public:
  explicit CContextClock(const CWorkerThread::TContext& Context) : Context(Context) {}
  int64_t Now() override { return TimeMicroseconds(); }
  bool Sleep(uint32_t Milliseconds) override { return Context.Sleep(Milliseconds); }

 private:
  const CWorkerThread::TContext& Context;
};

}  // namespace

CWindowCaptureThread::CWindowCaptureThread(HWND Window)
    : WindowEvents(Window), Thread(CWorkerThread::TFailure::Report, StackSize) {}

CWindowCaptureThread::~CWindowCaptureThread() { Stop(CWorkerThread::DefaultStopMilliseconds); }

bool CWindowCaptureThread::Start(CCaptureWork& Work) {
  if (WindowEvents.Wake == nullptr || WindowEvents.Minimize == nullptr || WindowEvents.Release == nullptr) {
    return false;
  }
  if (!Thread.Start([this, &Work](const CWorkerThread::TContext& Context) { Run(Context, Work); })) return false;
  DWORD_PTR ProcessMask = 0, SystemMask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &ProcessMask, &SystemMask) && (ProcessMask & Processors) != 0) {
    SetThreadAffinityMask(Thread.Handle(), ProcessMask & Processors);
  }
  return true;
}

void CWindowCaptureThread::Wake() { SetEvent(WindowEvents.Wake); }

void CWindowCaptureThread::SignalDelayedCapture() {
  Flags.DelayedCapture = 1;
  SetEvent(WindowEvents.Minimize);
}

void CWindowCaptureThread::RequestStop() { Thread.Stop(0); }

bool CWindowCaptureThread::Ended() { return !Thread.Running() && Thread.Stop(0); }

bool CWindowCaptureThread::Stop(DWORD Milliseconds) { return Thread.Stop(Milliseconds); }

void CWindowCaptureThread::Run(const CWorkerThread::TContext& Context, CCaptureWork& Work) {
  const HANDLE First[] = {Context.StopEvent(), WindowEvents.Wake};
  if (WaitForMultipleObjects(2, First, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
  CContextClock Clock(Context);
  for (;;) {
    {
      std::lock_guard Guard(CaptureLock);
      RunCapturePass(Flags, Clock, Work);
    }
    if (Context.StopRequested()) return;
    // Left set: the hook resets it before it announces a minimize, so a hook
    // that begins its wait late still sees that this pass has ended.
    SetEvent(WindowEvents.Release);
    ResetEvent(WindowEvents.Minimize);
    ResetEvent(WindowEvents.Wake);
    Flags.DelayedCapture = 0;
    const HANDLE Objects[] = {Context.StopEvent(), WindowEvents.Wake, WindowEvents.Minimize};
    const DWORD Woken = WaitForMultipleObjects(3, Objects, FALSE, INFINITE);
    if (Woken != WAIT_OBJECT_0 + 1 && Woken != WAIT_OBJECT_0 + 2) return;
    NoteWake(Flags, Woken == WAIT_OBJECT_0 + 2 ? TWakeCause::Minimize : TWakeCause::Wake);
  }
}
