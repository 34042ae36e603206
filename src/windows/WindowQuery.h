// What the window box's core asks of the window system. The Windows side
// answers from user32 and toolhelp; tests answer from a table of windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/CaptureLeaf.h"
#include "scene/BasicB.h"

// The layout of a Win32 WINDOWPLACEMENT; the length member is 44.
struct TWindowPlacement {
  uint32_t Length = 44;
  uint32_t Flags = 0;
  uint32_t ShowCmd = 0;
  int32_t MinX = 0, MinY = 0;
  int32_t MaxX = 0, MaxY = 0;
  TWindowRect NormalPosition{};
};
static_assert(sizeof(TWindowPlacement) == 44);

inline constexpr uint32_t SwHide = 0, SwShowNormal = 1, SwShowMinimized = 2, SwShowMaximized = 3,
                          SwShowNoActivate = 4, SwShow = 5, SwMinimize = 6, SwShowMinNoActive = 7, SwShowNA = 8,
                          SwRestore = 9;
inline constexpr uint32_t WpfRestoreToMaximized = 2;

inline constexpr uint32_t WsPopup = 0x80000000u;
inline constexpr uint32_t WsChild = 0x40000000u;
inline constexpr uint32_t WsCaption = 0x00C00000u;
inline constexpr uint32_t WsExTopmost = 0x00000008u;
inline constexpr uint32_t WsExToolWindow = 0x00000080u;

inline bool IsMinimizedShow(uint32_t ShowCmd) {
  return ShowCmd == SwShowMinimized || ShowCmd == SwMinimize || ShowCmd == SwShowMinNoActive;
}

// A manual-reset event of a window leaf.
class CLeafEvent {
 public:
  virtual ~CLeafEvent() = default;
  virtual void Set() = 0;
  virtual void Reset() = 0;
};

class CWindowQuery {
 public:
  virtual ~CWindowQuery() = default;

  virtual uint32_t Style(TWindowHandle Wnd) = 0;
  virtual uint32_t ExStyle(TWindowHandle Wnd) = 0;
  virtual std::string ClassName(TWindowHandle Wnd) = 0;
  virtual std::string Title(TWindowHandle Wnd) = 0;
  // GW_OWNER; nullptr when unowned.
  virtual TWindowHandle Owner(TWindowHandle Wnd) = 0;
  // GA_ROOT; nullptr when the system gives none.
  virtual TWindowHandle RootAncestor(TWindowHandle Wnd) = 0;
  virtual bool Placement(TWindowHandle Wnd, TWindowPlacement& P) = 0;
  virtual bool WindowRect(TWindowHandle Wnd, TWindowRect& R) = 0;
  // The image path of the window's process (its first module); false when
  // the process's modules cannot be listed.
  virtual bool ModulePath(TWindowHandle Wnd, std::string& Path) = 0;
  virtual bool IsVisible(TWindowHandle Wnd) = 0;
  virtual bool IsIconic(TWindowHandle Wnd) = 0;
  virtual bool Exists(TWindowHandle Wnd) = 0;
  // The top-level windows in Z order from the top, as one snapshot.
  virtual void TopLevelWindows(std::vector<TWindowHandle>& Windows) = 0;
  // The program's main window and the shell's desktop, shell and taskbar
  // windows, which never get a leaf.
  virtual bool IsProgramOrShellWindow(TWindowHandle Wnd) = 0;
  // The renderer's desktop area: x, y, width, height.
  virtual std::array<int32_t, 4> DesktopArea() = 0;
  // Width and height of the renderer's work area.
  virtual std::array<int32_t, 2> WorkAreaSize() = 0;
  // SM_CXFRAME, SM_CYFRAME.
  virtual std::array<int32_t, 2> FrameMetrics() = 0;
  virtual bool RightButtonDown() = 0;
  // Name is nullptr for an unnamed event; nullptr when none could be made.
  virtual std::unique_ptr<CLeafEvent> NewEvent(const char* Name) = 0;
};

// Installed by the Windows side (and by tests) before the window box is made.
inline CWindowQuery* WindowQuery = nullptr;
