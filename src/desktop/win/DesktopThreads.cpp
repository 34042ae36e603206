#include "desktop/win/DesktopThreads.h"

#include <objbase.h>

#include <memory>
#include <vector>

namespace {

struct TComApartment {
  const bool Ok = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  ~TComApartment() {
    if (Ok) CoUninitialize();
  }
};

struct THandle {
  explicit THandle(HANDLE H) : H(H) {}
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  HANDLE H;
  ~THandle() {
    if (H != nullptr && H != INVALID_HANDLE_VALUE) CloseHandle(H);
  }
};

constexpr DWORD WatchFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                              FILE_NOTIFY_CHANGE_ATTRIBUTES;

thread_local HANDLE WorkerStop = nullptr;

}  // namespace

HANDLE RefreshWorkerStopEvent() { return WorkerStop; }

CDesktopThreads::CDesktopThreads(CDesktop1& Desktop, CDesktopRefreshSteps& Steps, CWatchShell& Shell)
    : Desktop(Desktop), Steps(Steps), Shell(Shell) {}

CDesktopThreads::~CDesktopThreads() { Stop(CWorkerThread::DefaultStopMilliseconds); }

bool CDesktopThreads::StartRefreshWorker() {
  return Refresh.Start([this](const CWorkerThread::TContext& Context) { RefreshBody(Context); });
}

void CDesktopThreads::RefreshBody(const CWorkerThread::TContext& Context) {
  const TComApartment Com;
  WorkerStop = Context.StopEvent();
  while (!Context.StopRequested()) {
    // The wake event is auto-reset: a request between this check and the
    // wait leaves it set, so the wait returns at once and no request is lost.
    if (RunDesktopRefresh(Desktop, Steps)) continue;
    if (Context.WaitForWake() == CWorkerThread::TWait::Stopping) return;
  }
}

bool CDesktopThreads::StartWatcher(const std::string& Folder) {
  WatchedFolder = Folder;
  HANDLE Dir = CreateFileA(Folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (Dir == INVALID_HANDLE_VALUE) return false;
  // Changes before the first read are never reported: the caller goes on
  // only once the folder is watched (or the watcher gave up).
  const auto Armed = std::make_shared<THandle>(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!Watcher.Start([this, Dir, Armed](const CWorkerThread::TContext& Context) {
        WatchBody(Context, Dir, Armed->H);
      })) {
    CloseHandle(Dir);
    return false;
  }
  if (Armed->H != nullptr) WaitForSingleObject(Armed->H, ArmMilliseconds);
  return true;
}

void CDesktopThreads::WatchBody(const CWorkerThread::TContext& Context, HANDLE Folder, HANDLE Armed) {
  const THandle Dir(Folder);
  const TComApartment Com;
  const THandle Done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (Done.H == nullptr) {
    if (Armed != nullptr) SetEvent(Armed);
    return;
  }
  // DWORD-aligned, as the records are.
  std::vector<DWORD> Buffer(ChangeBufferBytes / sizeof(DWORD));
  while (!Context.StopRequested()) {
    OVERLAPPED Io{};
    Io.hEvent = Done.H;
    ResetEvent(Done.H);
    DWORD Bytes = 0;
    bool Ok = ReadDirectoryChangesW(Dir.H, Buffer.data(), ChangeBufferBytes, TRUE, WatchFilter, nullptr, &Io,
                                    nullptr) != FALSE;
    DWORD Error = Ok ? 0 : GetLastError();
    if (Armed != nullptr) {
      SetEvent(Armed);
      Armed = nullptr;
    }
    if (Ok) {
      const HANDLE Waits[2] = {Done.H, Context.StopEvent()};
      if (WaitForMultipleObjects(2, Waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        // The read must be over before its buffer goes.
        CancelIoEx(Dir.H, &Io);
        GetOverlappedResult(Dir.H, &Io, &Bytes, TRUE);
        return;
      }
      Ok = GetOverlappedResult(Dir.H, &Io, &Bytes, FALSE) != FALSE;
      Error = Ok ? 0 : GetLastError();
    }
    switch (ClassifyWatchRead(Ok, Error, Bytes)) {
      case EWatchRead::Records:
        try {
          ApplyWatchRecords(Desktop, WatchedFolder,
                            ParseChangeBuffer(reinterpret_cast<const uint8_t*>(Buffer.data()), Bytes), Shell);
        } catch (...) {
          // The rest of this buffer is dropped; the next read goes on.
        }
        break;
      case EWatchRead::Overflow:
        // Changes were lost: the whole grid is read again.
        if (RequestDesktopRefreshAgain(&Desktop)) Refresh.Wake();
        // A read that keeps failing this way must not spin.
        if (!Ok && !Context.Sleep(20)) return;
        break;
      case EWatchRead::Stop:
        return;
    }
  }
}

void CDesktopThreads::RequestRefresh() {
  if (RequestDesktopRefresh(&Desktop)) Refresh.Wake();
}

void CDesktopThreads::RequestTrayRefresh() {
  if (RequestTrayDesktopRefresh(&Desktop)) Refresh.Wake();
}

bool CDesktopThreads::ResultsReady() const { return Desktop.ResultsReady.load(std::memory_order_acquire); }

void CDesktopThreads::ApplyRefresh() {
  if (ApplyDesktopRefresh(Desktop, Steps)) Refresh.Wake();
}

bool CDesktopThreads::Stop(DWORD Milliseconds) {
  const bool WatcherEnded = Watcher.Stop(Milliseconds);
  const bool RefreshEnded = Refresh.Stop(Milliseconds);
  return WatcherEnded && RefreshEnded;
}
