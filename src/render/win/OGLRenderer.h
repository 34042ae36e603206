// The renderer: the one scene block that owns the main window, keeps the
// frame state, holds the two picture upload queues and is the parent of the
// folds the frame draws. Its window procedure routes input to the scene.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/UQueueFIFO.h"
#include "shared/ProgramVersion.h"
#include "render/FrameState.h"
#include "render/win/RendererMessages.h"
#include "render/win/GLSurface.h"
#include "scene/BasicB.h"
#include "shared/win/WorkerThread.h"


// The product name, a blank and the version.
inline const std::string MainWindowTitle = std::string("Vorlane ") + ProgramVersion;
inline constexpr char MainWindowClass[] = "VorlaneRendererWindow";

// The screen geometry of one window, for probing how much of it can be seen.
struct TSpace {
  WNDCLASSA WndClass{};
  RECT WindowRect{};
  // Inset by 1/20 (the renderer), or 1/10, 1/5, 1/3 (a window leaf).
  std::array<RECT, 3> InsetRects{};
  // 0-3 corners 1 pixel inward, 4 centre, 5-8/9-12/13-16 the corners of the
  // three inset rectangles; corners top-left, top-right, bottom-right,
  // bottom-left.
  std::array<POINT, 17> ProbePoints{};
  int32_t Height = 0, Width = 0;
};

// Rect inset on every side by its width / Divisor and height / Divisor.
RECT InsetRect(const RECT& Rect, int32_t Divisor);
// Fills probe points 0 to 8 from WindowRect and InsetRects[0].
void FillRendererProbePoints(TSpace& Space);


// CFrameState comes first: the block constructor already reads RendererFrame.
class CRendererB : public CFrameState, public CBasicB {
 public:
  // What the constructor sets up; tests leave out what they cannot host.
  struct TOptions {
    bool Window = true;  // also needed by everything below
    bool Tray = true;
    bool GL = true;
    bool Ticker = true;
  };
  CRendererB();
  explicit CRendererB(const TOptions& Options);
  // Stops the ticker thread (bounded join), releases the links, the queues
  // and the window DC, posts WM_QUIT with 0.
  ~CRendererB() override;

  uint8_t ScrollArmed = 0;
  int32_t ScrollAnchorX = 0, ScrollAnchorY = 0;  // client, y from the top
  // DC, GLContext, DesktopRect/DesktopArea and WorkArea of the main window.
  TGLSurface Surface;
  TSpace Space;
  uint8_t InPaint = 0;
  // Invalidates the window every 14 ms times the pacing multiplier; a failure
  // posts WM_THREADFAILED.
  CWorkerThread Ticker{CWorkerThread::TFailure::Report, 65535};
  std::unique_ptr<CQueueFIFO> WindowUploadQueue;
  std::unique_ptr<CQueueFIFO> IconUploadQueue;

  void ReadDesktopArea();
  void UpdatePlacement();
  void Resize(int32_t Width, int32_t Height);
  void LeftButtonDown(int32_t X, int32_t Y);
  void RightButtonUp(int32_t X, int32_t Y);
  void MouseMove(int32_t X, int32_t Y);
  void LeftDoubleClick(HWND Wnd, int32_t X, int32_t Y);
  void RightDoubleClick(HWND Wnd, int32_t X, int32_t Y);
  // One frame; the paint step calls it (Frame.cpp).
  void RenderFrame();
  // Signals the ticker thread and waits for it at most Milliseconds; true
  // when it has ended (or never ran).
  bool StopTicker(DWORD Milliseconds);
  bool StartTicker();

 private:
  void Construct(const TOptions& Options);
};

// The pick probe 19's hit block, nullptr when none or dead.
CBasicB* HitBlock();
// Target of a handle as a block; nullptr for NullLink or a dead target.
CBasicB* LinkBlock(COuterLink* Link);

extern CRendererB* Renderer;
extern HWND MainWindow;
// While 0 the window procedure gives every message default processing.
extern std::atomic<uint8_t> WindowProcReady;
// Set by WM_THREADFAILED: a worker failed, the message loop ends and the
// program takes the short shut-down path.
extern std::atomic<bool> ThreadFailed;
// What the shell's "open" of the helper program returned.
// The last WM_MOUSEMOVE position passed on.
extern uint16_t LastMoveX, LastMoveY;

// Type-to-search for one WM_CHAR, after the focused block's HandleChar:
// edits SearchMode and SearchText (render/RAText.h).
void TypeToSearch(uintptr_t Ch);

LRESULT CALLBACK RendererWndProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);

// Left Windows key down, D down, D up, Windows key up.
void SendWinD();
// Ends the process with exit code 1 (after SendWinD) when another process
// runs the same program file or a main window already exists.
void CheckSingleInstance();
// Another process than OwnId runs the program file ProgramPath (compared
// case-sensitively).
bool OtherInstanceRunning(const std::string& ProgramPath, DWORD OwnId);
bool IsHelperStarted();
