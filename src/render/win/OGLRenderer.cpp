/*
 * Creates the main window with what depends on it, and routes its messages to the scene.
 * Construction reads the desktop areas, creates and places the window, sets up GL and then starts
 * the ticker; until WindowProcReady is set, the window procedure leaves nearly everything to
 * default processing. The button handlers act on the fold and block stored in pick probe 19 and do
 * no hit test of their own. A failed worker or an escaped exception sets ThreadFailed and ends the
 * message loop. The last functions send Win+D and keep a second instance from running.
 */
#include "render/win/OGLRenderer.h"

#include <psapi.h>

#include <cstring>
#include <exception>
#include <vector>

#include "app/win/ProgramGlobals.h"
#include "desktop/win/ExplorerWindows.h"
#include "render/win/Frame.h"
#include "render/win/GLContext.h"
#include "render/win/GLDrawKit.h"
#include "render/win/Providers.h"
#include "render/RAText.h"
#include "render/win/TrayMenu.h"
#include "shared/win/Boundary.h"
#include "scene/Clock.h"
#include "scene/OGLFold.h"

CRendererB* Renderer = nullptr;
HWND MainWindow = nullptr;
std::atomic<uint8_t> WindowProcReady{0};
std::atomic<bool> ThreadFailed{false};
uint16_t LastMoveX = 0, LastMoveY = 0;

// The division drops the remainder. A rectangle (0, 0, 1920, 1080) with Divisor 20 gives Dx 96 and
// Dy 54, hence (96, 54, 1824, 1026).
RECT InsetRect(const RECT& Rect, int32_t Divisor) {
  const LONG Dx = (Rect.right - Rect.left) / Divisor;
  const LONG Dy = (Rect.bottom - Rect.top) / Divisor;
  return RECT{Rect.left + Dx, Rect.top + Dy, Rect.right - Dx, Rect.bottom - Dy};
}

namespace {

// Posted, never sent: the failing thread may be one the GUI thread waits for.
void PostThreadFailed() { PostMessageA(MainWindow, WM_THREADFAILED, 1, 0); }

}  // namespace

namespace {

// Out needs room for four points, written clockwise from the top left.
void Corners(const RECT& R, POINT* Out) {
  Out[0] = {R.left, R.top};
  Out[1] = {R.right, R.top};
  Out[2] = {R.right, R.bottom};
  Out[3] = {R.left, R.bottom};
}

// Has static lifetime, so DrawKit, which Construct points here, stays valid after the renderer is
// gone.
CGLDrawKit GLKit;

}  // namespace

// InsetRects[0] must be up to date before the call. For a window (0, 0, 1920, 1080) the corners
// run from (1, 1) to (1919, 1079) and the centre is (960, 540); points 9 to 16 stay untouched.
void FillRendererProbePoints(TSpace& Space) {
  const RECT& W = Space.WindowRect;
  Corners(RECT{W.left + 1, W.top + 1, W.right - 1, W.bottom - 1}, &Space.ProbePoints[0]);
  Space.ProbePoints[4] = {(W.left + W.right) / 2, (W.top + W.bottom) / 2};
  Corners(Space.InsetRects[0], &Space.ProbePoints[5]);
}

// The result is a plain pointer that keeps nothing alive, so read the link again after any call
// that may free blocks.
CBasicB* LinkBlock(COuterLink* Link) {
  if (Link == nullptr) return nullptr;
  return static_cast<CBasicB*>(Link->Target.load(std::memory_order_acquire));
}

CBasicB* HitBlock() {
  return RendererFrame != nullptr ? LinkBlock(RendererFrame->PickProbes[19].HitLink) : nullptr;
}

CRendererB::CRendererB() : CRendererB(TOptions{}) {}

CRendererB::CRendererB(const TOptions& Options) : CFrameState(), CBasicB(nullptr, "OGLRenderer") {
  Construct(Options);
}

void CRendererB::Construct(const TOptions& Options) {
  Renderer = this;
  WNDCLASSA& Class = Space.WndClass;
  // CS_OWNDC gives the window one lasting DC, which keeps its pixel format. Without CS_DBLCLKS the
  // double-click messages would not arrive.
  Class.style = CS_OWNDC | CS_DBLCLKS;
  Class.lpfnWndProc = RendererWndProc;
  Class.hInstance = GetModuleHandleA(nullptr);
  Class.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  Class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  Class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  Class.lpszClassName = MainWindowClass;
  FrameNumber = 2;
  PrevFrameNumber = 1;
  ScreenTextBlock = this;

  // Must run before ReadDesktopArea, which takes the desktop's size from the window found here.
  ExplorerWindows.Find();
  Providers.Wallpaper->Start();
  ReadDesktopArea();

  WindowUploadQueue = std::make_unique<CQueueFIFO>();
  IconUploadQueue = std::make_unique<CQueueFIFO>();
  if (!Options.Window) return;

  // A second renderer of the same process (tests) finds the class there.
  if (RegisterClassA(&Class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) ExitProcess(255);
  const TArea& Work = Surface.WorkArea;
  // A popup without a border has a client area as large as the window, so the work area's size
  // serves for both.
  MainWindow = CreateWindowExA(WS_EX_TOPMOST, MainWindowClass, MainWindowTitle.c_str(), WS_POPUP | WS_VISIBLE,
                               Work.X, Work.Y, Work.W, Work.H, nullptr, nullptr, Class.hInstance, nullptr);
  Surface.Window = MainWindow;
  // Set only now because the reporter posts to MainWindow; with a null handle the message would
  // land in the failing thread's own queue.
  SetThreadFailureReporter(PostThreadFailed);
  SetForegroundWindow(MainWindow);
  if (Options.Tray) {
    LoadTrayIcons();
    AddTrayIcon();
  }
  // Must come before InitGL, because Space.Width and Space.Height are 0 until this call fills
  // them.
  UpdatePlacement();
  if (Options.GL) {
    Surface.Width = Space.Width;
    Surface.Height = Space.Height;
    InitGL(Surface, *this);
    // Without a context DrawKit keeps what it had, so no drawing call is sent to GL through this
    // kit.
    if (Surface.GLContext != nullptr) DrawKit = &GLKit;
  }
  Level = 0;
  Providers.DragDrop->Create();
  if (Options.Ticker) StartTicker();
  InvalidateRect(MainWindow, nullptr, FALSE);
}

CRendererB::~CRendererB() {
  // Waits at most two seconds, so a stuck ticker cannot block the shut-down.
  StopTicker(2000);
  HandleRelease(PressedLink);
  HandleRelease(HoverLink);
  for (TPickProbe& Probe : PickProbes) HandleRelease(Probe.HitLink);
  Providers.DragDrop->Free();
  if (Surface.DC != nullptr && MainWindow != nullptr) ReleaseDC(MainWindow, Surface.DC);
  SetThreadFailureReporter(nullptr);
  IconUploadQueue.reset();
  WindowUploadQueue.reset();
  // Construct overwrites both globals unconditionally, so a later renderer may own them by now;
  // they are cleared only while they still point here.
  if (ScreenTextBlock == this) ScreenTextBlock = nullptr;
  if (Renderer == this) Renderer = nullptr;
  PostQuitMessage(0);
}

bool CRendererB::StartTicker() {
  // The body reaches no part of the renderer: if a bounded join gives up,
  // the thread can still never touch a freed renderer.
  return Ticker.Running() || Ticker.Start(RepaintTicker);
}

bool CRendererB::StopTicker(DWORD Milliseconds) { return Ticker.Stop(Milliseconds); }

// Turns edges into position and size: a work area (0, 40, 1920, 1080) becomes X 0, Y 40, W 1920, H
// 1040. Both rectangles start at zero, so a failed query yields an empty area.
void CRendererB::ReadDesktopArea() {
  RECT R{};
  GetClientRect(ExplorerWindows.DesktopWindow != nullptr ? ExplorerWindows.DesktopWindow : GetDesktopWindow(), &R);
  Surface.DesktopRect = R;
  Surface.DesktopArea = {R.left, R.top, R.right - R.left, R.bottom - R.top};
  RECT W{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &W, 0);
  Surface.WorkArea = {W.left, W.top, W.right - W.left, W.bottom - W.top};
}

void CRendererB::UpdatePlacement() {
  const TArea& Work = Surface.WorkArea;
  // An equal size ends here and spares the window call and the rebuild of the depth table.
  if (Work.W == Space.Width && Work.H == Space.Height) return;
  SetWindowPos(MainWindow, nullptr, Work.X, Work.Y, Work.W, Work.H,
               SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
  RECT& R = Space.WindowRect;
  // Everything below derives from the rectangle the window really got. The order matters: the
  // probe points read the inset rectangle, and the depth table needs the new Surface size.
  GetWindowRect(MainWindow, &R);
  Space.Width = R.right - R.left;
  Space.Height = R.bottom - R.top;
  Space.InsetRects[0] = InsetRect(R, 20);
  FillRendererProbePoints(Space);
  ViewRect = {0, 0, Space.Width, Space.Height};
  Surface.Width = Space.Width;
  Surface.Height = Space.Height;
  // The context is still null on the first call from Construct; InitGL then builds the table
  // itself.
  if (Surface.GLContext != nullptr) BuildDepthTableGL(Surface, *this);
}

void CRendererB::Resize(int32_t Width, int32_t Height) {
  Space.Width = Width;
  Space.Height = Height;
  InvalidateRect(MainWindow, nullptr, FALSE);
}

namespace {

// A null fold counts as not busy, so callers that go on to use the fold must test for null
// themselves.
bool Busy(const CFoldB1* Fold) { return Fold != nullptr && Fold->Busy != 0; }

bool EmptySlot(CBasicB* Block) {
  return Block != nullptr && Providers.Desktop->IsEmptySlot(Block);
}

// Block must not be null. Without the test of ControlsUp, a block with no parent would match while
// it is unset.
bool OnControlShelf(const CBasicB* Block) {
  return FoldAccess.ControlsUp != nullptr && Block->Parent == FoldAccess.ControlsUp;
}

// The cast through uint16_t keeps the sign out of the upper bits: -120 becomes 0xFF88 and W
// 0xFF880000. The receiver casts the high word back to int16_t. As the message is sent, the wheel
// step is done when this returns.
void SendSceneWheel(int16_t Delta) {
  const WPARAM W = static_cast<WPARAM>(static_cast<uint16_t>(Delta)) << 16;
  SendMessageA(MainWindow, WM_SCENEWHEEL, W, 0);
}

}  // namespace

// Makes the fold under the pointer active, remembers the pressed block and arms a drag unless that
// fold is busy. A press on empty ground also takes the focus from the fold's child, except in
// FoldWindow. Where there is no block, or just an empty slot, scrolling by dragging is armed from
// this point.
void CRendererB::LeftButtonDown(int32_t X, int32_t Y) {
  SetActiveFold(PickProbes[19].Fold);
  CBasicB* const Hit = HitBlock();
  // Kept as a link because the block may die before MouseMove needs it.
  HandleAssign(PressedLink, Hit);
  if (ActiveFold != nullptr && !Busy(ActiveFold)) {
    Providers.DragDrop->Arm();
    if (ActiveFold != FoldWindow && Hit == nullptr) FocusChild(ActiveFold, nullptr);
  }
  if (Hit == nullptr || EmptySlot(Hit)) {
    ScrollArmed = 1;
    ScrollAnchorX = X;
    ScrollAnchorY = Y;
  }
}

void CRendererB::RightButtonUp(int32_t X, int32_t Y) {
  SetActiveFold(PickProbes[19].Fold);
  if (ActiveFold == nullptr || Busy(ActiveFold)) return;
  CBasicB* const Content = FoldContent(ActiveFold);
  if (Content != nullptr && Content->Parent != nullptr) {
    PointerX = X;
    // Window y counts from the top, PointerY from the bottom: with Height 1080, Y 100 gives 980.
    PointerY = Space.Height - Y;
  }
}

void CRendererB::MouseMove(int32_t X, int32_t Y) {
  X &= 0xFFFF;
  Y &= 0xFFFF;
  PointerX = X;
  PointerY = Space.Height - Y;
  // An armed drag starts with the first move after the press, not with the press itself.
  if (Providers.DragDrop->Armed()) {
    Providers.DragDrop->Start();
  }
  // The drag loop above may have freed the pressed block: read it afresh.
  if (CBasicB* Pressed = LinkBlock(PressedLink)) Pressed->HandleMouseMove(X, Y);
  if (!ScrollArmed) return;
  const bool Dragging = Providers.DragDrop->Running();
  // GetKeyState is negative while the button is held; once it is up, or a drag runs, scrolling
  // stays off until the next press.
  if (!Dragging && GetKeyState(VK_LBUTTON) < 0) {
    // One step per message at most. With the anchor at 100, Y 121 sends -120 and moves the anchor
    // to 120, so the next step down needs Y above 140 and a step back needs Y below 100.
    if (Y > ScrollAnchorY + 20) {
      SendSceneWheel(-120);
      ScrollAnchorY += 20;
    } else if (Y < ScrollAnchorY - 20) {
      SendSceneWheel(120);
      ScrollAnchorY -= 20;
    }
  } else {
    ScrollArmed = 0;
  }
}

// A double click on a block focuses it and hands the click to the fold's focus; on the control
// shelf it does nothing. On empty ground or an empty slot it changes the layout of FoldWindow or
// the arrangement of FoldDesktop. RepeatCount is cleared even when the fold is busy.
void CRendererB::LeftDoubleClick(HWND Wnd, int32_t X, int32_t Y) {
  SetActiveFold(PickProbes[19].Fold);
  CBasicB* const Hit = HitBlock();
  CFoldB1* const Fold = ActiveFold;
  if (Fold == nullptr) return;
  Fold->RepeatCount = 0;
  if (Busy(Fold)) return;
  if (Hit != nullptr && !EmptySlot(Hit)) {
    if (OnControlShelf(Hit)) return;
    FocusChild(Fold, Hit);
    // The focus is asked for again after FocusChild, since it need not be Hit and may be null.
    if (CBasicB* Focus = FoldFocus(Fold)) Focus->HandleLeftDblClick(Wnd, X, Y);
    return;
  }
  if (Fold == FoldWindow) {
    Providers.WindowBox->ToggleLayout();
  } else if (Fold == FoldDesktop) {
    Providers.Desktop->CycleArrangement();
  }
}

void CRendererB::RightDoubleClick(HWND Wnd, int32_t X, int32_t Y) {
  SetActiveFold(PickProbes[19].Fold);
  CBasicB* const Hit = HitBlock();
  CFoldB1* const Fold = ActiveFold;
  // Unlike the left button, a right double click on empty ground has no action.
  if (Fold == nullptr || Busy(Fold) || Hit == nullptr || OnControlShelf(Hit)) return;
  FocusChild(Fold, Hit);
  if (CBasicB* Focus = FoldFocus(Fold)) Focus->HandleRightDblClick(Wnd, X, Y);
}

// Search runs only while FoldDesktop is active and its focus has no caret; a focus whose Caret is
// not -1 keeps the letters for itself. A new search begins with empty text, and leaving the
// desktop fold ends it at the next character.
void TypeToSearch(uintptr_t Ch) {
  if (FoldDesktop != nullptr && ActiveFold == FoldDesktop) {
    CBasicB* const Focus = FoldFocus(ActiveFold);
    if (Focus != nullptr && Focus->Caret != -1) {
      SearchMode = false;
    } else if (!SearchMode) {
      SearchText.clear();
      SearchMode = true;
    }
  } else {
    SearchMode = false;
  }
  // EditSearchText receives the low byte alone and decides by its result whether the search goes
  // on.
  if (SearchMode) SearchMode = EditSearchText(SearchText, static_cast<uint8_t>(Ch & 0xFF));
}

namespace {

LRESULT HandleMessage(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  CRendererB* const R = Renderer;
  if (R == nullptr) return DefWindowProcA(Window, Message, WParam, LParam);
  // The fold active before the message; handlers called below may change ActiveFold, so code that
  // needs the new one reads the global again.
  CFoldB1* const Fold = ActiveFold;
  const int32_t X = LOWORD(LParam), Y = HIWORD(LParam);
  switch (Message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased, so the white class brush never flashes before a frame.
      return 1;
    case WM_SIZE:
      R->Resize(LOWORD(LParam), HIWORD(LParam));
      break;
    case WM_SETFOCUS:
      SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
      break;
    case WM_KILLFOCUS:
      // Frames are painted on this thread, so without the focus it yields to other programs.
      SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
      break;
    case WM_PAINT:
      // DefWindowProcA, after the switch, validates any update region still left; otherwise
      // WM_PAINT would come again at once.
      PaintStep();
      break;
    case WM_KEYDOWN:
      if (CBasicB* Focus = FoldFocus(Fold)) {
        Focus->HandleKeyDown(Window, LOWORD(WParam));
        Fold->HandleKeyDown(Window, LOWORD(WParam));
      }
      break;
    case WM_SYSKEYDOWN:
      if (CBasicB* Focus = FoldFocus(Fold)) Focus->HandleKeyDown(Window, LOWORD(WParam));
      break;
    case WM_CHAR:
      // A letter typed with a Windows key held is a shell shortcut (our own
      // Win+D among them), not text; Wine still translates it to WM_CHAR.
      if (GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0) break;
      if (CBasicB* Focus = FoldFocus(Fold)) Focus->HandleChar(Window, WParam);
      TypeToSearch(WParam);
      break;
    case WM_MOUSEMOVE:
      // Windows also sends this message when the pointer has not moved; such repeats must not
      // start a drag or move anything.
      if (LOWORD(LParam) != LastMoveX || HIWORD(LParam) != LastMoveY) {
        LastMoveX = LOWORD(LParam);
        LastMoveY = HIWORD(LParam);
        R->MouseMove(X, Y);
      }
      break;
    case WM_LBUTTONDOWN:
      if (GetMessageExtraInfo() == static_cast<LPARAM>(RePressMark) && !Providers.DragDrop->Running()) {
        // The ticker's re-press reached the window only after its drag had
        // ended (a quick flick: the release came first): nobody holds the
        // button, so it is let go again and the press is no press.
        INPUT Release{};
        Release.type = INPUT_MOUSE;
        Release.mi.dwFlags = MOUSEEVENTF_LEFTUP;
        Release.mi.dwExtraInfo = RePressMark;
        SendInput(1, &Release, sizeof Release);
        break;
      }
      // Acts on the previously active fold, before LeftButtonDown may choose another.
      if (Fold != nullptr) {
        Fold->PressTime = R->FrameTime.load();
        Fold->Busy = 0;
      }
      R->LeftButtonDown(X, Y);
      // Tests the fold that LeftButtonDown has just made active, not Fold.
      if (!Busy(ActiveFold)) {
        if (CBasicB* Hit = HitBlock()) Hit->HandleLeftDown(Window, X, Y);
      }
      break;
    case WM_LBUTTONUP:
      // The release that undid a late re-press (above).
      if (GetMessageExtraInfo() == static_cast<LPARAM>(RePressMark)) break;
      Providers.DragDrop->Disarm();
      if (Fold != nullptr) {
        // A busy fold swallows the release: the flag is cleared and the block hears nothing,
        // though the fold itself is still told.
        if (Fold->Busy) {
          Fold->Busy = 0;
        } else if (CBasicB* Hit = HitBlock()) {
          Hit->HandleLeftUp(Window, X, Y);
        }
        Fold->HandleLeftUp(Window, X, Y);
      }
      R->ScrollArmed = 0;
      break;
    case WM_LBUTTONDBLCLK:
      R->LeftDoubleClick(Window, X, Y);
      break;
    case WM_RBUTTONDOWN:
      if (Fold != nullptr) Fold->Busy = 0;
      // The hover link decides here: with no live block hovered, the background menu opens and
      // neither block nor fold gets the press.
      if (LinkBlock(R->HoverLink) == nullptr) {
        Providers.ContextMenu->ShowBackgroundMenu();
      } else if (Fold != nullptr) {
        if (CBasicB* Hit = HitBlock()) Hit->HandleRightDown(Window, X, Y);
        Fold->HandleRightDown(Window, X, Y);
      }
      break;
    case WM_RBUTTONUP:
      R->RightButtonUp(X, Y);
      if (Fold != nullptr) {
        if (Fold->Busy) {
          Fold->Busy = 0;
        } else if (CBasicB* Hit = HitBlock()) {
          Hit->HandleRightUp(Window, X, Y);
        }
        Fold->HandleRightUp(Window, X, Y);
      }
      break;
    case WM_RBUTTONDBLCLK:
      R->RightDoubleClick(Window, X, Y);
      break;
    case WM_THREADFAILED:
      // The message loop ends; the start-up routine sees the flag and takes
      // the failure path. Throwing here would have to cross the system's
      // dispatcher, which does not carry C++ exceptions.
      ThreadFailed = true;
      PostQuitMessage(0);
      break;
    case WM_TRAYNOTIFY:
      // The tray icon delivers the mouse message itself in LParam.
      if (LParam == WM_LBUTTONDOWN) {
        SendWinD();
      } else if (LParam == WM_RBUTTONDOWN) {
        StartTrayMenuThread();
      }
      break;
    case WM_TRAYCOMMAND:
      ApplyTrayCommand(WParam, LParam);
      break;
    case WM_SCENEWHEEL: {
      POINT Cursor{};
      GetCursorPos(&Cursor);
      // The wheel counts only with the cursor over this window, which is then brought to the
      // front.
      if (WindowFromPoint(Cursor) == MainWindow) {
        SetForegroundWindow(MainWindow);
        if (CBasicB* Content = FoldContent(Fold)) {
          Content->HandleWheel(Window, static_cast<int16_t>(HIWORD(WParam)), LOWORD(WParam));
        }
      }
      break;
    }
    default:
      break;
  }
  return DefWindowProcA(Window, Message, WParam, LParam);
}

}  // namespace

LRESULT CALLBACK RendererWndProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_RELEASEHOOKMUTEX) {
    // Also before the window is ready: the refresh worker's first hand-over
    // comes during start-up, while the GUI thread waits in cross-thread calls
    // that deliver sent messages, and a dropped release would leave the
    // worker waiting for ever.
    if (Helper.HookReleaseMutex != nullptr) ReleaseMutex(Helper.HookReleaseMutex);
    return 0;
  }
  if (Message == WM_ICONPICTUREFAILED) {
    try {
      Providers.Desktop->ShowIconPictureFailure(WParam);
    } catch (...) {
      // Only the notice is lost.
    }
    return 0;
  }
  if (!WindowProcReady.load()) {
    return Message == WM_ERASEBKGND ? 1 : DefWindowProcA(Window, Message, WParam, LParam);
  }
  MainWindow = Window;
  try {
    return HandleMessage(Window, Message, WParam, LParam);
  } catch (...) {
    // A failure of the scene's input handling ends the run the way a failed
    // worker does; nothing unwinds through the system's dispatcher.
    ThreadFailed = true;
    PostQuitMessage(0);
    return 0;
  }
}

void SendWinD() {
  INPUT Keys[4]{};
  const WORD Codes[4] = {VK_LWIN, 'D', 'D', VK_LWIN};
  // The first two entries press Win and D, the last two release D and Win. Sent in one call, they
  // cannot be mixed with the user's own keys.
  for (int i = 0; i < 4; ++i) {
    Keys[i].type = INPUT_KEYBOARD;
    Keys[i].ki.wVk = Codes[i];
    Keys[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
  }
  SendInput(4, Keys, sizeof(INPUT));
}

bool OtherInstanceRunning(const std::string& ProgramPath, DWORD OwnId) {
  std::vector<DWORD> Ids(16384);
  DWORD Bytes = 0;
  if (!EnumProcesses(Ids.data(), static_cast<DWORD>(Ids.size() * sizeof(DWORD)), &Bytes)) return false;
  // EnumProcesses reports bytes: 800 of them mean 200 identifiers of four bytes each.
  const size_t Count = Bytes / sizeof(DWORD);
  for (size_t i = 0; i < Count; ++i) {
    // Without this the program would find itself and never start.
    if (Ids[i] == OwnId) continue;
    HANDLE Process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, Ids[i]);
    // Processes the system will not let us open are passed over and count as different.
    if (Process == nullptr) continue;
    HMODULE Module = nullptr;
    DWORD Needed = 0;
    char Path[MAX_PATH + 1] = {};
    bool Same = false;
    // The first module of a process is its program file, so room for one handle is enough.
    if (EnumProcessModules(Process, &Module, sizeof Module, &Needed) &&
        GetModuleFileNameExA(Process, Module, Path, MAX_PATH) > 0) {
      Same = ProgramPath == Path;
    }
    CloseHandle(Process);
    if (Same) return true;
  }
  return false;
}

void CheckSingleInstance() {
  char Own[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, Own, MAX_PATH);
  // Either sign is enough: the window class also finds a copy run from another path, the file path
  // an instance whose window does not exist yet.
  if (OtherInstanceRunning(Own, GetCurrentProcessId()) || FindWindowA(MainWindowClass, nullptr) != nullptr) {
    SendWinD();
    ExitProcess(1);
  }
}

// The shell returns a value above 32 on success and an error code up to 32 otherwise.
bool IsHelperStarted() { return Helper.HelperStartResult > 32; }
