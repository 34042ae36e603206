#include "desktop/win/ListViewGate.h"

#include <shlobj.h>

#include <algorithm>
#include <span>

#include "app/win/ProgramGlobals.h"
#include "desktop/win/ExplorerWindows.h"
#include "render/win/OGLRenderer.h"
#include "render/win/RendererMessages.h"
#include "shared/win/ListViewReader.h"

THandOverLink ProgramHandOver;

namespace {

DWORD Remaining(ULONGLONG Deadline) {
  const ULONGLONG Now = GetTickCount64();
  return Now >= Deadline ? 0 : static_cast<DWORD>(Deadline - Now);
}

bool Signalled(HANDLE Object) { return Object != nullptr && WaitForSingleObject(Object, 0) == WAIT_OBJECT_0; }

// Once a stop came, how much longer the worker waits to take the mutex back:
// more than one read of the helper's, well inside the time the refresh
// worker is given to end.
constexpr DWORD StopTakeBackMs = 1000;

// Takes the mutex back after a release, up to the deadline, and after a stop
// up to StopTakeBackMs more at most. A worker that ends owning the mutex
// leaves it abandoned, which ends the helper with 0, while a free mutex with
// an answer in the word would be served as a request once the helper's wait
// for the catch event is over. An abandoned mutex counts as taken.
bool TakeBack(HANDLE Mutex, HANDLE Stop, ULONGLONG Deadline) {
  HANDLE Objects[2] = {Mutex, Stop};
  // With both signalled the mutex, the lower index, is the one taken.
  DWORD Result = WaitForMultipleObjects(Stop ? 2 : 1, Objects, FALSE, Remaining(Deadline));
  if (Result == WAIT_OBJECT_0 + 1) Result = WaitForSingleObject(Mutex, std::min(Remaining(Deadline), StopTakeBackMs));
  return Result == WAIT_OBJECT_0 || Result == WAIT_ABANDONED_0;
}

}  // namespace

std::vector<TListItem> HandOverListView(THandOverLink& Link, HWND DefView, HANDLE Stop, DWORD TimeoutMs) {
  if (Link.Mutex == nullptr || Link.CatchEvent == nullptr || Link.View == nullptr) return {};
  if (Signalled(Link.HelperProcess)) return {};
  // The handle's 32 bits, as the helper reads them.
  const auto Request = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(DefView));
  const ULONGLONG Deadline = GetTickCount64() + TimeoutMs;
  for (;;) {
    Link.View->RequestWord = Request;
    ResetEvent(Link.CatchEvent);
    if (Link.WorkerOwnsMutex) {
      ReleaseMutex(Link.Mutex);
    } else {
      // Only the owner may release a mutex. A GUI thread that does not answer
      // in time may still release it later; the next hand-over then finds it.
      DWORD_PTR Ignored = 0;
      if (!SendMessageTimeoutW(Link.MainWindow, WM_RELEASEHOOKMUTEX, 1, 0, SMTO_NORMAL, Remaining(Deadline),
                               &Ignored)) {
        return {};
      }
    }
    // Gives a waiting helper the time to take the mutex; a stop cuts it short.
    if (Stop != nullptr) {
      WaitForSingleObject(Stop, 15);
    } else {
      Sleep(15);
    }
    // Taken back even when a stop came (see TakeBack).
    if (!TakeBack(Link.Mutex, Stop, Deadline)) {
      // The helper still holds it: nothing this time. It releases it once it
      // has written, and the next hand-over goes on from there.
      return {};
    }
    Link.WorkerOwnsMutex = true;
    const uint32_t Answer = Link.View->RequestWord;
    if (Answer != Request) {
      std::vector<TListItem> Items =
          DecodeListItems(std::span<const TDesktopListItem>(Link.View->Items, MaxListItems), Answer);
      SetEvent(Link.CatchEvent);
      return Items;
    }
    SetEvent(Link.CatchEvent);
    // Unserved: the helper did not take the mutex during the pause. Try again
    // while it runs and time is left.
    if (Signalled(Link.HelperProcess) || Remaining(Deadline) == 0) return {};
    if (Stop != nullptr && WaitForSingleObject(Stop, 0) == WAIT_OBJECT_0) return {};
  }
}

std::vector<TListItem> ReadListViewInProcess(HWND DefView, TDesktopListItem* Records) {
  if (Records == nullptr || DefView == nullptr) return {};
  HWND View = FindWindowExW(DefView, nullptr, L"SysListView32", L"FolderView");
  if (View == nullptr) return {};
  bool Failed = false;
  const int32_t Count = ReadListViewItems(View, Records, MaxListItems, Failed);
  // After a failure the records read so far are whole: keep them.
  return DecodeListItems(std::span<const TDesktopListItem>(Records, MaxListItems),
                         static_cast<uint32_t>(Count < 0 ? 0 : Count));
}

std::vector<TListItem> ReadDesktopListView(HANDLE Stop) {
  if (Helper.HelperRunning) {
    ProgramHandOver.Mutex = Helper.HookReleaseMutex;
    ProgramHandOver.CatchEvent = Helper.CatchEvent;
    ProgramHandOver.View = Helper.SharedView;
    ProgramHandOver.MainWindow = MainWindow;
    ProgramHandOver.HelperProcess = Helper.HelperProcess;
    return HandOverListView(ProgramHandOver, ExplorerWindows.DefViewWindow, Stop);
  }
  return ReadListViewInProcess(ExplorerWindows.DefViewWindow, Helper.ListItems);
}

std::vector<TListItem> RefreshAndReadListView(HANDLE Stop) {
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  if (Stop != nullptr) {
    if (WaitForSingleObject(Stop, AssocChangedPauseMs) == WAIT_OBJECT_0) return {};
  } else {
    Sleep(AssocChangedPauseMs);
  }
  return ReadDesktopListView(Stop);
}
