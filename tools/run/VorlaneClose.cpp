// VorlaneClose: ends a running Vorlane and the stand-in desktop cleanly, for
// the run command. It closes Vorlane's main window (the normal shut-down, as
// the tray menu's "Exit" takes it), waits for the program to end, then sets
// the stand-in's quit event. Exit code 0 when Vorlane ended (or none ran), 1
// when it was still running after 20 s.
#include <windows.h>

#include <cstring>

namespace {

struct TSearch {
  HWND Found = nullptr;
};

BOOL CALLBACK FindMain(HWND Window, LPARAM Param) {
  char Title[256] = {};
  GetWindowTextA(Window, Title, sizeof Title);
  if (std::strncmp(Title, "Vorlane ", 8) == 0 && std::strcmp(Title, "Vorlane Tray") != 0) {
    reinterpret_cast<TSearch*>(Param)->Found = Window;
    return FALSE;
  }
  return TRUE;
}

// Once docked the main window is a child of the desktop view, so the search
// goes one level below the top-level windows as well.
BOOL CALLBACK FindMainBelow(HWND Window, LPARAM Param) {
  EnumChildWindows(Window, FindMain, Param);
  return reinterpret_cast<TSearch*>(Param)->Found == nullptr;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  TSearch Search;
  EnumWindows(FindMain, reinterpret_cast<LPARAM>(&Search));
  if (Search.Found == nullptr) EnumWindows(FindMainBelow, reinterpret_cast<LPARAM>(&Search));
  int Result = 0;
  if (Search.Found != nullptr) {
    DWORD ProcessId = 0;
    GetWindowThreadProcessId(Search.Found, &ProcessId);
    HANDLE Process = OpenProcess(SYNCHRONIZE, FALSE, ProcessId);
    PostMessageA(Search.Found, WM_CLOSE, 0, 0);
    if (Process != nullptr) {
      if (WaitForSingleObject(Process, 20000) != WAIT_OBJECT_0) Result = 1;
      CloseHandle(Process);
    }
  }
  if (HANDLE Quit = OpenEventA(EVENT_MODIFY_STATE, FALSE, "VorlaneDesktopQuit")) {
    SetEvent(Quit);
    CloseHandle(Quit);
  }
  return Result;
}
