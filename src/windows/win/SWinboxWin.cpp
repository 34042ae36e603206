/*
 * Gives the portable window box its view of Win32 and keeps that view current. CWin32WindowQuery
 * answers questions about single windows with direct system calls and takes the desktop's data
 * from WinboxEnvironment. CWinboxHooks has the system report window changes; the callbacks do
 * little more than set flags, and the provider's ScanIfPending later turns a pending flag into one
 * scan. A separate thread runs the refresh passes over the capture queue. The class nodes and the
 * query must exist before the box, and at the end the captures stop before the device contexts and
 * the box go.
 */
#include "windows/win/SWinboxWin.h"

#include <tlhelp32.h>


#include "app/Settings.h"
#include "desktop/win/ExplorerWindows.h"
#include "render/Texture.h"
#include "render/win/Frame.h"
#include "render/win/Textures.h"
#include "render/win/OGLRenderer.h"
#include "scene/OGLFold.h"
#include "shared/win/Boundary.h"
#include "windows/LeafFile.h"
#include "windows/LeafWindowTemp.h"
#include "windows/SFilebox.h"
#include "windows/SLiveWinbox.h"
#include "windows/win/LeafWindowWin.h"

// Filled during static initialization. That works because the default functions look at Renderer,
// MainWindow and ExplorerWindows only when called, not when they are stored here.
TWinboxEnvironment WinboxEnvironment = DefaultWinboxEnvironment();

namespace {

HWND W(TWindowHandle Wnd) { return static_cast<HWND>(Wnd); }

// Owns the event handle and closes it when destroyed. Copying is deleted because two owners would
// close the same handle twice.
class CWin32LeafEvent final : public CLeafEvent {
 public:
  explicit CWin32LeafEvent(HANDLE Event) : Event(Event) {}
  ~CWin32LeafEvent() override { CloseHandle(Event); }
  CWin32LeafEvent(const CWin32LeafEvent&) = delete;
  CWin32LeafEvent& operator=(const CWin32LeafEvent&) = delete;
  void Set() override { SetEvent(Event); }
  void Reset() override { ResetEvent(Event); }
  HANDLE Event;
};

// Param carries the address of the vector that TopLevelWindows fills. The catch keeps an exception
// from unwinding through user32, which calls this function.
BOOL CALLBACK CollectWindow(HWND Wnd, LPARAM Param) {
  try {
    reinterpret_cast<std::vector<TWindowHandle>*>(Param)->push_back(Wnd);
  } catch (...) {
    return FALSE;  // out of memory: the scan works on what was collected
  }
  return TRUE;
}

void ShowNilMessage(const char* Text, const char* Caption) { MessageBoxA(nullptr, Text, Caption, MB_OK); }

// WinEvents also report carets, scroll bars and other parts inside a window. Only this pair of ids
// means that the event is about the window as a whole.
bool IsWindowItself(LONG Object, LONG Child) { return Object == OBJID_WINDOW && Child == CHILDID_SELF; }

void MarkDirty() {
  if (WinboxEnvironment.MarkRegionDirty) WinboxEnvironment.MarkRegionDirty();
}

// Sets a flag only, so a burst of events stays cheap; the scan itself runs from ScanIfPending.
void RequestRescan(LONG Object, LONG Child) {
  if (IsWindowItself(Object, Child) && WindowBox != nullptr) WindowBox->RescanPending = 1;
}


}  // namespace

TWinboxEnvironment DefaultWinboxEnvironment() {
  TWinboxEnvironment E;
  // Called on the refresh thread before each pass. Without a renderer or its queue the count is 0,
  // so the passes go on as if no upload were waiting.
  E.UploadCount = [] {
    return Renderer != nullptr && Renderer->WindowUploadQueue != nullptr ? QueueCount(*Renderer->WindowUploadQueue)
                                                                          : 0;
  };
  E.IsProgramOrShellWindow = [](HWND Wnd) {
    return Wnd == MainWindow || Wnd == ExplorerWindows.DesktopWindow || Wnd == ExplorerWindows.ShellWindow ||
           Wnd == ExplorerWindows.TaskbarWindow;
  };
  // An area without positive width and height counts as not yet known, and the whole virtual
  // screen is used. Its origin can be negative: with two 1920x1080 monitors side by side and the
  // primary on the right, the result is {-1920, 0, 3840, 1080}.
  E.DesktopArea = []() -> std::array<int32_t, 4> {
    if (Renderer != nullptr) {
      const TArea& A = Renderer->Surface.DesktopArea;
      if (A.W > 0 && A.H > 0) return {A.X, A.Y, A.W, A.H};
    }
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  };
  E.WorkAreaSize = []() -> std::array<int32_t, 2> {
    if (Renderer != nullptr) {
      const TArea& A = Renderer->Surface.WorkArea;
      if (A.W > 0 && A.H > 0) return {A.W, A.H};
    }
    // R stays zeroed if the call fails, which gives a size of 0 by 0. A work area from (0, 0) to
    // (1920, 1040) gives {1920, 1040}.
    RECT R{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &R, 0);
    return {R.right - R.left, R.bottom - R.top};
  };
  E.MarkRegionDirty = [] { Pacing.WindowRegionDirty = 1; };
  return E;
}

uint32_t CWin32WindowQuery::Style(TWindowHandle Wnd) {
  return static_cast<uint32_t>(GetWindowLongA(W(Wnd), GWL_STYLE));
}

uint32_t CWin32WindowQuery::ExStyle(TWindowHandle Wnd) {
  return static_cast<uint32_t>(GetWindowLongA(W(Wnd), GWL_EXSTYLE));
}

// The length passed includes the terminator, so at most 255 characters come back. A failed call
// returns 0 and gives an empty string.
std::string CWin32WindowQuery::ClassName(TWindowHandle Wnd) {
  char Name[257] = {};
  const int N = GetClassNameA(W(Wnd), Name, 256);
  return std::string(Name, N > 0 ? static_cast<size_t>(N) : 0);
}

std::string CWin32WindowQuery::Title(TWindowHandle Wnd) {
  // Reads the system's copy of another process's title; no message is sent.
  char Text[257] = {};
  // A title of 300 characters is cut to 255. An empty result can mean no title or a failed call;
  // the caller cannot tell them apart.
  const int N = GetWindowTextA(W(Wnd), Text, 256);
  return std::string(Text, N > 0 ? static_cast<size_t>(N) : 0);
}

TWindowHandle CWin32WindowQuery::Owner(TWindowHandle Wnd) { return GetWindow(W(Wnd), GW_OWNER); }

TWindowHandle CWin32WindowQuery::RootAncestor(TWindowHandle Wnd) { return GetAncestor(W(Wnd), GA_ROOT); }

// Copies field by field into the portable structure. On failure P is left untouched, so the caller
// has to check the result.
bool CWin32WindowQuery::Placement(TWindowHandle Wnd, TWindowPlacement& P) {
  static_assert(sizeof(WINDOWPLACEMENT) == sizeof(TWindowPlacement));
  WINDOWPLACEMENT WP{};
  // GetWindowPlacement needs the length set before the call.
  WP.length = sizeof(WP);
  if (!GetWindowPlacement(W(Wnd), &WP)) return false;
  P.Length = WP.length;
  P.Flags = WP.flags;
  P.ShowCmd = WP.showCmd;
  P.MinX = WP.ptMinPosition.x;
  P.MinY = WP.ptMinPosition.y;
  P.MaxX = WP.ptMaxPosition.x;
  P.MaxY = WP.ptMaxPosition.y;
  P.NormalPosition = {WP.rcNormalPosition.left, WP.rcNormalPosition.top, WP.rcNormalPosition.right,
                      WP.rcNormalPosition.bottom};
  return true;
}

bool CWin32WindowQuery::WindowRect(TWindowHandle Wnd, TWindowRect& R) {
  RECT Rect{};
  if (!GetWindowRect(W(Wnd), &Rect)) return false;
  R = {Rect.left, Rect.top, Rect.right, Rect.bottom};
  return true;
}

// Finds the program's path through the process that owns the window: the first module in a
// process's snapshot is its executable. Path is changed only on success; a window that is gone or
// a process that may not be opened gives false.
bool CWin32WindowQuery::ModulePath(TWindowHandle Wnd, std::string& Path) {
  DWORD Pid = 0;
  if (GetWindowThreadProcessId(W(Wnd), &Pid) == 0) return false;
  HANDLE Snapshot = INVALID_HANDLE_VALUE;
  // A module list that changes while it is read fails with ERROR_BAD_LENGTH.
  for (int Try = 0; Try < 3 && Snapshot == INVALID_HANDLE_VALUE; ++Try) {
    Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, Pid);
    // Only ERROR_BAD_LENGTH is worth another try, up to three in all. Any other error, such as
    // denied access, would just repeat.
    if (Snapshot == INVALID_HANDLE_VALUE && GetLastError() != ERROR_BAD_LENGTH) break;
  }
  if (Snapshot == INVALID_HANDLE_VALUE) return false;
  MODULEENTRY32 Module{};
  Module.dwSize = sizeof(Module);
  const bool Ok = Module32First(Snapshot, &Module) != FALSE;
  // Closed before Ok is checked, so neither way out leaks the snapshot.
  CloseHandle(Snapshot);
  if (!Ok) return false;
  Path.assign(Module.szExePath, strnlen(Module.szExePath, MAX_PATH));
  return true;
}

bool CWin32WindowQuery::IsVisible(TWindowHandle Wnd) { return IsWindowVisible(W(Wnd)) != FALSE; }
bool CWin32WindowQuery::IsIconic(TWindowHandle Wnd) { return ::IsIconic(W(Wnd)) != FALSE; }
bool CWin32WindowQuery::Exists(TWindowHandle Wnd) { return IsWindow(W(Wnd)) != FALSE; }

// Starts from an empty list, so handles of an earlier scan do not mix in. Reserving here keeps
// most scans from allocating inside the callback.
void CWin32WindowQuery::TopLevelWindows(std::vector<TWindowHandle>& Windows) {
  Windows.clear();
  Windows.reserve(256);
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&Windows));
}

bool CWin32WindowQuery::IsProgramOrShellWindow(TWindowHandle Wnd) {
  return WinboxEnvironment.IsProgramOrShellWindow && WinboxEnvironment.IsProgramOrShellWindow(W(Wnd));
}

// Unlike IsProgramOrShellWindow above, these two call the environment without checking it. An
// environment that leaves either function empty makes the call throw std::bad_function_call.
std::array<int32_t, 4> CWin32WindowQuery::DesktopArea() { return WinboxEnvironment.DesktopArea(); }
std::array<int32_t, 2> CWin32WindowQuery::WorkAreaSize() { return WinboxEnvironment.WorkAreaSize(); }

std::array<int32_t, 2> CWin32WindowQuery::FrameMetrics() {
  return {GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME)};
}

// The high bit of the returned SHORT means pressed, which makes the value negative. The state is
// the one the calling thread's message queue has seen, not the hardware's at this instant.
bool CWin32WindowQuery::RightButtonDown() { return GetKeyState(VK_RBUTTON) < 0; }

// A manual-reset event that starts unset: once set, it releases every waiter until Reset. If an
// event of that name already exists, CreateEventA opens it, so both handles share one state.
// Returns nullptr on failure.
std::unique_ptr<CLeafEvent> CWin32WindowQuery::NewEvent(const char* Name) {
  HANDLE Event = CreateEventA(nullptr, TRUE, FALSE, Name);
  if (Event == nullptr) return nullptr;
  return std::make_unique<CWin32LeafEvent>(Event);
}

CWin32WindowQuery& Win32WindowQuery() {
  static CWin32WindowQuery Query;
  return Query;
}

CWinboxHooks::CWinboxHooks(CQueueFIFO& Queue) : Queue(Queue) {}

CWinboxHooks::~CWinboxHooks() { Stop(); }

// Out-of-context events are delivered through the message loop of the thread that calls this, so
// that thread must pump messages. The same thread must later call Stop, because UnhookWinEvent
// works only on the thread that set the hook.
void CWinboxHooks::Start() {
  struct THook {
    DWORD First, Last;
    WINEVENTPROC Proc;
  };
  // Each row is one inclusive range of event ids, and each range holds just its start and end
  // event or a single one. The row count must match the size of WinEventHooks, which bounds the
  // loop below.
  static constexpr THook Table[6] = {
      {EVENT_SYSTEM_MINIMIZESTART, EVENT_SYSTEM_MINIMIZEEND, OnWinMinimize},
      {EVENT_SYSTEM_MOVESIZESTART, EVENT_SYSTEM_MOVESIZEEND, OnWinMoveSize},
      {EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE, OnWinLocationChange},
      {EVENT_OBJECT_CREATE, EVENT_OBJECT_DESTROY, OnWinCreateDestroy},
      {EVENT_OBJECT_SHOW, EVENT_OBJECT_HIDE, OnWinShowHide},
      {EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, OnWinForeground},
  };
  // A hook that cannot be set leaves nullptr in its slot. The others still work, and Stop skips
  // the empty one.
  for (size_t I = 0; I < WinEventHooks.size(); ++I)
    WinEventHooks[I] = SetWinEventHook(Table[I].First, Table[I].Last, nullptr, Table[I].Proc, 0, 0,
                                       WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
  CQueueFIFO* Q = &Queue;
  // Joined means that no thread is left to wait for, so a failed start counts as joined. The
  // thread gets the queue's address, not this object, so the queue must outlive it.
  Joined = !RefreshThread.Start([Q](const CWorkerThread::TContext& Context) { WinboxRefreshThread(*Q, Context); });
}

void WinboxRefreshThread(CQueueFIFO& Queue, const CWorkerThread::TContext& Context) {
  if (!Context.Sleep(1000)) return;
  const TRefreshSleep Sleep = [&Context](uint32_t Ms) { return Context.Sleep(Ms); };
  // A pass returns false to end the thread. It sleeps through Context, so a stop request also cuts
  // its waits short.
  while (WinboxRefreshPass(Queue, WinboxEnvironment.UploadCount ? WinboxEnvironment.UploadCount() : 0,
                           InitialCapturePhase.load() != 0, Sleep)) {
  }
}

// The hooks are removed once, but the join can be tried again: if the thread outlasts
// StopMilliseconds, this returns false and a later call waits anew. Before Start, Joined is
// already true and nothing is waited for.
bool CWinboxHooks::Stop() {
  if (!Stopped) {
    Stopped = true;
    for (HWINEVENTHOOK& Hook : WinEventHooks) {
      if (Hook != nullptr) UnhookWinEvent(Hook);
      Hook = nullptr;
    }
  }
  if (!Joined) Joined = RefreshThread.Stop(StopMilliseconds);
  return Joined;
}

// The checked nodes are made only once, so a second call does not replace them.
void CreateWindowClassNodes() {
  SetRBNilReporter(ShowNilMessage);
  WindowQuery = &Win32WindowQuery();
  InstallLeafCaptures();
  if (LeafWindowNode == nullptr) LeafWindowNode = new CLeafWindow("LeafWindow");
  CLeafWindowTemp::Create();
  if (LeafGroupWinNode == nullptr) LeafGroupWinNode = new CLeafGroupWin("LeafGroupWin");
  if (LeafAppWinNode == nullptr) LeafAppWinNode = new CLeafAppWin("LeafAppWin");
  // The dormant file box: made at start-up, attached nowhere.
  CreateSFilebox();
  CLeafFile::Create();
}

CSWinboxB* CreateSWinbox() {
  if (LeafWindowNode == nullptr) CreateWindowClassNodes();
  WindowQuery = &Win32WindowQuery();
  auto* Node = new CSWinboxB("SWinbox");
  auto* Box = new CSWinboxB1(Node, "SWinbox1");
  auto Hooks = std::make_unique<CWinboxHooks>(*Box->CaptureQueue);
  // Moving the unique_ptr does not move the object, so H stays valid after Platform has taken
  // ownership.
  CWinboxHooks* H = Hooks.get();
  Box->Platform = std::move(Hooks);
  H->Start();
  // The hooks are set before this scan, so a window that appears while it runs is still reported
  // and asks for a rescan.
  ScanWindows(*Box);
  return Node;
}

// Walks the three levels below the box: groups, applications, leaves. Children of another type,
// and leaves without a picture or a held DC, are passed over.
void ReleaseAllWindowDCs(CSWinboxB1& Box) {
  for (CLightB* G = Box.ChildHead; G != nullptr; G = G->NextSibling)
    for (CLightB* A = G->ChildHead; A != nullptr; A = A->NextSibling)
      for (CLightB* L = A->ChildHead; L != nullptr; L = L->NextSibling) {
        auto* Leaf = dynamic_cast<CLeafWindow1*>(L);
        if (Leaf == nullptr || Leaf->Picture == nullptr || Leaf->Picture->WindowDC == nullptr) continue;
        ReleaseDC(static_cast<HWND>(Leaf->Picture->Wnd), static_cast<HDC>(Leaf->Picture->WindowDC));
        // Cleared so that a second walk does not release the same DC again.
        Leaf->Picture->WindowDC = nullptr;
      }
}

// The region is marked dirty for every event, before the filter. The end event means that the
// window has been restored, so its content can be captured again and its leaf is told.
void CALLBACK OnWinMinimize(HWINEVENTHOOK, DWORD Event, HWND Wnd, LONG Object, LONG Child, DWORD, DWORD) {
  CallbackBoundary([&] {
    MarkDirty();
    if (!IsWindowItself(Object, Child) || WindowBox == nullptr) return;
    WindowBox->RescanPending = 1;
    if (Event != EVENT_SYSTEM_MINIMIZEEND) return;
    // The window may have no leaf yet, or a leaf without a capture; then the rescan alone deals
    // with it.
    if (CLeafWindow1* Leaf = FindWindowLeaf(*WindowBox, Wnd); Leaf != nullptr && Leaf->Capture != nullptr)
      Leaf->Capture->SignalDelayedCapture();
  });
}

void CALLBACK OnWinMoveSize(HWINEVENTHOOK, DWORD, HWND, LONG Object, LONG Child, DWORD, DWORD) {
  CallbackBoundary([&] {
    MarkDirty();
    RequestRescan(Object, Child);
  });
}

// Mouse pointer and caret moves raise this event too, so it is filtered before anything is marked.
// A move changes no window's existence, so no rescan is asked for.
void CALLBACK OnWinLocationChange(HWINEVENTHOOK, DWORD, HWND Wnd, LONG Object, LONG Child, DWORD, DWORD) {
  CallbackBoundary([&] {
    if (Wnd != nullptr && IsWindowItself(Object, Child)) MarkDirty();
  });
}

void CALLBACK OnWinCreateDestroy(HWINEVENTHOOK, DWORD, HWND, LONG Object, LONG Child, DWORD, DWORD) {
  CallbackBoundary([&] {
    MarkDirty();
    RequestRescan(Object, Child);
  });
}

void CALLBACK OnWinShowHide(HWINEVENTHOOK, DWORD, HWND, LONG Object, LONG Child, DWORD, DWORD) {
  CallbackBoundary([&] {
    MarkDirty();
    RequestRescan(Object, Child);
  });
}

// A new foreground window changes the stacking order, which can alter the region, but the set of
// windows stays the same.
void CALLBACK OnWinForeground(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
  CallbackBoundary([&] { MarkDirty(); });
}

void CWindowBoxProvider::CreateClassNodes() { CreateWindowClassNodes(); }

// Returns the box instance, not the class node that CreateSWinbox hands back.
CBasicB* CWindowBoxProvider::CreateWindowBox() {
  CreateSWinbox();
  return WindowBox;
}

void CWindowBoxProvider::SetFlat() { SetWindowFoldFlat(FoldWindow); }

void CWindowBoxProvider::ToggleLayout() {
  if (WindowBox == nullptr) return;
  if (WindowBox->WinboxMode == 0) {
    SetWinboxCurved(*WindowBox);
  } else {
    SetWinboxFlat(*WindowBox);
  }
}

// However many events came since the last call, this runs at most one scan.
void CWindowBoxProvider::ScanIfPending() {
  if (WindowBox != nullptr && WindowBox->RescanPending != 0) ScanWindows(*WindowBox);
}

int32_t CWindowBoxProvider::CaptureThreadCount() { return ::CaptureThreadCount.load(); }

bool CWindowBoxProvider::IsTrackedWindow(HWND Window) {
  return WindowBox != nullptr && FindWindowLeaf(*WindowBox, Window) != nullptr;
}

// The result of the box's Stop is dropped: shut-down goes on even if the refresh thread did not
// end in time.
void CWindowBoxProvider::Stop() {
  if (WindowBox != nullptr && WindowBox->Platform != nullptr) WindowBox->Platform->Stop();
  // The ghosts' restores go before the windows they name are let go.
  if (Restorer != nullptr) Restorer->Stop();
}

// A null light, or one that is not a window leaf, fails the cast and is ignored.
void CWindowBoxProvider::UploadWindowPicture(CLightB* Leaf) {
  auto* Window = dynamic_cast<CLeafWindow1*>(Leaf);
  if (Window != nullptr && Window->Picture != nullptr) UploadPendingWindow(*Window->Picture);
}

void CWindowBoxProvider::CreateLiveWinbox() { ::CreateLiveWinbox(); }

void CWindowBoxProvider::Free() {
  if (WindowBox == nullptr) return;
  // The passes' window changes are undone only once their threads stopped.
  StopAllCaptures(*WindowBox);
  // Needs the leaves and their pictures, so it has to come before the box is freed.
  ReleaseAllWindowDCs(*WindowBox);
  ::Free(WindowBox);
}
