// A capture thread and its per-window events, as the hook library sees them.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "shared/win/Boundary.h"
#include "windows/win/WindowCaptureThread.h"

namespace {

class CCountingWork final : public CCaptureWork {
 public:
  std::atomic<int> Captures{0};
  std::atomic<int> Refreshes{0};
  std::atomic<bool> Throw{false};
  bool InitialCapturePhase() override { return false; }
  bool TestUnobscured() override {
    if (Throw) throw std::runtime_error("unobscured test failed");
    return true;
  }
  void RefreshWindowPicture() override { ++Refreshes; }
  void CaptureNow() override { ++Captures; }
};

// What the hook library does before a minimize: announce it and wait for the
// release, at most 500 ms. The time it waited, or -1 when released by none.
long HookHoldsMinimize(HWND Window) {
  TEventName Name;
  MinimizeEventName(reinterpret_cast<uintptr_t>(Window), Name);
  HANDLE Minimize = OpenEventA(EVENT_MODIFY_STATE, FALSE, Name);
  ReleaseEventName(reinterpret_cast<uintptr_t>(Window), Name);
  HANDLE Release = OpenEventA(EVENT_ALL_ACCESS, FALSE, Name);
  if (Minimize == nullptr || Release == nullptr) return -2;
  ResetEvent(Release);
  const DWORD Start = GetTickCount();
  SetEvent(Minimize);
  const bool Released = WaitForSingleObject(Release, 500) == WAIT_OBJECT_0;
  const long Spent = static_cast<long>(GetTickCount() - Start);
  CloseHandle(Minimize);
  CloseHandle(Release);
  return Released ? Spent : -1;
}

bool EventExists(HWND Window) {
  TEventName Name;
  MinimizeEventName(reinterpret_cast<uintptr_t>(Window), Name);
  HANDLE E = OpenEventA(SYNCHRONIZE, FALSE, Name);
  if (E != nullptr) CloseHandle(E);
  return E != nullptr;
}

template <class F>
bool WaitFor(F&& Done, DWORD Milliseconds) {
  const DWORD Start = GetTickCount();
  while (!Done() && GetTickCount() - Start < Milliseconds) Sleep(5);
  return Done();
}

HWND FakeWindow(uintptr_t H) { return reinterpret_cast<HWND>(H); }

TEST(WindowCaptureThread, TheHooksMinimizeIsReleasedByOnePass) {
  const HWND Window = FakeWindow(0x00030ABC);
  CCountingWork Work;
  {
    TCaptureFlags Flags;
    CWindowCaptureThread Capture(Window, Flags);
    ASSERT_TRUE(EventExists(Window));
    ASSERT_TRUE(Capture.Start(Work));
    // Before its first request the thread takes no picture.
    EXPECT_EQ(HookHoldsMinimize(Window), -1);
    EXPECT_EQ(Work.Captures, 0);

    Capture.Flags.VisibleSince = 1;  // long on screen: no wait for the first paint
    Capture.Flags.CaptureRequest = 1;
    Capture.Wake();
    ASSERT_TRUE(WaitFor([&] { return Work.Captures == 1; }, 3000));  // after its second look
    EXPECT_EQ(Work.Refreshes, 1);
    ASSERT_EQ(WaitForSingleObject(Capture.Events().Release, 2000), WAIT_OBJECT_0);

    const long Held = HookHoldsMinimize(Window);
    EXPECT_GE(Held, 0);
    EXPECT_LT(Held, 300);
    EXPECT_EQ(Work.Captures, 2);
    EXPECT_EQ(Capture.Flags.MinimizeCount, 1);

    // The window box's own signal waits half a second and is not the hook's.
    Capture.SignalDelayedCapture();
    EXPECT_EQ(Work.Captures, 2);
    ASSERT_TRUE(WaitFor([&] { return Work.Captures == 3; }, 2000));
    EXPECT_EQ(Capture.Flags.MinimizeCount, 1);
    ASSERT_TRUE(Capture.Stop(1000));
  }
  EXPECT_FALSE(EventExists(Window));
}

TEST(WindowCaptureThread, AMinimizeAnnouncedDuringAPassGetsAPassOfItsOwn) {
  const HWND Window = FakeWindow(0x00060300);
  CCountingWork Work;
  TCaptureFlags Flags;
  CWindowCaptureThread Capture(Window, Flags);
  ASSERT_TRUE(Capture.Start(Work));
  Capture.Flags.VisibleSince = 1;
  Capture.Flags.CaptureRequest = 1;
  Capture.Wake();
  // The request's pass looks twice, a second apart; the hook announces in
  // between and gives up after its half second.
  ASSERT_TRUE(WaitFor([&] { return Work.Refreshes == 1; }, 2000));
  EXPECT_EQ(HookHoldsMinimize(Window), -1);
  // The announcement is not lost with the end of that pass.
  EXPECT_TRUE(WaitFor([&] { return Work.Captures == 2; }, 3000));
  EXPECT_EQ(Capture.Flags.MinimizeCount, 1);
  ASSERT_TRUE(Capture.Stop(1000));
}

TEST(WindowCaptureThread, AStopEndsTheLongestWaitAtOnce) {
  const HWND Window = FakeWindow(0x00040100);
  CCountingWork Work;
  TCaptureFlags Flags;
  CWindowCaptureThread Capture(Window, Flags);
  ASSERT_TRUE(Capture.Start(Work));
  Capture.Flags.FullScreen = 1;
  Capture.Flags.VisibleSince = 1;
  Capture.Wake();  // a first pass, so the thread waits for events
  ASSERT_TRUE(WaitFor([&] { return Work.Captures == 1; }, 3000));
  Capture.SignalDelayedCapture();  // now in its 5 s wait
  Sleep(100);
  const DWORD Start = GetTickCount();
  Capture.RequestStop();
  EXPECT_TRUE(WaitFor([&] { return Capture.Ended(); }, 1000));
  EXPECT_LT(GetTickCount() - Start, 1000u);
  EXPECT_EQ(Work.Captures, 1);
}

std::atomic<int> Reports{0};

TEST(WindowCaptureThread, AFailedPassIsReportedAndLeavesTheLockFree) {
  SetThreadFailureReporter([] { ++Reports; });
  const HWND Window = FakeWindow(0x00050200);
  CCountingWork Work;
  Work.Throw = true;
  TCaptureFlags Flags;
  CWindowCaptureThread Capture(Window, Flags);
  ASSERT_TRUE(Capture.Start(Work));
  Capture.Wake();
  EXPECT_TRUE(WaitFor([&] { return Capture.Ended(); }, 2000));
  EXPECT_EQ(Reports, 1);
  EXPECT_TRUE(Capture.CaptureLock.try_lock());
  Capture.CaptureLock.unlock();
  SetThreadFailureReporter(nullptr);
}

}  // namespace
