// The mouse-hook thread under Wine: injected wheel turns reach the scene's
// window while another window has the focus.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <optional>

#include "render/win/RendererMessages.h"
#include "windows/MouseHook.h"
#include "windows/win/MouseHookThread.h"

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

}  // namespace
