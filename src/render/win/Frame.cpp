/*
 * Turns a paint message into a frame. PaintStep measures how much of the main window shows,
 * uploads waiting pictures, asks ChoosePowerMode what to do and calls RenderFrame when a frame is
 * due. RepaintTicker runs on its own thread and keeps invalidating the window, at an interval
 * PaintStep sets through Pacing. RenderFrame waits out the frame time, draws the scene, and cuts
 * the windows above out of the window region when that region is marked dirty.
 */
#include "render/win/Frame.h"

#include <mutex>
#include <string>

#include "app/Settings.h"
#include "desktop/win/ExplorerWindows.h"
#include "render/win/OGLRenderer.h"
#include "render/win/GLContext.h"
#include "render/win/Providers.h"
#include "render/RAOrderIcon.h"
#include "render/RAText.h"
#include "render/SceneFrame.h"
#include "render/win/TrayMenu.h"
#include "scene/Clock.h"
#include "scene/OGLFold.h"

// PaintStep passes the power step's tray value straight to ShowTrayMode, so the two sets of values
// must agree.
static_assert(int{PowerTraySleep} == int{TrayModeSleep} && int{PowerTrayActive} == int{TrayModeActive} &&
              int{PowerTrayLazy} == int{TrayModeLazy} && int{PowerTrayBusy} == int{TrayModeBusy});

TPacingState Pacing;

void TPacingState::Reset() {
  TickerMultiplier = 1;
  TargetFps = 40;
  StartupPhase = 1;
  FirstPaintTime = 0;
  CoveredPaints = 1000;
  LastForegroundTime = 0;
  TimerGranularity = 8;
  WindowRegionDirty = 0;
  AboutTime = 0;
}

namespace {

using TNtSetTimerResolution = LONG(WINAPI*)(ULONG, BOOLEAN, PULONG);

// The query form changes nothing: it only reports the current resolution.
// Wine reports a failure status but still fills the value.
ULONG TimerResolution() {
  // Looked up once, on the first call; if the function is not found, the result stays 0.
  static const auto Query = reinterpret_cast<TNtSetTimerResolution>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtSetTimerResolution")));
  ULONG Current = 0;
  if (Query != nullptr) Query(0, FALSE, &Current);
  return Current;
}

void Dock() {
  DockIntoDesktopView(MainWindow);
  // Clearing the phase keeps PaintStep from docking again on the next paint.
  Pacing.StartupPhase = 0;
  SendWinD();
  InitialCapturePhase = 0;
}

void UploadQueuedPictures(CRendererB& R) {
  // At most one window picture is uploaded per paint, while the icon queue below is emptied
  // completely.
  if (R.WindowUploadQueue != nullptr && !QueueIsEmpty(*R.WindowUploadQueue)) {
    COuterLink* Link = QueuePop(*R.WindowUploadQueue);
    // A link may have lost its target while queued; the upload is then skipped, but the popped
    // link must still be released.
    if (CLightB* Leaf = Link->Target.load(std::memory_order_acquire)) {
      Providers.WindowBox->UploadWindowPicture(Leaf);
    }
    HandleRelease(Link);
  }
  if (R.IconUploadQueue == nullptr) return;
  while (!QueueIsEmpty(*R.IconUploadQueue)) {
    COuterLink* Link = QueuePop(*R.IconUploadQueue);
    if (CLightB* Icon = Link->Target.load(std::memory_order_acquire)) {
      Providers.Desktop->UploadIconPicture(Icon);
    }
    HandleRelease(Link);
  }
}

}  // namespace

int32_t ProbeVisibility(const std::array<POINT, 17>& Points, HWND Window, HWND (*WindowAt)(POINT)) {
  HWND (*const At)(POINT) = WindowAt != nullptr ? WindowAt : [](POINT P) { return WindowFromPoint(P); };
  // One hit in this group is enough for 2. The second group is asked only when all of these miss,
  // and gives 1. The other eight points are not read here.
  for (int i : {4, 5, 8, 7, 6}) {
    if (At(Points[i]) == Window) return 2;
  }
  for (int i : {0, 3, 2, 1}) {
    if (At(Points[i]) == Window) return 1;
  }
  return 0;
}

void PaintStep() {
  CRendererB* const R = Renderer;
  // InPaint turns away a nested call while a frame is being made; it is set only after the
  // start-up block.
  if (R == nullptr || R->InPaint) return;
  if (Pacing.StartupPhase) {
    SetForegroundWindow(MainWindow);
    SetWindowPos(MainWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (Pacing.FirstPaintTime == 0) Pacing.FirstPaintTime = TimeMicroseconds();
    const int64_t Captures = Providers.WindowBox->CaptureThreadCount();
    // Start-up ends when the initial captures are done, or after 5 seconds plus one for each
    // capture thread: with 3 threads, after 8 seconds.
    if (InitialCapturePhase == 0 || TimeMicroseconds() > Pacing.FirstPaintTime + 5000000 + Captures * 1000000) {
      Dock();
    }
  }
  R->InPaint = 1;
  try {
    HWND Foreground = GetForegroundWindow();
    const int64_t Now = TimeMicroseconds();
    // The half-second gap keeps the window from claiming the foreground on every paint while the
    // desktop holds it.
    if (IsDesktopBackdrop(Foreground, ExplorerWindows.ShellWindow) && Now > Pacing.LastForegroundTime + 500000) {
      BringWindowToTop(MainWindow);
      SetForegroundWindow(MainWindow);
      Pacing.LastForegroundTime = Now;
    }
    POINT Cursor{};
    // Over another window the pointer keeps its last position.
    if (GetCursorPos(&Cursor) && WindowFromPoint(Cursor) == MainWindow) {
      ScreenToClient(MainWindow, &Cursor);
      R->PointerX = Cursor.x;
      // The scene counts y from the bottom: at height 600, client y 100 becomes 500.
      R->PointerY = R->Space.Height - Cursor.y;
    }
    Providers.WindowBox->ScanIfPending();
    const int32_t Visibility = ProbeVisibility(R->Space.ProbePoints, MainWindow);
    // This comes before the power choice, so pictures are uploaded even on paints that draw no
    // frame.
    UploadQueuedPictures(*R);
    const TPowerStep Step = ChoosePowerMode(Visibility, Pacing.StartupPhase != 0, Pacing.CoveredPaints);
    if (Step.InstallHook) Providers.MouseHook->Install();
    if (Step.UninstallHook) Providers.MouseHook->Uninstall();
    // 0 in the multiplier or the frame rate means that the current value stays.
    if (Step.Multiplier != 0) Pacing.TickerMultiplier = Step.Multiplier;
    if (Step.Fps != 0) Pacing.TargetFps = Step.Fps;
    if (Step.Tray != PowerTrayKeep) ShowTrayMode(Step.Tray);
    if (Step.DrawFrame) R->RenderFrame();
    if (Step.RemoveRegion) RemoveWindowRegion(MainWindow);
  } catch (...) {
    // A failed frame costs one frame: the next paint starts afresh.
    try {
      // This call may throw too; the inner catch makes sure InPaint is cleared below, without
      // which no later paint would run.
      ShowTrayMode(TrayModeBusy);
    } catch (...) {
    }
  }
  R->InPaint = 0;
}

void CRendererB::RenderFrame() {
  PrevFrameNumber = FrameNumber;
  ++FrameNumber;
  // The desktop area, the placement and the wallpaper are looked at on every tenth frame only.
  if (FrameNumber % 10 == 0) {
    ReadDesktopArea();
    UpdatePlacement();
    HandOffWallpaper();
  }
  if (Surface.GLContext != nullptr) BeginFrame(Surface, *this, 0, 0, Space.Width, Space.Height);
  if (Providers.Desktop->ResultsReady()) {
    // The lock ends with this block, before DrawSceneFrame draws the folds under the same lock.
    const std::lock_guard Guard(SceneLock);
    Providers.Desktop->ApplyRefresh();
  }
  PrevFrameTime = FrameTime.load();
  FrameTime = TimeMicroseconds();
  UpdateHoverTrail(PointerX, PointerY);

  Pacing.TimerGranularity = TimerGranularityOf(TimerResolution());
  // The elapsed time counts from the end of the previous frame's wait, so it includes that frame's
  // drawing.
  const int64_t Wait = PacingWait(Pacing.TargetFps, FrameTime - PrevFrameTime, Pacing.TimerGranularity);
  if (Wait > 0) Sleep(static_cast<DWORD>(Wait));
  // Taken again so that the scene and the next frame's pacing count from after the wait.
  FrameTime = TimeMicroseconds();

  DrawSceneFrame(*this, {Space.Width, Space.Height, PointerX, PointerY,
                         Pacing.AboutTime + 10000000 > FrameTime || GetKeyState(VK_F1) < 0, Pacing.StartupPhase != 0});

  // During start-up the whole window shows, and a dirty mark is kept until the first frame after
  // docking.
  if (Pacing.StartupPhase) {
    RemoveWindowRegion(MainWindow);
  } else if (Pacing.WindowRegionDirty) {
    Pacing.WindowRegionDirty = 0;
    RECT Own{};
    GetWindowRect(MainWindow, &Own);
    HRGN Region = BuildCutRegion(TopWindowsAboveDesktop(), POINT{Own.left, Own.top}, Space.Width, Space.Height);
    if (Region != nullptr) ApplyWindowRegion(MainWindow, Region);
  }
  if (Surface.DC != nullptr) SwapBuffers(Surface.DC);
}

void UpdateHoverTrail(int32_t X, int32_t Y) {
  if (Renderer != nullptr) UpdateHoverTrailIn(*Renderer, X, Y);
}

void HandOffWallpaper() {
  if (Providers.Wallpaper->Ready()) {
    Providers.Wallpaper->Upload();
  } else {
    Providers.Wallpaper->Wake();
  }
}

void DrawAboutOverlay() {
  QueueAboutOverlay(Renderer != nullptr ? Renderer->Space.Height : 0);
}

namespace {

BOOL CALLBACK CollectTopWindow(HWND Window, LPARAM Param) {
  // TRUE skips this window and goes on; FALSE ends the enumeration. The catch below keeps an
  // exception from passing through the system's callback.
  if (!IsWindowVisible(Window) || IsIconic(Window)) return TRUE;
  if (HasWindowClass(Window, WorkerWClass)) return FALSE;
  try {
    reinterpret_cast<std::vector<HWND>*>(Param)->push_back(Window);
  } catch (...) {
    return FALSE;  // out of memory: cut around what was collected
  }
  return TRUE;
}

}  // namespace

std::vector<HWND> TopWindowsAboveDesktop() {
  std::vector<HWND> Windows;
  Windows.reserve(64);
  EnumWindows(CollectTopWindow, reinterpret_cast<LPARAM>(&Windows));
  return Windows;
}

HRGN BuildCutRegion(const std::vector<HWND>& Windows, POINT Origin, int32_t Width, int32_t Height) {
  // The caller owns the returned region until ApplyWindowRegion takes it over.
  HRGN Region = CreateRectRgn(0, 0, Width, Height);
  if (Region == nullptr) return nullptr;
  for (HWND Window : Windows) {
    if ((GetWindowLongA(Window, GWL_EXSTYLE) & WS_EX_LAYERED) == 0) continue;
    if (!Providers.WindowBox->IsTrackedWindow(Window)) continue;
    RECT R{};
    if (!GetWindowRect(Window, &R)) continue;
    if (!HasWindowClass(Window, BaseBarClass)) InvalidateRect(Window, nullptr, FALSE);
    // Screen coordinates become window coordinates: with the origin at 100, 50, a left top corner
    // of 300, 200 is cut at 200, 150.
    HRGN Cut = CreateRectRgn(R.left - Origin.x, R.top - Origin.y, R.right - Origin.x, R.bottom - Origin.y);
    if (Cut == nullptr) continue;
    CombineRgn(Region, Region, Cut, RGN_DIFF);
    // CombineRgn has put the result into Region, so Cut is still ours to free.
    DeleteObject(Cut);
  }
  return Region;
}

bool ApplyWindowRegion(HWND Window, HRGN Region) {
  if (SetWindowRgn(Window, Region, FALSE) != 0) return true;
  // Only a region the system accepted belongs to it.
  DeleteObject(Region);
  return false;
}

void RemoveWindowRegion(HWND Window) { SetWindowRgn(Window, nullptr, FALSE); }

void RepaintTicker(const CWorkerThread::TContext& Context) {
  // Repaints at least once, then goes on until Context.Sleep returns false. A multiplier of 1
  // waits 14 ms between rounds, 20 waits 280 ms.
  do {
    InvalidateRect(MainWindow, nullptr, FALSE);
    if (Providers.DragDrop->TakeRePressRequest()) {
      INPUT Press{};
      Press.type = INPUT_MOUSE;
      Press.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN;
      Press.mi.dwExtraInfo = RePressMark;
      SendInput(1, &Press, sizeof Press);
    }
  } while (Context.Sleep(static_cast<DWORD>(14 * Pacing.TickerMultiplier.load())));
}
