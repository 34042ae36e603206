// The paint step, the frame, its pacing and the power modes, and the repaint
// ticker thread that drives them.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "render/FramePacing.h"

class CLightB;

// Read by the ticker thread and the mouse hook: 1 active, busy or start-up,
// 2 lazy, 20 asleep.
extern std::atomic<int32_t> TickerMultiplier;
extern std::atomic<int32_t> TargetFps;
extern uint8_t StartupPhase;
extern int64_t FirstPaintTime;
extern int32_t CoveredPaints;
extern int64_t LastForegroundTime;
extern int32_t TimerGranularity;
// Set by the window box's WinEvent callbacks (GUI thread).
extern uint8_t WindowRegionDirty;
// Written on the GUI thread when a tray command is applied.
extern int64_t AboutTime;

// What the paint step and the frame need of the desktop, the window box, the
// wallpaper watcher and the mouse hook. Each does nothing while unset.
struct TFrameSeams {
  void (*InstallMouseHook)() = nullptr;
  void (*UninstallMouseHook)() = nullptr;
  // ScanWindows when the window box has a rescan pending.
  void (*ScanWindowsIfPending)() = nullptr;
  // ApplyDesktopRefresh when a finished refresh waits; called under SceneLock.
  bool (*DesktopResultsReady)() = nullptr;
  void (*ApplyDesktopRefresh)() = nullptr;
  // Window capture threads started so far.
  int32_t (*CaptureThreadCount)() = nullptr;
  // The window box tracks Window (its window map has a leaf for it).
  bool (*IsTrackedWindow)(HWND Window) = nullptr;
  // The wallpaper watcher: a picture is ready / upload it and clear the flag
  // / wake it up.
  bool (*WallpaperReady)() = nullptr;
  void (*UploadWallpaper)() = nullptr;
  void (*WakeWallpaperWatcher)() = nullptr;
  // Upload of one queued window leaf's picture and one desk icon's picture.
  void (*UploadWindowPicture)(CLightB* Leaf) = nullptr;
  void (*UploadIconPicture)(CLightB* Icon) = nullptr;
};
extern TFrameSeams FrameSeams;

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

// The ticker thread's entry; Param is the renderer.
DWORD WINAPI RepaintTickerThread(LPVOID Param);
