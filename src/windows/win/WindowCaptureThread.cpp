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

int64_t CWindowCaptureThread::CThreadClock::Now() { return TimeMicroseconds(); }

bool CWindowCaptureThread::CThreadClock::Sleep(uint32_t Milliseconds) {
  if (Context == nullptr) {
    ::Sleep(Milliseconds);
    return true;
  }
  return Context->Sleep(Milliseconds);
}

CWindowCaptureThread::CWindowCaptureThread(HWND Window, TCaptureFlags& Flags)
    : Flags(Flags), WindowEvents(Window), Thread(CWorkerThread::TFailure::Report, StackSize) {}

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
  ThreadClock.Context = &Context;
  for (;;) {
    // Taken before the pass: a signal that comes while it runs stays set
    // and asks for a pass of its own.
    ResetEvent(WindowEvents.Wake);
    ResetEvent(WindowEvents.Minimize);
    {
      std::lock_guard Guard(CaptureLock);
      RunCapturePass(Flags, ThreadClock, Work);
    }
    if (Context.StopRequested()) return;
    if (WaitForSingleObject(WindowEvents.Minimize, 0) == WAIT_OBJECT_0) {
      // Announced during this pass: the next pass, which the announcement
      // started, is the one that releases the hook.
      NoteWake(Flags, TWakeCause::Minimize);
      continue;
    }
    // Left set: the hook resets it before it announces a minimize, so a hook
    // that begins its wait late still sees that this pass has ended.
    SetEvent(WindowEvents.Release);
    const HANDLE Objects[] = {Context.StopEvent(), WindowEvents.Wake, WindowEvents.Minimize};
    const DWORD Woken = WaitForMultipleObjects(3, Objects, FALSE, INFINITE);
    if (Woken != WAIT_OBJECT_0 + 1 && Woken != WAIT_OBJECT_0 + 2) return;
    NoteWake(Flags, Woken == WAIT_OBJECT_0 + 2 ? TWakeCause::Minimize : TWakeCause::Wake);
  }
}
