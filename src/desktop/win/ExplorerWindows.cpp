/*
 * Locates Explorer's desktop windows by class name and docks a window among them. FindDefView runs
 * a two-level enumeration whose callbacks share one HWND through Param, and TShellWindows::Find
 * stores its result with the other handles. DockIntoDesktopView reads that stored handle, so Find
 * has to run first.
 */
#include "desktop/win/ExplorerWindows.h"

#include <cstring>

std::string WindowClassName(HWND Window) {
  char Name[256];
  const int Length = GetClassNameA(Window, Name, sizeof Name);
  return Length > 0 ? std::string(Name, static_cast<size_t>(Length)) : std::string();
}

bool HasWindowClass(HWND Window, const char* Class) noexcept {
  char Name[256];
  return GetClassNameA(Window, Name, sizeof Name) > 0 && std::strcmp(Name, Class) == 0;
}

BOOL CALLBACK FindDefViewChildProc(HWND Window, LPARAM Param) {
  if (HasWindowClass(Window, DefViewClass)) {
    *reinterpret_cast<HWND*>(Param) = Window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK FindDefViewTopProc(HWND Window, LPARAM Param) {
  HWND& Found = *reinterpret_cast<HWND*>(Param);
  if (HasWindowClass(Window, ProgmanClass) || HasWindowClass(Window, WorkerWClass)) {
    // The child callback writes through the same Param, so Found below shows whether this window
    // held the view; if not, the search goes on with the next top-level window.
    EnumChildWindows(Window, FindDefViewChildProc, Param);
  }
  return Found == nullptr ? TRUE : FALSE;
}

HWND FindDefView() {
  HWND Found = nullptr;
  EnumWindows(FindDefViewTopProc, reinterpret_cast<LPARAM>(&Found));
  return Found;
}

HWND FindFolderView(HWND View) {
  // Without this test a null parent would make FindWindowExA search the top-level windows instead.
  if (View == nullptr) return nullptr;
  return FindWindowExA(View, nullptr, ListViewClass, FolderViewName);
}

HWND FindTaskbar() { return FindWindowA(TaskbarClass, nullptr); }

bool IsDesktopBackdrop(HWND Foreground, HWND Shell) {
  if (Foreground == nullptr) return false;
  if (Shell != nullptr && Foreground == Shell) return true;
  return HasWindowClass(Foreground, WorkerWClass);
}

TShellWindows ExplorerWindows;

void TShellWindows::Find() {
  ShellWindow = GetShellWindow();
  DefViewWindow = FindDefView();
  TaskbarWindow = FindTaskbar();
  DesktopWindow = GetDesktopWindow();
}

void DockIntoDesktopView(HWND Window) {
  // The extended style alone does not take a window out of the topmost band;
  // only a z-order change does.
  SetWindowPos(Window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowLongA(Window, GWL_EXSTYLE, 0);
  // With no view found the handle is null, and SetParent then makes the window a child of the
  // desktop window.
  SetParent(Window, ExplorerWindows.DefViewWindow);
}
