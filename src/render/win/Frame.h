// The paint step, the frame, its pacing and the power modes, and the repaint
// ticker thread that drives them.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "render/FramePacing.h"
#include "shared/win/WorkerThread.h"

class CLightB;

// Read by the ticker thread and the mouse hook: 1 active, busy or start-up,
// 2 lazy, 20 asleep.
struct TPacingState {
  std::atomic<int32_t> TickerMultiplier{1};
  std::atomic<int32_t> TargetFps{40};
  uint8_t StartupPhase = 1;
  int64_t FirstPaintTime = 0;
  int32_t CoveredPaints = 1000;
  int64_t LastForegroundTime = 0;
  int32_t TimerGranularity = 8;
  // Set by the window box's WinEvent callbacks (GUI thread).
  uint8_t WindowRegionDirty = 0;
  // Written on the GUI thread when a tray command is applied.
  int64_t AboutTime = 0;

  // The state of a program that has not painted yet.
  void Reset();
};
extern TPacingState Pacing;

// The WM_PAINT branch of the window procedure.
void PaintStep();
// Visibility of the main window by its probe points: 2, 1 or 0.
// WindowAt is WindowFromPoint unless a test gives its own.
int32_t ProbeVisibility(const std::array<POINT, 17>& Points, HWND Window,
                        HWND (*WindowAt)(POINT) = nullptr);

// Moves the pointer's path into the pick probes and lights / unlights the
// blocks the last frame found along it (FramePacing.h has the platform-free
// body).
void UpdateHoverTrail(int32_t X, int32_t Y);
void HandOffWallpaper();
void DrawAboutOverlay();

// The top-level windows in z-order from the topmost down to (not including)
// the first "WorkerW", a snapshot taken with EnumWindows.
std::vector<HWND> TopWindowsAboveDesktop();
// The region of the whole window less the rectangles of the tracked
// layered windows among Windows (all but "BaseBar" also invalidated), in
// the coordinates of a window whose top-left is at Origin.
HRGN BuildCutRegion(const std::vector<HWND>& Windows, POINT Origin, int32_t Width, int32_t Height);
// Makes Region the window region of Window; deletes it when refused.
bool ApplyWindowRegion(HWND Window, HRGN Region);
// Removes Window's region (the whole window shows).
void RemoveWindowRegion(HWND Window);

// The extra-information word of the ticker's re-press during a drag, and of
// the release that undoes one that came too late (see the left-button
// messages of the window procedure).
inline constexpr ULONG_PTR RePressMark = 0x56524C4E;

// The ticker thread's body.
void RepaintTicker(const CWorkerThread::TContext& Context);
