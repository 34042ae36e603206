// The window box over real windows under Wine: a driver process of either
// bitness opens, moves, hides, minimizes, restores and destroys windows and
// raises the matching WinEvents; the box follows them through its hooks and
// the rescans they ask for.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>

#include "StandInDesktop.h"
#include "desktop/win/ExplorerWindows.h"
#include "render/FrameState.h"
#include "render/win/OGLRenderer.h"
#include "scene/DBTiming.h"
#include "shared/HelperProtocol.h"
#include "shared/win/Boundary.h"
#include "windows/win/LeafWindowWin.h"
#include "windows/win/SWinboxWin.h"
#include "windows/win/WindowDriverClient.h"
#include "ProcessThreads.h"

namespace {

int ThreadsOfThisProcess() { return ThreadsOfProcess(GetCurrentProcessId()); }

class WindowBoxWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTiming();
    Threads = ThreadsOfThisProcess();
    // The program's own main window: visible, but never a leaf.
    WNDCLASSA Class{};
    Class.lpfnWndProc = DefWindowProcA;
    Class.hInstance = GetModuleHandleA(nullptr);
    Class.lpszClassName = "VorlaneBoxTestMain";
    RegisterClassA(&Class);
    MainWindow = CreateWindowExA(0, Class.lpszClassName, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                                 nullptr, nullptr, Class.hInstance, nullptr);
    ExplorerWindows.Find();
    WinboxEnvironment = DefaultWinboxEnvironment();
    Provider.CreateClassNodes();
    // The hooks are in before any driver window exists, and the test pumps
    // from here on.
    ASSERT_NE(Provider.CreateWindowBox(), nullptr);
    ASSERT_NE(WindowBox, nullptr);
    Baseline = Leaves();
  }
  void TearDown() override {
    const ULONGLONG Before = GetTickCount64();
    Provider.Stop();
    Provider.Free();
    EXPECT_LT(GetTickCount64() - Before, 3000u);
    EXPECT_EQ(WindowBox, nullptr);
    // The refresh thread has ended.
    EXPECT_EQ(ThreadsOfThisProcess(), Threads);
    DestroyWindow(MainWindow);
    MainWindow = nullptr;
  }

  // Pumps (the hooks' callbacks run here) and rescans as the paint step
  // would, until Done or the time is up.
  template <class F>
  bool PumpUntil(F Done, DWORD Milliseconds = 10000) {
    const ULONGLONG Deadline = GetTickCount64() + Milliseconds;
    for (;;) {
      MSG Message;
      while (PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&Message);
        DispatchMessageA(&Message);
      }
      Provider.ScanIfPending();
      if (Done()) return true;
      if (GetTickCount64() > Deadline) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }

  static CLeafWindow1* Leaf(HWND Window) { return FindWindowLeaf(*WindowBox, Window); }
  static int Leaves() {
    int N = 0;
    for (CLightB* G = WindowBox->ChildHead; G != nullptr; G = G->NextSibling)
      for (CLightB* A = G->ChildHead; A != nullptr; A = A->NextSibling)
        for (CLightB* L = A->ChildHead; L != nullptr; L = L->NextSibling) ++N;
    return N;
  }
  static int Nodes(const TRBTree* T, const TRBNode* N) {
    return N == T->NilNode ? 0 : 1 + Nodes(T, N->Left) + Nodes(T, N->Right);
  }
  static int MapEntries() { return Nodes(WindowBox->WindowMap, WindowBox->WindowMap->RootNode); }
  static int Groups() {
    int N = 0;
    for (CLightB* G = WindowBox->ChildHead; G != nullptr; G = G->NextSibling) ++N;
    return N;
  }
  static bool EventSet(HWND Window, const char (&Suffix)[8]) {
    char Name[EventNameLength + 1];
    BuildWindowEventName(Name, reinterpret_cast<uintptr_t>(Window), Suffix);
    HANDLE Event = OpenEventA(SYNCHRONIZE, FALSE, Name);
    if (Event == nullptr) return false;
    const bool Set = WaitForSingleObject(Event, 0) == WAIT_OBJECT_0;
    CloseHandle(Event);
    return Set;
  }

  CFrameState Frame;
  CWindowBoxProvider Provider;
  int Threads = 0;
  int Baseline = 0;
};

TEST_F(WindowBoxWinTest, FollowsAWindowThroughItsLife) {
  CWindowDriver Driver(VORLANE_WINDOW_DRIVER, "life");
  ASSERT_NE(Driver.Control, nullptr);
  const int GroupsBefore = Groups();
  HWND Main = Driver.Send("open 1 120 80 300 200");
  ASSERT_NE(Main, nullptr);
  HWND Dialog = Driver.Send("open 2 200 150 160 100 1");
  ASSERT_TRUE(PumpUntil([&] { return Leaf(Main) != nullptr && Leaf(Dialog) != nullptr; }));
  CLeafWindow1* L = Leaf(Main);
  EXPECT_EQ(L->Name, "W:Driven 1");
  EXPECT_EQ(L->Placement.NormalPosition.Left, 120);
  EXPECT_EQ(L->Placement.NormalPosition.Top, 80);
  EXPECT_EQ(L->Placement.NormalPosition.Right, 420);
  EXPECT_EQ(L->Placement.NormalPosition.Bottom, 280);
  // Grouped by the driver's image path; the owned dialog joins its owner.
  const std::string Key = L->GroupKey;
  EXPECT_NE(Key.find("WindowDriver"), std::string::npos) << Key;
  auto* App = static_cast<CLeafAppWin1*>(L->Parent);
  EXPECT_EQ(Leaf(Dialog)->Parent, App);
  char Decimal[16];
  std::snprintf(Decimal, sizeof Decimal, "%u", static_cast<unsigned>(reinterpret_cast<uintptr_t>(Main)));
  EXPECT_EQ(App->Name, Decimal);
  EXPECT_EQ(static_cast<CLeafGroupWin1*>(App->Parent)->Key, Key);
  EXPECT_EQ(Groups(), GroupsBefore + 1);
  UpdateAppBounds(*App);
  EXPECT_EQ(App->Bounds.Left, 120);
  EXPECT_EQ(App->Bounds.Top, 80);
  EXPECT_EQ(App->Bounds.Right, 420);
  EXPECT_EQ(App->Bounds.Bottom, 280);
  EXPECT_EQ(L->CaptureRequest, 1);

  // Moved: the rescan after the move-size event reads the new placement.
  Driver.Send("move 1 160 90");
  EXPECT_TRUE(PumpUntil([&] { return L->Placement.NormalPosition.Left == 160; }));

  // Minimized: kept, placed by its last normal placement.
  Driver.Send("min 1");
  ASSERT_TRUE(PumpUntil([&] { return IsMinimizedShow(L->Placement.ShowCmd); }));
  EXPECT_EQ(Leaf(Main), L);
  EXPECT_EQ(L->Vanished, 0);
  EXPECT_EQ(L->LastPlacement.NormalPosition.Left, 160);
  // Restored: a careful new picture is asked for through its named event.
  // The capture lock held here keeps the woken pass from clearing both.
  auto* Capture = dynamic_cast<CLeafWindowCapture*>(L->Capture.get());
  ASSERT_NE(Capture, nullptr);
  {
    const std::lock_guard<std::mutex> Hold(Capture->CaptureThread().CaptureLock);
    EXPECT_FALSE(EventSet(Main, MinimizeEventSuffix));
    Driver.Send("restore 1");
    EXPECT_TRUE(PumpUntil([&] { return EventSet(Main, MinimizeEventSuffix) && L->DelayedCapture == 1; }));
  }
  // The box's own wake-up is no minimize of the hook's.
  EXPECT_EQ(L->MinimizeCount, 0);

  // Hidden: kept, marked; shown again: stamped.
  Driver.Send("hide 1");
  ASSERT_TRUE(PumpUntil([&] { return L->Vanished == 1; }));
  EXPECT_EQ(L->VisibleSince, 0);
  EXPECT_EQ(Leaf(Main), L);
  Driver.Send("show 1");
  ASSERT_TRUE(PumpUntil([&] { return L->Vanished == 0; }));
  EXPECT_GT(L->VisibleSince, 0);

  // Destroyed: the leaves go, then their application and group.
  Driver.Send("destroy 2");
  Driver.Send("destroy 1");
  EXPECT_TRUE(PumpUntil([&] { return Leaf(Main) == nullptr && Leaf(Dialog) == nullptr; }));
  EXPECT_EQ(Groups(), GroupsBefore);
  EXPECT_EQ(Leaves(), Baseline);
  EXPECT_EQ(MapEntries(), Baseline);
}

TEST_F(WindowBoxWinTest, TheOtherBitnessIsTracked) {
  CWindowDriver Driver(VORLANE_OTHER_WINDOW_DRIVER, "other");
  ASSERT_NE(Driver.Control, nullptr);
  HWND Window = Driver.Send("open 1 300 200 250 150");
  ASSERT_NE(Window, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Leaf(Window) != nullptr; }));
#if !defined(_WIN64)
  // Its modules cannot be listed from here: grouped by its class.
  EXPECT_EQ(Leaf(Window)->GroupKey, "VorlaneDriven");
#else
  EXPECT_FALSE(Leaf(Window)->GroupKey.empty());
#endif
  Driver.Send("destroy 1");
  EXPECT_TRUE(PumpUntil([&] { return Leaf(Window) == nullptr; }));
}

TEST_F(WindowBoxWinTest, ProgramShellWorkerHiddenEmptyAndOffDesktopWindowsGetNoLeaf) {
  CStandInDesktop Desktop("--workerw");
  ASSERT_TRUE(Desktop.WaitReady());
  ExplorerWindows.Find();
  CWindowDriver Driver(VORLANE_WINDOW_DRIVER, "skip");
  ASSERT_NE(Driver.Control, nullptr);
  HWND Hidden = Driver.Send("openhidden 1 100 100 200 150");
  HWND Empty = Driver.Send("openpopup 2 100 100 0 0");
  const auto Screen = WinboxEnvironment.DesktopArea();
  HWND Off = Driver.Send("openpopup 3 " + std::to_string(Screen[0] + Screen[2] + 500) + " 100 200 150");
  HWND Tracked = Driver.Send("open 4 100 100 200 150");
  ASSERT_TRUE(Hidden && Empty && Off && Tracked);
  ASSERT_TRUE(PumpUntil([&] { return Leaf(Tracked) != nullptr; }));
  // One more scan, so that every window above was listed at least once.
  WindowBox->RescanPending = 1;
  Provider.ScanIfPending();
  EXPECT_EQ(Leaf(Hidden), nullptr);
  EXPECT_EQ(Leaf(Empty), nullptr);
  EXPECT_EQ(Leaf(Off), nullptr);
  EXPECT_EQ(Leaf(MainWindow), nullptr);
  HWND WorkerW = FindWindowA("WorkerW", nullptr);
  ASSERT_NE(WorkerW, nullptr);
  EXPECT_TRUE(IsWindowVisible(WorkerW));
  EXPECT_EQ(Leaf(WorkerW), nullptr);
  ASSERT_NE(ExplorerWindows.ShellWindow, nullptr);
  EXPECT_EQ(Leaf(ExplorerWindows.ShellWindow), nullptr);
  if (ExplorerWindows.TaskbarWindow != nullptr) {
    EXPECT_EQ(Leaf(ExplorerWindows.TaskbarWindow), nullptr);
  }
  Driver.Send("destroyall");
  EXPECT_TRUE(PumpUntil([&] { return Leaf(Tracked) == nullptr; }));
}

TEST_F(WindowBoxWinTest, AHundredWindowsOpenedAndClosedLeaveNothingBehind) {
  CWindowDriver Driver(VORLANE_WINDOW_DRIVER, "hundred");
  ASSERT_NE(Driver.Control, nullptr);
  const int ThreadsBefore = ThreadsOfThisProcess();
  for (int I = 0; I < 100; ++I) {
    // Ten applications of ten windows: one main window and nine it owns.
    const int Owner = I / 10 * 10;
    const std::string Command = "open " + std::to_string(I) + " " + std::to_string(40 + I * 7) + " " +
                                std::to_string(30 + I * 5) + " 220 140" +
                                (I % 10 == 0 ? "" : " " + std::to_string(Owner));
    ASSERT_NE(Driver.Send(Command), nullptr) << Command;
  }
  ASSERT_TRUE(PumpUntil([&] { return Leaves() == Baseline + 100; }, 20000)) << Leaves();
  EXPECT_EQ(MapEntries(), Baseline + 100);
  EXPECT_EQ(Driver.Send("destroyall"), reinterpret_cast<HWND>(100));
  EXPECT_TRUE(PumpUntil([&] { return Leaves() == Baseline; }, 20000)) << Leaves();
  EXPECT_EQ(MapEntries(), Baseline);
  // The capture threads end on their own; the scans free their leaves.
  EXPECT_TRUE(PumpUntil(
      [&] {
        WindowBox->RescanPending = 1;
        return ThreadsOfThisProcess() == ThreadsBefore && WindowBox->EndingLeaves.empty();
      },
      20000))
      << ThreadsOfThisProcess() << " threads, " << WindowBox->EndingLeaves.size() << " leaves ending";
  EXPECT_EQ(CaptureThreadCount.load(), 0);
}

int Reports = 0;

// A failure inside a callback is reported and goes no further.
TEST_F(WindowBoxWinTest, CallbacksReportFailuresAndLetNoExceptionOut) {
  SetThreadFailureReporter([] { ++Reports; });
  WinboxEnvironment.MarkRegionDirty = [] { throw std::runtime_error("region"); };
  for (WINEVENTPROC Callback : {OnWinMinimize, OnWinMoveSize, OnWinCreateDestroy, OnWinShowHide, OnWinForeground})
    Callback(nullptr, EVENT_OBJECT_SHOW, MainWindow, OBJID_WINDOW, CHILDID_SELF, 0, 0);
  OnWinLocationChange(nullptr, EVENT_OBJECT_LOCATIONCHANGE, MainWindow, OBJID_WINDOW, CHILDID_SELF, 0, 0);
  EXPECT_EQ(Reports, 6);
  // Events about a window's parts (a caret, a scroll bar) ask for no rescan.
  WinboxEnvironment.MarkRegionDirty = [] {};
  WindowBox->RescanPending = 0;
  OnWinShowHide(nullptr, EVENT_OBJECT_SHOW, MainWindow, OBJID_CARET, CHILDID_SELF, 0, 0);
  OnWinForeground(nullptr, EVENT_SYSTEM_FOREGROUND, MainWindow, OBJID_WINDOW, CHILDID_SELF, 0, 0);
  EXPECT_EQ(WindowBox->RescanPending, 0);
  OnWinCreateDestroy(nullptr, EVENT_OBJECT_DESTROY, MainWindow, OBJID_WINDOW, CHILDID_SELF, 0, 0);
  EXPECT_EQ(WindowBox->RescanPending, 1);
  SetThreadFailureReporter(nullptr);
}

}  // namespace
