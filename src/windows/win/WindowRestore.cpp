/*
 * Brings windows back in two ways: RestoreAndActivate shows the root owner and puts the window in
 * front, while PutBackPlacement returns a saved placement without activating anything. Both first
 * check that the window answers and then use asynchronous show calls. The worker queues handles
 * under Lock and runs RestoreAndActivate for them on its own thread, so the requesting thread does
 * not wait for other programs.
 */
#include "windows/win/WindowRestore.h"

#include "windows/win/WindowQueries.h"

namespace {

// The restore's animation gets this long before the window is activated.
constexpr DWORD ActivatePauseMilliseconds = 15;

class CWorkerClock final : public CPassClock {
 public:
  explicit CWorkerClock(const CWorkerThread::TContext& Context) : Context(Context) {}
  // RestoreAndActivate uses only Sleep, so no real time is needed here.
  int64_t Now() override { return 0; }
  bool Sleep(uint32_t Milliseconds) override { return Context.Sleep(Milliseconds); }

 private:
  const CWorkerThread::TContext& Context;
};

}  // namespace

bool RestoreAndActivate(HWND Window, CPassClock* Clock) {
  if (!HasApplicationWindow(Window)) return false;
  // The owner is what gets restored, since minimizing an owner hides the windows it owns; the
  // activation below still goes to Window itself.
  HWND Target = RootOwnerOf(Window);
  if (!WindowAnswers(Target)) return false;
  WINDOWPLACEMENT P{};
  P.length = sizeof(P);
  GetWindowPlacement(Target, &P);
  // SW_RESTORE would shrink a window that is maximized now. A minimized one reports a minimized
  // showCmd and takes SW_RESTORE, which brings back its former state.
  ShowWindowAsync(Target, P.showCmd == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_RESTORE);
  if (Clock != nullptr) {
    // A stop during the pause gives false although the restore has already been requested.
    if (!Clock->Sleep(ActivatePauseMilliseconds)) return false;
  } else {
    Sleep(ActivatePauseMilliseconds);
  }
  SetForegroundWindow(Window);
  return true;
}

bool PutBackPlacement(HWND Window, const TWindowPlacement& Placement) {
  if (!WindowAnswers(Window)) return false;
  const TWindowRect& Normal = Placement.NormalPosition;
  // The move takes screen coordinates, the placement's are the work area's.
  const RECT Near{Normal.Left, Normal.Top, Normal.Right, Normal.Bottom};
  MONITORINFO Monitor{};
  Monitor.cbSize = sizeof Monitor;
  TScreenPoint WorkOffset;
  if (GetMonitorInfoA(MonitorFromRect(&Near, MONITOR_DEFAULTTOPRIMARY), &Monitor)) {
    // How far the work area is shifted on its monitor: a taskbar 40 pixels high at the top gives
    // {0, 40}, one at the bottom {0, 0}.
    WorkOffset = {Monitor.rcWork.left - Monitor.rcMonitor.left, Monitor.rcWork.top - Monitor.rcMonitor.top};
  }
  const TWindowRect R =
      NormalRectOnScreen(Normal, static_cast<uint32_t>(GetWindowLongA(Window, GWL_EXSTYLE)), WorkOffset);
  SetWindowPos(Window, nullptr, R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top,
               SWP_ASYNCWINDOWPOS | SWP_NOZORDER | SWP_NOACTIVATE);
  UINT Show = Placement.ShowCmd;
  // Commands that would activate the window are replaced by their non-activating forms; others,
  // such as SW_SHOWMAXIMIZED, pass unchanged.
  if (IsMinimizedShow(Show)) Show = SW_SHOWMINNOACTIVE;
  else if (Show == SW_SHOWNORMAL || Show == SW_RESTORE) Show = SW_SHOWNOACTIVATE;
  ShowWindowAsync(Window, static_cast<int>(Show));
  return true;
}

CWindowRestoreWorker::CWindowRestoreWorker() : Thread(CWorkerThread::TFailure::Quiet) {}

CWindowRestoreWorker::~CWindowRestoreWorker() { Stop(); }

void CWindowRestoreWorker::RequestRestore(TWindowHandle Window) {
  {
    std::lock_guard Guard(Lock);
    // Tested under the lock that Stop takes to set the flag, so no request can start the thread
    // once Stopped is set.
    if (Stopped) return;
    Pending.push_back(static_cast<HWND>(Window));
    if (!Thread.Running()) Thread.Start([this](const CWorkerThread::TContext& Context) { Run(Context); });
  }
  Thread.Wake();
}

bool CWindowRestoreWorker::Stop(DWORD Milliseconds) {
  {
    std::lock_guard Guard(Lock);
    Stopped = true;
    Pending.clear();
  }
  // Joined without Lock: Run needs it to fetch its batch, and holding it here could block the
  // thread until the time-out.
  return Thread.Stop(Milliseconds);
}

void CWindowRestoreWorker::Run(const CWorkerThread::TContext& Context) {
  CWorkerClock Clock(Context);
  for (;;) {
    std::vector<HWND> Batch;
    {
      std::lock_guard Guard(Lock);
      // Takes all requests at once, so Lock is free during the slow restores; requests made
      // meanwhile form the next batch.
      Batch.swap(Pending);
    }
    for (HWND Window : Batch) {
      // A stop also drops the rest of the batch already taken.
      if (Context.StopRequested()) return;
      RestoreAndActivate(Window, &Clock);
    }
    if (Context.WaitForWake() == CWorkerThread::TWait::Stopping) return;
  }
}
