#include "windows/win/MouseHookThread.h"

#include "render/win/Frame.h"
#include "render/win/OGLRenderer.h"
#include "render/win/RendererMessages.h"
#include "shared/win/Boundary.h"
#include "windows/MouseHook.h"

std::atomic<HWND> MouseHookWindow{nullptr};

namespace {

constexpr char HookWindowClass[] = "VorlaneMouseLLWindow";
constexpr char HookWindowTitle[] = "Vorlane MouseLL";

// Read by the hook procedure; one hook thread per process.
std::atomic<HWND (*)()> WheelTarget{nullptr};
std::atomic<int32_t (*)()> WheelTicker{nullptr};

HWND DefaultTarget() { return MainWindow; }
int32_t DefaultTicker() { return Pacing.TickerMultiplier.load(std::memory_order_relaxed); }

LRESULT CALLBACK LowLevelMouseProc(int Code, WPARAM WParam, LPARAM LParam) noexcept {
  CallbackBoundary([&] {
    if (Code != HC_ACTION) return;
    const auto* Data = reinterpret_cast<const MSLLHOOKSTRUCT*>(LParam);
    auto* Ticker = WheelTicker.load();
    auto* Target = WheelTarget.load();
    if (Data == nullptr || Ticker == nullptr || Target == nullptr) return;
    if (auto W = SceneWheelFor(Code, WParam, Data->mouseData, Ticker())) {
      // Posted: a send would hold every program's mouse until the GUI thread
      // has time for it.
      PostMessageA(Target(), WM_SCENEWHEEL, static_cast<WPARAM>(*W), 0);
    }
  });
  return CallNextHookEx(nullptr, Code, WParam, LParam);
}

class CSystemHookOps final : public CMouseHookOps {
 public:
  void* SetHook() override { return SetWindowsHookExA(WH_MOUSE_LL, LowLevelMouseProc, GetModuleHandleA(nullptr), 0); }
  void Unhook(void* Hook) override { UnhookWindowsHookEx(static_cast<HHOOK>(Hook)); }
};

// The hook thread's own; touched only there.
CSystemHookOps HookOps;
thread_local CMouseHookState* ThreadHookState = nullptr;

LRESULT CALLBACK MouseHookWndProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) noexcept {
  try {
    if (ThreadHookState != nullptr && ThreadHookState->HandleMessage(Message)) PostQuitMessage(0);
  } catch (...) {
    PostQuitMessage(0);
  }
  return DefWindowProcA(Window, Message, WParam, LParam);
}

void RegisterHookClass() {
  WNDCLASSA Class{};
  Class.style = CS_OWNDC | CS_DBLCLKS;
  Class.lpfnWndProc = MouseHookWndProc;
  Class.hInstance = GetModuleHandleA(nullptr);
  Class.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  Class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  Class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  Class.lpszClassName = HookWindowClass;
  RegisterClassA(&Class);  // a second registration fails harmlessly
}

void HookThreadBody(HWND Owner, HANDLE Ready) {
  CMouseHookState State(HookOps);
  ThreadHookState = &State;
  RegisterHookClass();
  HWND Window = CreateWindowExA(0, HookWindowClass, HookWindowTitle,
                                WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, Owner,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
  MouseHookWindow = Window;
  // The message queue exists from here on: a stop's WM_QUIT cannot be lost.
  MSG Message;
  PeekMessageA(&Message, nullptr, 0, 0, PM_NOREMOVE);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  try {
    State.HandleMessage(WM_INSTALLMOUSEHOOK);
    // Only with the hook in: a wheel turn right after Start is forwarded.
    SetEvent(Ready);
    // The hook procedure runs inside this loop's waits.
    while (GetMessageA(&Message, nullptr, 0, 0) > 0) {
      TranslateMessage(&Message);
      DispatchMessageA(&Message);
    }
  } catch (...) {
    // Ends quietly; the hook and the window still go below.
  }
  State.HandleMessage(WM_REMOVEMOUSEHOOK);
  if (Window != nullptr) DestroyWindow(Window);
  MouseHookWindow = nullptr;
  ThreadHookState = nullptr;
}

}  // namespace

CMouseHookThread::CMouseHookThread() : CMouseHookThread(TConfig{}) {}

CMouseHookThread::CMouseHookThread(const TConfig& Given)
    : Config(Given), Thread(CWorkerThread::TFailure::Quiet, 65535) {
  if (Config.Owner == nullptr) Config.Owner = DefaultTarget;
  if (Config.Target == nullptr) Config.Target = DefaultTarget;
  if (Config.TickerMultiplier == nullptr) Config.TickerMultiplier = DefaultTicker;
}

CMouseHookThread::~CMouseHookThread() { Stop(); }

bool CMouseHookThread::Start() {
  if (Thread.Running()) return true;
  WheelTarget = Config.Target;
  WheelTicker = Config.TickerMultiplier;
  HANDLE Ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (Ready == nullptr) return false;
  const HWND Owner = Config.Owner();
  const bool Started = Thread.Start([Owner, Ready](const CWorkerThread::TContext&) { HookThreadBody(Owner, Ready); });
  if (Started) {
    const DWORD Id = Thread.ThreadId();
    Thread.SetStopAction([Id] { PostThreadMessageA(Id, WM_QUIT, 0, 0); });
    HANDLE Objects[] = {Ready, Thread.Handle()};
    WaitForMultipleObjects(2, Objects, FALSE, StartMilliseconds);
  }
  // The thread has set the event or ended, or is stuck before its window:
  // in every case it no longer needs the event... except the last, where it
  // may still set it, so the event is leaked then.
  if (!Started || WaitForSingleObject(Ready, 0) == WAIT_OBJECT_0 || !Thread.Running()) CloseHandle(Ready);
  return Started && Thread.Running();
}

void CMouseHookThread::Request(UINT Message) {
  HWND Window = MouseHookWindow.load();
  if (Window == nullptr) return;
  // Bounded although it is our own thread: it only pumps, but a stop may be
  // under way.
  DWORD_PTR Result = 0;
  SendMessageTimeoutA(Window, Message, 0, 0, SMTO_NORMAL, 1000, &Result);
}

void CMouseHookThread::Install() {
  if (!Thread.Running()) {
    Start();
    return;
  }
  Request(WM_INSTALLMOUSEHOOK);
}

void CMouseHookThread::Uninstall() {
  if (Thread.Running()) Request(WM_REMOVEMOUSEHOOK);
}

void CMouseHookThread::Stop() { Thread.Stop(StopMilliseconds); }
