// The window-minimize hook. Windows loads this library into every GUI process
// of its bitness and calls CBTHook on the thread that is about to minimize or
// hide a window. When the main program tracks that window (its two named
// events exist), the hook wakes the window's capture thread and holds the
// change back until the picture is taken, at most 500 ms.
//
// The library runs inside other people's processes: it has no C run-time, no
// entry routine, no global state, no exceptions and no calls that can fail
// loudly. Every path ends in CallNextHookEx; the change is never prevented.
#include <windows.h>

#include "shared/HelperProtocol.h"

namespace {

constexpr DWORD HoldMilliseconds = 500;

bool IsMinimizeOrHide(UINT Command) {
  return Command == SW_HIDE || Command == SW_SHOWMINIMIZED || Command == SW_MINIMIZE ||
         Command == SW_FORCEMINIMIZE;
}

// On 64-bit Windows the system also calls a global hook for the processes of
// the other bitness, on the thread that installed it. The other build of this
// library already holds those windows inside their own process, so waiting
// here too would only stall the installing thread. When the question cannot be
// answered, the window is treated as one of ours.
bool WindowHasOtherBitness(HWND Window) {
  DWORD ProcessId = 0;
  GetWindowThreadProcessId(Window, &ProcessId);
  if (ProcessId == 0) return false;
  HANDLE Process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ProcessId);
  if (Process == nullptr) Process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, ProcessId);
  if (Process == nullptr) return false;
  BOOL TheirsWow64 = FALSE;
  BOOL OursWow64 = FALSE;
  const bool Known =
      IsWow64Process(Process, &TheirsWow64) && IsWow64Process(GetCurrentProcess(), &OursWow64);
  CloseHandle(Process);
  return Known && (TheirsWow64 != FALSE) != (OursWow64 != FALSE);
}

void HoldForLastPicture(HWND Window, UINT Command) {
  const UINT_PTR Handle = reinterpret_cast<UINT_PTR>(Window);
  char Name[EventNameLength + 1];
  BuildWindowEventName(Name, Handle, MinimizeEventSuffix);
  HANDLE Minimize = OpenEventA(EVENT_MODIFY_STATE, FALSE, Name);
  if (Minimize == nullptr) return;  // not tracked
  BuildWindowEventName(Name, Handle, ReleaseEventSuffix);
  HANDLE Release = OpenEventA(EVENT_ALL_ACCESS, FALSE, Name);
  if (Release == nullptr) {
    CloseHandle(Minimize);
    return;
  }
  if (IsMinimizeOrHide(Command) && !WindowHasOtherBitness(Window)) {
    // Reset first, so that a release pulse of an earlier pass cannot end this wait.
    ResetEvent(Release);
    SetEvent(Minimize);
    WaitForSingleObject(Release, HoldMilliseconds);
  }
  CloseHandle(Release);
  CloseHandle(Minimize);
}

}  // namespace

extern "C" LRESULT CALLBACK CBTHook(int nCode, WPARAM wParam, LPARAM lParam) {
  if (nCode == HCBT_MINMAX) {
    HoldForLastPicture(reinterpret_cast<HWND>(wParam), LOWORD(lParam));
  }
  return CallNextHookEx(nullptr, nCode, wParam, lParam);
}
