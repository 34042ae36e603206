// The mouse-hook thread under Wine: injected wheel turns reach the scene's
// window while another window has the focus, and through the renderer's
// window procedure the scene's wheel handler.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <optional>
#include <string>

#include "render/win/RendererFixture.h"
#include "render/win/RendererMessages.h"
#include "windows/MouseHook.h"
#include "windows/win/MouseHookThread.h"
#include "windows/win/WindowDriverClient.h"

namespace {

HWND SceneWindow = nullptr;
std::atomic<int32_t> Ticker{1};
HWND Scene() { return SceneWindow; }
HWND NoOwner() { return nullptr; }
int32_t TickerNow() { return Ticker.load(); }

struct TSeen {
  std::optional<WPARAM> SceneWheel;
  int FocusWheels = 0;
};
TSeen Seen;

LRESULT CALLBACK TestProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_SCENEWHEEL && Window == SceneWindow) Seen.SceneWheel = WParam;
  if (Message == WM_MOUSEWHEEL && Window != SceneWindow) ++Seen.FocusWheels;
  return DefWindowProcA(Window, Message, WParam, LParam);
}

HWND MakeWindow(const char* Title, int X) {
  WNDCLASSA Class{};
  Class.lpfnWndProc = TestProc;
  Class.hInstance = GetModuleHandleA(nullptr);
  Class.lpszClassName = "VorlaneHookTestWindow";
  RegisterClassA(&Class);
  HWND W = CreateWindowExA(0, Class.lpszClassName, Title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, X, 100, 300, 200,
                           nullptr, nullptr, Class.hInstance, nullptr);
  return W;
}

void Pump(DWORD Milliseconds, bool UntilSceneWheel) {
  const DWORD Start = GetTickCount();
  while (GetTickCount() - Start < Milliseconds) {
    MSG M;
    while (PeekMessageA(&M, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&M);
      DispatchMessageA(&M);
    }
    if (UntilSceneWheel && Seen.SceneWheel) return;
    Sleep(5);
  }
}

std::optional<WPARAM> TurnWheel(int Delta, DWORD WaitMilliseconds = 2000) {
  Seen = {};
  mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(Delta), 0);
  Pump(WaitMilliseconds, true);
  Pump(100, false);  // the focus window's own message
  return Seen.SceneWheel;
}

TEST(MouseHookThread, WheelTurnsReachTheSceneWhileAnotherWindowHasTheFocus) {
  SceneWindow = MakeWindow("Scene", 0);
  HWND Focus = MakeWindow("Focus", 400);
  ASSERT_NE(SceneWindow, nullptr);
  ASSERT_NE(Focus, nullptr);
  SetForegroundWindow(Focus);
  SetFocus(Focus);
  SetCursorPos(550, 200);
  Pump(200, false);

  CMouseHookThread Hook({NoOwner, Scene, TickerNow});
  ASSERT_TRUE(Hook.Start());
  HWND HookWindow = MouseHookWindow.load();
  ASSERT_NE(HookWindow, nullptr);
  char Title[64] = {};
  GetWindowTextA(HookWindow, Title, sizeof Title);
  EXPECT_STREQ(Title, "Vorlane MouseLL");

  auto Away = TurnWheel(WHEEL_DELTA);
  ASSERT_TRUE(Away.has_value());
  EXPECT_EQ(static_cast<int16_t>(HIWORD(*Away)), 120);
  EXPECT_EQ(LOWORD(*Away), 0);
  EXPECT_GE(Seen.FocusWheels, 1) << "the wheel still goes to its own receiver";
  auto Towards = TurnWheel(-WHEEL_DELTA);
  ASSERT_TRUE(Towards.has_value());
  EXPECT_EQ(static_cast<int16_t>(HIWORD(*Towards)), -120);

  // Asleep: nothing for the scene, the focus window still gets its wheel.
  Ticker = AsleepTickerMultiplier;
  EXPECT_FALSE(TurnWheel(WHEEL_DELTA, 400).has_value());
  EXPECT_GE(Seen.FocusWheels, 1);
  Ticker = 1;

  // Covered scene: the hook is off until the scene shows again.
  Hook.Uninstall();
  EXPECT_FALSE(TurnWheel(WHEEL_DELTA, 400).has_value());
  Hook.Install();
  Hook.Install();
  EXPECT_TRUE(TurnWheel(WHEEL_DELTA).has_value());

  Hook.Stop();
  EXPECT_FALSE(Hook.Running());
  EXPECT_EQ(MouseHookWindow.load(), nullptr);
  EXPECT_FALSE(IsWindow(HookWindow));
  EXPECT_FALSE(TurnWheel(WHEEL_DELTA, 400).has_value());

  // Install after a stop starts a new thread.
  Hook.Install();
  EXPECT_TRUE(Hook.Running());
  EXPECT_TRUE(TurnWheel(WHEEL_DELTA).has_value());
  Hook.Stop();

  DestroyWindow(Focus);
  DestroyWindow(SceneWindow);
}

// A window of another program, the driver's, has the focus.
class CFocusProgram : public CWindowDriver {
 public:
  CFocusProgram() : CWindowDriver(VORLANE_WINDOW_DRIVER, "wheel") {}
};

class SceneWheelTest : public RendererFixture {};

// The program's own hook thread (its defaults: the main window, the ticker)
// and the renderer's window procedure.
TEST_F(SceneWheelTest, AWheelTurnOverTheSceneReachesItsContentWhileAnotherProgramHasTheFocus) {
  CInputBlock* Content = NewBlock("Desktop");
  AttachFoldContent(Desk, Content, Content, 6);
  CFocusProgram Other;
  ASSERT_NE(Other.Control, nullptr);
  HWND Focus = Other.Send("open 1 400 100 300 200");
  ASSERT_NE(Focus, nullptr);
  // The scene is a topmost window over the work area: the focus window lies
  // under it.
  const POINT Over{R->Space.ProbePoints[4].x, R->Space.ProbePoints[4].y};
  SetCursorPos(Over.x, Over.y);
  SetForegroundWindow(Focus);
  const DWORD Start = GetTickCount();
  while (Other.Send("foreground") != Focus && GetTickCount() - Start < 3000) Pump(20, false);
  ASSERT_EQ(Other.Send("foreground"), Focus);
  ASSERT_EQ(WindowFromPoint(Over), MainWindow);

  CMouseHookThread Hook;
  Hook.Install();  // what the paint step does while the scene shows
  ASSERT_TRUE(Hook.Running());
  mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(-WHEEL_DELTA), 0);
  const DWORD Turned = GetTickCount();
  while (Content->Wheel.empty() && GetTickCount() - Turned < 3000) Pump(10, false);
  EXPECT_EQ(Content->Wheel, std::vector<int>{-120});
  Hook.Stop();
}

}  // namespace
