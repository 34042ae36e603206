// Explorer's desktop windows, the only place that knows how they hang
// together:
//
//   "Progman" (top-level; GetShellWindow)  or  "WorkerW" (top-level)
//     `-- "SHELLDLL_DefView"                   <- DefViewWindow; the main
//           `-- "SysListView32" "FolderView"       window docks in here
//   "Shell_TrayWnd" (top-level, the taskbar)
//
// Explorer may move the view from "Progman" to a "WorkerW" when it shows a
// slide show wallpaper, so both are searched. The "WorkerW" that carries no
// view sits right above "Progman" and below every ordinary window, which is
// why walks down the z-order stop at the first "WorkerW".
#pragma once

#include <windows.h>

#include <string>

inline constexpr char ProgmanClass[] = "Progman";
inline constexpr char WorkerWClass[] = "WorkerW";
inline constexpr char DefViewClass[] = "SHELLDLL_DefView";
inline constexpr char ListViewClass[] = "SysListView32";
inline constexpr char FolderViewName[] = "FolderView";
inline constexpr char TaskbarClass[] = "Shell_TrayWnd";
// Explorer's menu-band windows; they repaint themselves when uncovered.
inline constexpr char BaseBarClass[] = "BaseBar";

// The shell's windows as the renderer found them when it was made.
struct TShellWindows {
  HWND ShellWindow = nullptr;
  HWND DefViewWindow = nullptr;
  HWND TaskbarWindow = nullptr;
  HWND DesktopWindow = nullptr;

  // Looks all four up now.
  void Find();
  void Reset() { *this = TShellWindows{}; }
};
extern TShellWindows ExplorerWindows;

// Window's class name, read into 256 characters; empty when it cannot be read.
std::string WindowClassName(HWND Window);

// Window's class name is Class (read into 256 characters); never throws, so
// enumeration callbacks may use it.
bool HasWindowClass(HWND Window, const char* Class) noexcept;

// EnumWindows callback: Param points at the HWND to fill with the first
// "SHELLDLL_DefView" under a "Progman" or "WorkerW"; stops once it is set.
BOOL CALLBACK FindDefViewTopProc(HWND Window, LPARAM Param);
// EnumChildWindows callback of the above; stops at the view.
BOOL CALLBACK FindDefViewChildProc(HWND Window, LPARAM Param);

// The desktop view, or nullptr when Explorer shows none.
HWND FindDefView();
// "FolderView" under View, or nullptr.
HWND FindFolderView(HWND View);
HWND FindTaskbar();
// Foreground is the shell's desktop window or a "WorkerW": the desktop was
// brought to the front over the main window.
bool IsDesktopBackdrop(HWND Foreground, HWND Shell);

// Makes Window a plain child of the desktop view: out of the topmost band,
// no extended style, parented to ExplorerWindows.DefViewWindow.
void DockIntoDesktopView(HWND Window);
