// Window leaves over real windows of the driver program under Wine: the
// picture a leaf's capture thread takes reaches its GL texture through the
// window box's upload, a covered window shows its icon, the start-up capture
// puts back what it changed on other programs' windows, a click on a picture
// brings its window back, and leaves whose windows close take their capture
// threads and named events with them.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Settings.h"
#include "app/win/ProgramGlobals.h"
#include "app/UQueueFIFO.h"
#include "render/win/RendererFixture.h"
#include "render/win/Textures.h"
#include "shared/HelperProtocol.h"
#include "windows/WindowCapture.h"
#include "scene/DBGLMatrix.h"
#include "scene/OGLFold.h"
#include "scene/OGLFoldTemp.h"
#include "windows/LeafWindowTemp.h"
#include "windows/win/SWinboxWin.h"
#include "windows/win/WindowIcon.h"
#include "windows/win/WindowRestore.h"
#include "windows/win/WindowDriverClient.h"
#include "ProcessThreads.h"

namespace {

int ThreadsOfThisProcess() { return ThreadsOfProcess(GetCurrentProcessId()); }

bool EventExists(HWND Window, bool Release) {
  TEventName Name;
  if (Release) {
    ReleaseEventName(reinterpret_cast<uintptr_t>(Window), Name);
  } else {
    MinimizeEventName(reinterpret_cast<uintptr_t>(Window), Name);
  }
  HANDLE Event = OpenEventA(SYNCHRONIZE, FALSE, Name);
  if (Event == nullptr) return false;
  CloseHandle(Event);
  return true;
}

class LeafWindowWinTest : public RendererFixture {
 protected:
  bool WithGL() const override { return true; }
  void SetUp() override {
    RendererFixture::SetUp();
    // The scene's window fills the screen: out of the driver windows' way.
    SetWindowPos(MainWindow, nullptr, 0, 0, 16, 16, SWP_NOZORDER | SWP_NOACTIVATE);
    InitialCapturePhase = 0;
    WinboxEnvironment = DefaultWinboxEnvironment();
    Provider.CreateClassNodes();
    ASSERT_NE(Provider.CreateWindowBox(), nullptr);
  }
  void TearDown() override {
    Provider.Stop();
    Provider.Free();
    EXPECT_EQ(WindowBox, nullptr);
    RendererFixture::TearDown();
  }

  // Pumps, rescans and uploads the queued window pictures as the paint step
  // does, until Done or the time is up.
  template <class F>
  bool PumpUntil(F Done, DWORD Milliseconds = 15000) {
    const ULONGLONG Deadline = GetTickCount64() + Milliseconds;
    for (;;) {
      MSG Message;
      while (PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&Message);
        DispatchMessageA(&Message);
      }
      Provider.ScanIfPending();
      while (!QueueIsEmpty(*R->WindowUploadQueue)) {
        COuterLink* Link = QueuePop(*R->WindowUploadQueue);
        if (CLightB* Leaf = Link->Target.load()) Provider.UploadWindowPicture(Leaf);
        HandleRelease(Link);
      }
      if (Done()) return true;
      if (GetTickCount64() > Deadline) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }

  static CLeafWindow1* Leaf(HWND Window) { return FindWindowLeaf(*WindowBox, Window); }
  static bool HasPicture(HWND Window) {
    const CLeafWindow1* L = Leaf(Window);
    return L != nullptr && L->Picture != nullptr && L->Picture->Valid != 0 && L->Picture->GLName != NoGLName;
  }
  // The uploaded picture has the size of the icon the window's icon lookup
  // finds, not the window's shape. (Under Wine another program's class icon
  // cannot be read, so that is the shell's icon of the driver program.)
  static bool ShowsItsIcon(HWND Window) {
    if (!HasPicture(Window)) return false;
    const CWindowIcon Icon = GetWindowIconHandle(Window);
    ICONINFO Info{};
    if (!Icon || !GetIconInfo(Icon.Get(), &Info)) return false;
    BITMAP Mask{};
    GetObjectA(Info.hbmMask, sizeof Mask, &Mask);
    DeleteObject(Info.hbmMask);
    if (Info.hbmColor != nullptr) DeleteObject(Info.hbmColor);
    const int32_t Side = Mask.bmWidth;
    const TTexture& P = *Leaf(Window)->Picture;
    return Side > 0 && P.Width == Side && P.Height == Side;
  }
  static std::string Describe(HWND Window) {
    if (!HasPicture(Window)) return "no picture";
    const TTexture& P = *Leaf(Window)->Picture;
    return std::to_string(P.Width) + "x" + std::to_string(P.Height);
  }

  CWindowBoxProvider Provider;
};

TEST_F(LeafWindowWinTest, AVisibleWindowsPictureReachesItsLeaf) {
  CWindowDriver Driver(VORLANE_WINDOW_DRIVER, "picture");
  ASSERT_NE(Driver.Control, nullptr);
  HWND Window = Driver.Send("open 1 300 200 256 160");
  ASSERT_NE(Window, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Leaf(Window) != nullptr; }));
  CLeafWindow1* L = Leaf(Window);
  ASSERT_NE(L->Capture, nullptr);
  EXPECT_TRUE(EventExists(Window, false));
  EXPECT_TRUE(EventExists(Window, true));
  // The window's own pixels, uploaded: the window's shape (halved or not),
  // not its icon's.
  EXPECT_TRUE(PumpUntil([&] {
    const TTexture* P = L->Picture;
    return P != nullptr && P->Valid != 0 && P->GLName != NoGLName && P->Width >= 128 &&
           P->Width * 160 == P->Height * 256;
  })) << (L->Picture != nullptr ? L->Picture->Width : -1) << "x" << (L->Picture != nullptr ? L->Picture->Height : -1);
  Driver.Send("destroyall");
  EXPECT_TRUE(PumpUntil([&] { return Leaf(Window) == nullptr; }));
}

TEST_F(LeafWindowWinTest, AfterTheStartUpPhaseACoveredWindowShowsItsIcon) {
  CWindowDriver Driver(VORLANE_WINDOW_DRIVER, "icon");
  ASSERT_NE(Driver.Control, nullptr);
  HWND Covered = Driver.Send("open 1 300 200 300 200");
  HWND Free = Driver.Send("open 2 700 600 300 200");
  ASSERT_NE(Driver.Send("opentopmost 3 250 150 400 300"), nullptr);
  ASSERT_NE(Covered, nullptr);
  ASSERT_NE(Free, nullptr);
  // The window in the open gets its icon first and its own pixels a second
  // later; by then the covered one has had the same passes.
  ASSERT_TRUE(PumpUntil([&] { return HasPicture(Free) && Leaf(Free)->Picture->Width * 200 == Leaf(Free)->Picture->Height * 300; },
                        30000));
  EXPECT_TRUE(PumpUntil([&] { return ShowsItsIcon(Covered); }, 5000)) << Describe(Covered);
  PumpUntil([] { return false; }, 1500);
  EXPECT_TRUE(ShowsItsIcon(Covered)) << "a later pass replaced the icon: " << Describe(Covered);
  Driver.Send("destroyall");
  EXPECT_TRUE(PumpUntil([&] { return Leaf(Covered) == nullptr; }));
}

TEST_F(LeafWindowWinTest, AStartUpCapturePutsBackWhatItChangedOnTheWindows) {
  InitialCapturePhase = 1;
  CWindowDriver Driver(VORLANE_WINDOW_DRIVER, "startup");
  ASSERT_NE(Driver.Control, nullptr);
  HWND Plain = Driver.Send("open 1 300 200 300 200");
  HWND Layered = Driver.Send("openlayered 2 320 220 300 200 180");
  ASSERT_NE(Driver.Send("opentopmost 3 250 150 450 350"), nullptr);
  HWND Owner = Driver.Send("open 4 800 100 300 200");
  HWND Owned = Driver.Send("open 5 850 150 200 120 4");
  for (HWND W : {Plain, Layered, Owner, Owned}) ASSERT_NE(W, nullptr);
  const LONG PlainStyle = GetWindowLongA(Plain, GWL_EXSTYLE);
  const LONG LayeredStyle = GetWindowLongA(Layered, GWL_EXSTYLE);
  // The owned window is hidden by its program after its leaf is made and
  // before the leaf's first pass (a second after the window appeared).
  ASSERT_TRUE(PumpUntil([&] { return Leaf(Owned) != nullptr && Leaf(Owned)->Capture != nullptr; }));
  ASSERT_NE(Driver.Send("hide 5"), nullptr);

  bool PlainMadeLayered = false, OwnedShown = false;
  ASSERT_TRUE(PumpUntil(
      [&] {
        PlainMadeLayered |= (GetWindowLongA(Plain, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
        OwnedShown |= IsWindowVisible(Owned) != FALSE;
        return HasPicture(Plain) && HasPicture(Layered) && OwnedShown && !IsWindowVisible(Owned);
      },
      30000))
      << PlainMadeLayered << OwnedShown;
  EXPECT_TRUE(PlainMadeLayered) << "the covered window was never made layered";
  PumpUntil([] { return false; }, 1000);
  EXPECT_EQ(GetWindowLongA(Plain, GWL_EXSTYLE), PlainStyle);
  EXPECT_EQ(GetWindowLongA(Layered, GWL_EXSTYLE), LayeredStyle);
  BYTE Alpha = 0;
  DWORD Flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(Layered, nullptr, &Alpha, &Flags));
  EXPECT_EQ(Alpha, 180);
  EXPECT_EQ(Flags, static_cast<DWORD>(LWA_ALPHA));
  // Hidden as its program left it.
  EXPECT_FALSE(IsWindowVisible(Owned));
  Driver.Send("destroyall");
  EXPECT_TRUE(PumpUntil([&] { return Leaf(Plain) == nullptr && Leaf(Owned) == nullptr; }));
  InitialCapturePhase = 0;
}

TEST_F(LeafWindowWinTest, AFullScreenWindowIsLeftAloneAndItsDelayedCaptureWaitsFiveSeconds) {
  InitialCapturePhase = 1;
  ScreenModes = {{800, 600}, {1280, 1024}};
  CWindowDriver Driver(VORLANE_WINDOW_DRIVER, "fullscreen");
  ASSERT_NE(Driver.Control, nullptr);
  HWND Game = Driver.Send("opentopmost 1 0 0 1280 1024");
  ASSERT_NE(Game, nullptr);
  bool MadeLayered = false;
  EXPECT_TRUE(PumpUntil(
      [&] {
        MadeLayered |= (GetWindowLongA(Game, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
        return ShowsItsIcon(Game);
      },
      20000))
      << Describe(Game);
  EXPECT_EQ(Leaf(Game)->CaptureFlags.FullScreen, 1);
  EXPECT_FALSE(MadeLayered);

  // A delayed capture of it (a restore from minimized) waits 5 s, not the
  // half second of other windows, before its pass releases the hook.
  TEventName Name;
  ReleaseEventName(reinterpret_cast<uintptr_t>(Game), Name);
  HANDLE Release = OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, Name);
  ASSERT_NE(Release, nullptr);
  ASSERT_EQ(WaitForSingleObject(Release, 10000), WAIT_OBJECT_0) << "the thread is never idle";
  ResetEvent(Release);
  Leaf(Game)->Capture->SignalDelayedCapture();
  EXPECT_EQ(WaitForSingleObject(Release, 2500), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(Release, 5000), WAIT_OBJECT_0);
  CloseHandle(Release);
  Driver.Send("destroyall");
  EXPECT_TRUE(PumpUntil([&] { return Leaf(Game) == nullptr; }));
  ScreenModes.clear();
  InitialCapturePhase = 0;
}

TEST_F(LeafWindowWinTest, AClickOnAPictureRestoresAndActivatesItsWindow) {
  CWindowDriver Driver(VORLANE_WINDOW_DRIVER, "click");
  ASSERT_NE(Driver.Control, nullptr);
  HWND Window = Driver.Send("open 1 300 200 300 200");
  ASSERT_NE(Window, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return HasPicture(Window); }));
  ASSERT_NE(Driver.Send("min 1"), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(Window) && IsMinimizedShow(Leaf(Window)->Placement.ShowCmd); }));
  SetForegroundWindow(MainWindow);

  // The ghosts' fold and restorer as the start-up makes them.
  TDepthFrame Depth;
  Depth.Viewport = Depth.ViewRect = {0, 0, 1280, 1024};
  ASSERT_TRUE(FrameProjection(1280, 1024, Depth.Projection));
  ASSERT_TRUE(BuildDepthTable(Depth, CMathProjector()));
  CLeafWindowTemp::Create();
  CBasicB Effects(nullptr, "EffectDataRoot");
  EffectDataRoot = &Effects;
  CFoldTempB TempNode("FoldTempB");
  CFoldTempB1* Temp = NewFoldTemp(&TempNode, "FoldTemp");
  AttachFoldContent(Temp, &Effects, &Effects, 5);
  CWindowRestoreWorker Restorer;
  SetWindowRestorer(&Restorer);

  CLeafWindow1* L = Leaf(Window);
  // The window fold is shown and at rest.
  ActiveFold = Win;
  Win->Busy = 0;
  PointerOver(L, Win);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 100));
  EXPECT_NE(Effects.ChildHead, nullptr) << "no ghost";
  EXPECT_EQ(L->BodyAlpha, 0);
  const int64_t Click = R->FrameTime.load();
  for (int64_t T = Click; T <= Click + 600000 && Effects.ChildHead != nullptr; T += 25000) {
    R->PrevFrameTime = R->FrameTime.load();
    R->FrameTime = T;
    DrawingFold = Temp;
    Temp->DrawFold({}, 0, 0);
    DrawingFold = nullptr;
  }
  EXPECT_EQ(Effects.ChildHead, nullptr) << "the ghost did not end";
  EXPECT_EQ(L->BodyAlpha, 1.0);
  EXPECT_TRUE(PumpUntil([&] { return !IsIconic(Window) && Driver.Send("foreground") == Window; }, 5000))
      << "iconic " << IsIconic(Window);

  EXPECT_TRUE(Restorer.Stop());
  SetWindowRestorer(nullptr);
  Effects.FreeChildren();
  Free(Temp);
  EffectDataRoot = nullptr;
  Free(LeafWindowTempNode);
  Driver.Send("destroyall");
  EXPECT_TRUE(PumpUntil([&] { return Leaf(Window) == nullptr; }));
}

TEST_F(LeafWindowWinTest, FiftyWindowsOpenedCapturedAndClosedLeaveNoThreadOrEvent) {
  CWindowDriver Driver(VORLANE_WINDOW_DRIVER, "fifty");
  ASSERT_NE(Driver.Control, nullptr);
  const int ThreadsBefore = ThreadsOfThisProcess();
  std::vector<HWND> Windows;
  for (int I = 0; I < 50; ++I) {
    const std::string Command =
        "open " + std::to_string(I) + " " + std::to_string(20 + I * 11) + " " + std::to_string(20 + I * 9) + " 200 120";
    Windows.push_back(Driver.Send(Command));
    ASSERT_NE(Windows.back(), nullptr) << Command;
  }
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND W : Windows)
      if (Leaf(W) == nullptr) return false;
    return true;
  }));
  EXPECT_EQ(CaptureThreadCount.load(), 50);
  EXPECT_GE(ThreadsOfThisProcess(), ThreadsBefore + 50);
  // Each gets a first picture (its own, or its icon when covered).
  EXPECT_TRUE(PumpUntil(
      [&] {
        for (HWND W : Windows)
          if (Leaf(W)->Picture == nullptr || Leaf(W)->Picture->Valid == 0) return false;
        return true;
      },
      60000));
  Driver.Send("destroyall");
  EXPECT_TRUE(PumpUntil(
      [&] {
        WindowBox->RescanPending = 1;
        return ThreadsOfThisProcess() == ThreadsBefore && WindowBox->EndingLeaves.empty();
      },
      20000))
      << ThreadsOfThisProcess() << " threads, " << WindowBox->EndingLeaves.size() << " leaves ending";
  EXPECT_EQ(CaptureThreadCount.load(), 0);
  for (HWND W : Windows) {
    EXPECT_EQ(Leaf(W), nullptr);
    EXPECT_FALSE(EventExists(W, false));
    EXPECT_FALSE(EventExists(W, true));
  }
}

}  // namespace
