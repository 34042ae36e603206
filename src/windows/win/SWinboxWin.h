// The Windows half of the window box: the window system seen through user32
// and toolhelp, the six WinEvent hooks, the refresh thread, and the window
// box provider the program installs.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>

#include "render/win/Providers.h"
#include "shared/win/WorkerThread.h"
#include "windows/SWinbox.h"
#include "windows/WindowQuery.h"
#include "windows/win/WindowRestore.h"

// What the box reads of the rest of the program. The defaults read the
// renderer and Explorer's windows, or the screen when there is no renderer;
// tests give their own.
struct TWinboxEnvironment {
  std::function<int32_t()> UploadCount;
  std::function<bool(HWND)> IsProgramOrShellWindow;
  std::function<std::array<int32_t, 4>()> DesktopArea;
  std::function<std::array<int32_t, 2>()> WorkAreaSize;
  // Set by the callbacks: the frame rebuilds the main window's region.
  std::function<void()> MarkRegionDirty;
};
TWinboxEnvironment DefaultWinboxEnvironment();
// Read by the query and the hooks; set before CreateSWinbox.
extern TWinboxEnvironment WinboxEnvironment;

class CWin32WindowQuery final : public CWindowQuery {
 public:
  uint32_t Style(TWindowHandle Wnd) override;
  uint32_t ExStyle(TWindowHandle Wnd) override;
  std::string ClassName(TWindowHandle Wnd) override;
  std::string Title(TWindowHandle Wnd) override;
  TWindowHandle Owner(TWindowHandle Wnd) override;
  TWindowHandle RootAncestor(TWindowHandle Wnd) override;
  bool Placement(TWindowHandle Wnd, TWindowPlacement& P) override;
  bool WindowRect(TWindowHandle Wnd, TWindowRect& R) override;
  bool ModulePath(TWindowHandle Wnd, std::string& Path) override;
  bool IsVisible(TWindowHandle Wnd) override;
  bool IsIconic(TWindowHandle Wnd) override;
  bool Exists(TWindowHandle Wnd) override;
  void TopLevelWindows(std::vector<TWindowHandle>& Windows) override;
  bool IsProgramOrShellWindow(TWindowHandle Wnd) override;
  std::array<int32_t, 4> DesktopArea() override;
  std::array<int32_t, 2> WorkAreaSize() override;
  std::array<int32_t, 2> FrameMetrics() override;
  bool RightButtonDown() override;
  std::unique_ptr<CLeafEvent> NewEvent(const char* Name) override;
};

// The process's window query; CreateSWinbox installs it as WindowQuery.
CWin32WindowQuery& Win32WindowQuery();

// The box's hooks and its refresh thread.
class CWinboxHooks final : public CWinboxPlatform {
 public:
  explicit CWinboxHooks(CQueueFIFO& Queue);
  ~CWinboxHooks() override;
  // Installs the six hooks (out of context, all processes but ours) and
  // starts the refresh thread.
  void Start();
  bool Stop() override;

  static constexpr DWORD StopMilliseconds = 3000;
  std::array<HWINEVENTHOOK, 6> WinEventHooks{};
  CWorkerThread RefreshThread{CWorkerThread::TFailure::Report, 65535};

 private:
  CQueueFIFO& Queue;
  bool Stopped = false;
  bool Joined = true;
};

// The refresh thread's body: after a second, one pass after another until
// a stop is requested. It reaches nothing of the box but its queue.
void WinboxRefreshThread(CQueueFIFO& Queue, const CWorkerThread::TContext& Context);

// The class nodes of the window leaves, groups and applications.
void CreateWindowClassNodes();
// The class node "SWinbox" and its instance "SWinbox1" (WindowBox), with its
// hooks and refresh thread running and the first scan done.
CSWinboxB* CreateSWinbox();
// The window DCs the leaves' pictures still hold are released.
void ReleaseAllWindowDCs(CSWinboxB1& Box);

// WinEvent callbacks; no exception leaves them.
void CALLBACK OnWinMinimize(HWINEVENTHOOK, DWORD Event, HWND Wnd, LONG Object, LONG Child, DWORD, DWORD);
void CALLBACK OnWinMoveSize(HWINEVENTHOOK, DWORD Event, HWND Wnd, LONG Object, LONG Child, DWORD, DWORD);
void CALLBACK OnWinLocationChange(HWINEVENTHOOK, DWORD Event, HWND Wnd, LONG Object, LONG Child, DWORD, DWORD);
void CALLBACK OnWinCreateDestroy(HWINEVENTHOOK, DWORD Event, HWND Wnd, LONG Object, LONG Child, DWORD, DWORD);
void CALLBACK OnWinShowHide(HWINEVENTHOOK, DWORD Event, HWND Wnd, LONG Object, LONG Child, DWORD, DWORD);
void CALLBACK OnWinForeground(HWINEVENTHOOK, DWORD Event, HWND Wnd, LONG Object, LONG Child, DWORD, DWORD);

class CWindowBoxProvider final : public TWindowBoxProvider {
 public:
  void CreateClassNodes() override;
  CBasicB* CreateWindowBox() override;
  void SetFlat() override;
  void ToggleLayout() override;
  void ScanIfPending() override;
  int32_t CaptureThreadCount() override;
  void UploadWindowPicture(CLightB* Leaf) override;
  bool IsTrackedWindow(HWND Window) override;
  void CreateLiveWinbox() override;
  void Stop() override;
  void Free() override;

  // The ghosts' restores; stopped with the box.
  CWindowRestoreWorker* Restorer = nullptr;
};
