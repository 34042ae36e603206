// The paint step on a real GL main window: docking, power modes, failure
// handling; the visibility probes and the window region walk.
#include <mutex>
#include <set>
#include <thread>

#include "render/win/RendererFixture.h"
#include "app/Settings.h"
#include "desktop/win/ExplorerWindows.h"

namespace {

// Probe points 0..16 at (i, 0); the "window" is hit at the points in Hits.
std::set<int> Hits;
// An arbitrary non-null handle: FakeWindowAt just hands it back, so no real window is needed.
HWND ProbeTarget = reinterpret_cast<HWND>(0x1234);
HWND FakeWindowAt(POINT P) { return Hits.count(P.x) ? ProbeTarget : nullptr; }

// A hit among points 4 to 8 gives 2, one at an outer corner alone gives 1. {2, 5} has a hit from
// both groups and must give 2, and hits at 9 and 16 alone count as unseen.
TEST(Visibility, InsetCornersAndCentreBeforeOuterCorners) {
  std::array<POINT, 17> Points{};
  for (int i = 0; i < 17; ++i) Points[i] = {i, 0};
  struct TCase {
    std::set<int> Hits;
    int32_t Visibility;
  } Cases[] = {
      {{}, 0}, {{4}, 2}, {{6}, 2}, {{8}, 2}, {{0}, 1}, {{1}, 1}, {{3}, 1}, {{2, 5}, 2}, {{9, 16}, 0},
  };
  for (const TCase& C : Cases) {
    Hits = C.Hits;
    EXPECT_EQ(ProbeVisibility(Points, ProbeTarget, FakeWindowAt), C.Visibility);
  }
}

// Registering a class name a second time fails and leaves the first registration in place, so
// several windows can share a class. The windows are made without activation, and a later one is
// expected above an earlier one, so tests create them from the bottom up.
HWND TopWindow(const char* Class, DWORD ExStyle, RECT R) {
  WNDCLASSA Wc{};
  Wc.lpfnWndProc = DefWindowProcA;
  Wc.hInstance = GetModuleHandleA(nullptr);
  Wc.lpszClassName = Class;
  RegisterClassA(&Wc);
  HWND W = CreateWindowExA(ExStyle | WS_EX_NOACTIVATE, Class, "", WS_POPUP | WS_VISIBLE, R.left, R.top,
                           R.right - R.left, R.bottom - R.top, nullptr, nullptr, Wc.hInstance, nullptr);
  // A layered window is not shown until its attributes are set; alpha 255 makes it opaque.
  if (ExStyle & WS_EX_LAYERED) SetLayeredWindowAttributes(W, 0, 255, LWA_ALPHA);
  return W;
}

std::set<HWND> Tracked;

// From the top the order is Plain, Above, Worker, Below. The walk collects the first two and ends
// at Worker, which is itself left out.
TEST(WindowRegion, WalkStopsAtTheFirstWorkerWAndCutsTrackedLayeredWindows) {
  HWND Below = TopWindow("VorlaneTestLayered", WS_EX_LAYERED, {300, 300, 350, 350});
  HWND Worker = TopWindow("WorkerW", 0, {0, 0, 10, 10});
  HWND Above = TopWindow("VorlaneTestLayered", WS_EX_LAYERED, {100, 100, 150, 150});
  HWND Plain = TopWindow("VorlaneTestPlain", 0, {200, 200, 250, 250});
  const std::vector<HWND> Snapshot = TopWindowsAboveDesktop();
  auto Has = [&](HWND W) { return std::find(Snapshot.begin(), Snapshot.end(), W) != Snapshot.end(); };
  EXPECT_TRUE(Has(Above));
  EXPECT_TRUE(Has(Plain));
  EXPECT_FALSE(Has(Worker));
  EXPECT_FALSE(Has(Below));

  Tracked = {Above, Below, Plain};
  TFakeProviders Fakes;
  Fakes.WindowBox.Tracked = [](HWND W) { return Tracked.count(W) != 0; };
  // With the origin at (50, 50), Above's {100, 100, 150, 150} becomes {50, 50, 100, 100}, so (75,
  // 75) falls in the hole.
  HRGN Region = BuildCutRegion(Snapshot, POINT{50, 50}, 400, 400);
  ASSERT_NE(Region, nullptr);
  EXPECT_FALSE(PtInRegion(Region, 75, 75));   // Above, less the origin
  EXPECT_TRUE(PtInRegion(Region, 175, 175));  // Plain is not layered
  EXPECT_TRUE(PtInRegion(Region, 10, 10));
  DeleteObject(Region);

  // Everything the walk did not reach stays uncut.
  Region = BuildCutRegion({Below}, POINT{0, 0}, 400, 400);
  // Below is in the list handed over here, tracked and layered, so it is cut; with the origin at
  // zero the hole keeps its place at 300 to 350.
  EXPECT_FALSE(PtInRegion(Region, 325, 325));
  DeleteObject(Region);
  for (HWND W : {Below, Worker, Above, Plain}) DestroyWindow(W);
}

TEST(WindowRegion, ARefusedRegionIsDeleted) {
  HRGN Region = CreateRectRgn(0, 0, 10, 10);
  // Windows takes ownership of a region only when setting it succeeds. With a null window it stays
  // with the caller, which has to delete it.
  EXPECT_FALSE(ApplyWindowRegion(nullptr, Region));
  EXPECT_EQ(GetObjectType(Region), 0u);  // no longer a GDI object
}

// A desktop of this process: "Progman" with a "SHELLDLL_DefView" child.
class PaintTest : public RendererFixture {
 protected:
  bool WithGL() const override { return true; }

  void SetUp() override {
    // Covers the screen, as the desktop does: the docked window is clipped
    // to it.
    const RECT Screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    Progman = TopWindow("Progman", 0, Screen);
    WNDCLASSA Wc{};
    Wc.lpfnWndProc = DefWindowProcA;
    Wc.hInstance = GetModuleHandleA(nullptr);
    Wc.lpszClassName = "SHELLDLL_DefView";
    RegisterClassA(&Wc);
    View = CreateWindowExA(0, "SHELLDLL_DefView", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, Screen.right, Screen.bottom,
                           Progman, nullptr, Wc.hInstance, nullptr);
    // Comes after the fake desktop is built: the first test expects ExplorerWindows.DefViewWindow
    // to be this View.
    RendererFixture::SetUp();
    R->AddChild(Desk);
    // At 0 the first PaintStep docks at once; at 1 it would hold back, and the tests would need a
    // second step.
    InitialCapturePhase = 0;
  }
  void TearDown() override {
    // The base goes first, while Progman still stands: a docked main window is a child of View,
    // and destroying Progman would destroy it too.
    RendererFixture::TearDown();
    DestroyWindow(Progman);
    InitialCapturePhase = 1;
  }

  HWND Progman = nullptr, View = nullptr;
};

TEST_F(PaintTest, DocksIntoTheDesktopViewAndDraws) {
  ASSERT_EQ(ExplorerWindows.DefViewWindow, View);
  ASSERT_NE(R->Surface.GLContext, nullptr);
  const int32_t Frames = R->FrameNumber;
  PaintStep();
  EXPECT_EQ(Pacing.StartupPhase, 0);
  EXPECT_EQ(GetAncestor(MainWindow, GA_PARENT), View);
  EXPECT_EQ(GetWindowLongA(MainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_EQ(R->FrameNumber, Frames + 1);
  EXPECT_EQ(R->InPaint, 0);
}

TEST_F(PaintTest, StartUpWaitsForTheCapturePhase) {
  InitialCapturePhase = 1;
  PaintStep();
  EXPECT_EQ(Pacing.StartupPhase, 1);
  EXPECT_NE(Pacing.FirstPaintTime, 0);
  EXPECT_EQ(GetAncestor(MainWindow, GA_PARENT), GetDesktopWindow());
  // InitialCapturePhase is left at 1 by the test, so it is the elapsed time that ends the wait.
  Pacing.FirstPaintTime -= 6000000;  // as if the first paint were 6 s ago
  PaintStep();
  EXPECT_EQ(Pacing.StartupPhase, 0);
  EXPECT_EQ(GetAncestor(MainWindow, GA_PARENT), View);
}

TEST_F(PaintTest, CoveredWindowSleepsAndWakesWhenUncovered) {
  PaintStep();  // docks
  ASSERT_EQ(Pacing.StartupPhase, 0);
  PaintStep();
  EXPECT_EQ(Pacing.TickerMultiplier, 1);
  EXPECT_EQ(Pacing.TargetFps, 40);
  RECT Work = R->Space.WindowRect;
  // Reaches 5 pixels past each side, so that no probe at the window's edge can miss it.
  HWND Cover = TopWindow("VorlaneTestPlain", WS_EX_TOPMOST,
                         {Work.left - 5, Work.top - 5, Work.right + 5, Work.bottom + 5});
  const int32_t Frames = R->FrameNumber;
  PaintStep();
  EXPECT_EQ(R->FrameNumber, Frames + 1);  // the first covered paint still draws
  PaintStep();
  PaintStep();
  EXPECT_EQ(R->FrameNumber, Frames + 1);
  EXPECT_EQ(Pacing.TickerMultiplier, 20);
  DestroyWindow(Cover);
  // One step is enough to wake up: it restores the multiplier and draws in the same call, hence
  // Frames + 2.
  PaintStep();
  EXPECT_EQ(Pacing.TickerMultiplier, 1);
  EXPECT_EQ(R->FrameNumber, Frames + 2);
}

TEST_F(PaintTest, OneCornerPixelSeenIsLazy) {
  PaintStep();
  RECT W = R->Space.WindowRect;
  // Covers all but the bottom-left corner pixel's probe.
  HWND Top = TopWindow("VorlaneTestPlain", WS_EX_TOPMOST, {W.left, W.top, W.right, W.bottom - 3});
  // Top leaves the lowest 3 rows free and this one the leftmost 3 columns. Together they leave a 3
  // x 3 square, room for the outer corner's probe alone.
  HWND Right = TopWindow("VorlaneTestPlain", WS_EX_TOPMOST, {W.left + 3, W.top, W.right, W.bottom});
  PaintStep();
  EXPECT_EQ(Pacing.TickerMultiplier, 2);
  EXPECT_EQ(Pacing.TargetFps, 10);
  DestroyWindow(Top);
  DestroyWindow(Right);
}

class CThrowingFold : public CFoldB1 {
 public:
  using CFoldB1::CFoldB1;
  bool DrawFold(const std::array<int32_t, 4>&, int32_t, int32_t) override { throw std::runtime_error("fold"); }
};

TEST_F(PaintTest, AFailedFrameIsSwallowedAndLeavesNoLockHeld) {
  auto* Bad = new CThrowingFold(FoldNode, "Bad");
  R->AddChild(Bad);
  EXPECT_NO_THROW(PaintStep());
  EXPECT_EQ(R->InPaint, 0);
  EXPECT_EQ(DrawingFold, nullptr);
  bool Locked = false;
  // Tried from a second thread, because a lock still held by this one would not show reliably
  // here: a recursive mutex lets its owner in again, and a plain one makes such a try undefined.
  std::thread([&] {
    Locked = SceneLock.try_lock();
    if (Locked) SceneLock.unlock();
  }).join();
  EXPECT_TRUE(Locked);
  // With Bad gone, the scan is what throws in the next step.
  Free(Bad);

  Fakes->WindowBox.Scan = [] { throw std::runtime_error("scan"); };
  EXPECT_NO_THROW(PaintStep());
  EXPECT_EQ(R->InPaint, 0);
}

TEST_F(PaintTest, QueuedPicturesGoUpOneWindowAndAllIcons) {
  // Static, so that the lambdas can use it without a capture; it outlives the test and is
  // therefore cleared first.
  static std::vector<std::string> Uploads;
  Uploads.clear();
  Fakes->WindowBox.UploadWindow = [](CLightB* Leaf) { Uploads.push_back("W" + Leaf->Name); };
  Fakes->Desktop.UploadIcon = [](CLightB* Icon) { Uploads.push_back("I" + Icon->Name); };
  CInputBlock* W1 = NewBlock("1");
  CInputBlock* W2 = NewBlock("2");
  auto* Gone = new CInputBlock("x");
  CInputBlock* I1 = NewBlock("a");
  CInputBlock* I2 = NewBlock("b");
  QueuePushWindow(*R->WindowUploadQueue, W1);
  QueuePushWindow(*R->WindowUploadQueue, W2);
  QueuePushIcon(*R->IconUploadQueue, I1);
  QueuePushIcon(*R->IconUploadQueue, Gone);
  QueuePushIcon(*R->IconUploadQueue, I2);
  // Freed while still queued: its entry must be passed over without ending the run, which the
  // upload of I2 behind it proves.
  Free(Gone);
  PaintStep();
  EXPECT_EQ(Uploads, (std::vector<std::string>{"W1", "Ia", "Ib"}));
  PaintStep();
  EXPECT_EQ(Uploads.back(), "W2");
}

}  // namespace
