// The window box's per-frame work: the process of the box over 100 windows
// of 10 applications in 10 programs, flat and curved, and the share of the
// applications' bounds, taken once per application per frame (as built) or
// once per child. The window system answers from a table indexed by handle,
// so the figures are the box's own cost without the system calls.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "render/FrameState.h"
#include "scene/DBGLMatrix.h"
#include "scene/DBJoint.h"
#include "scene/DBTiming.h"
#include "scene/OGLFold.h"
#include "windows/LeafGroupWin.h"
#include "windows/SWinbox.h"

namespace {

// Signalling does nothing here, so Set and Reset cost no more than the virtual call.
class CNoEvent final : public CLeafEvent {
 public:
  void Set() override {}
  void Reset() override {}
};

// What the table answers for one window; a null Owner marks a window that belongs to no other.
struct TBenchWindow {
  TWindowPlacement Placement;
  TWindowHandle Owner = nullptr;
  std::string Module;
};

// Window I has the handle (I + 1) * 16.
class CTableQuery final : public CWindowQuery {
 public:
  std::vector<TBenchWindow> Windows;
  // Undoes the handle rule: 16 gives 1 and so Windows[0], 1600 gives 100 and so Windows[99]. A
  // null handle gives 0 and finds nothing. The result points into the vector, so it must not be
  // kept across a push_back.
  const TBenchWindow* Find(TWindowHandle Wnd) const {
    const auto I = reinterpret_cast<uintptr_t>(Wnd) / 16;
    return I >= 1 && I <= Windows.size() ? &Windows[I - 1] : nullptr;
  }
  uint32_t Style(TWindowHandle) override { return 0x10CF0000u; }
  uint32_t ExStyle(TWindowHandle) override { return 0; }
  std::string ClassName(TWindowHandle) override { return "AppWindow"; }
  std::string Title(TWindowHandle) override { return "Window"; }
  TWindowHandle Owner(TWindowHandle Wnd) override { return Find(Wnd) ? Find(Wnd)->Owner : nullptr; }
  // An owned window is still its own root; ownership is told only through Owner.
  TWindowHandle RootAncestor(TWindowHandle Wnd) override { return Wnd; }
  bool Placement(TWindowHandle Wnd, TWindowPlacement& P) override {
    if (!Find(Wnd)) return false;
    P = Find(Wnd)->Placement;
    return true;
  }
  // Same rectangle as the placement's normal position, so the two answers cannot disagree.
  bool WindowRect(TWindowHandle Wnd, TWindowRect& R) override {
    if (!Find(Wnd)) return false;
    R = Find(Wnd)->Placement.NormalPosition;
    return true;
  }
  bool ModulePath(TWindowHandle Wnd, std::string& Path) override {
    if (!Find(Wnd)) return false;
    Path = Find(Wnd)->Module;
    return true;
  }
  bool IsVisible(TWindowHandle Wnd) override { return Find(Wnd) != nullptr; }
  bool IsIconic(TWindowHandle) override { return false; }
  bool Exists(TWindowHandle Wnd) override { return Find(Wnd) != nullptr; }
  // Lists handles in table order, which puts an owner ahead of the windows it owns.
  void TopLevelWindows(std::vector<TWindowHandle>& Out) override {
    Out.clear();
    for (size_t I = 0; I < Windows.size(); ++I) Out.push_back(reinterpret_cast<TWindowHandle>((I + 1) * 16));
  }
  bool IsProgramOrShellWindow(TWindowHandle) override { return false; }
  std::array<int32_t, 4> DesktopArea() override { return {0, 0, 1920, 1080}; }
  std::array<int32_t, 2> WorkAreaSize() override { return {1920, 1050}; }
  std::array<int32_t, 2> FrameMetrics() override { return {4, 4}; }
  bool RightButtonDown() override { return false; }
  std::unique_ptr<CLeafEvent> NewEvent(const char*) override { return std::make_unique<CNoEvent>(); }
};

// Fills the globals WindowQuery and the three leaf nodes for its lifetime and clears them at the
// end, so two scenes must not exist at the same time.
class CBoxScene {
 public:
  explicit CBoxScene(bool Curved) {
    InitTiming();
    BuildJointTable();
    FrameProjection(1920, 1080, Frame.Projection);
    Frame.Viewport = Frame.ViewRect = {0, 0, 1920, 1080};
    for (int I = 0; I < 100; ++I) {
      TBenchWindow W;
      const int App = I / 10;
      // The first window of each ten is the owner of the other nine. Window 23 has App 2, so its
      // owner is handle 21 * 16 = 336, which is window 20.
      W.Owner = I % 10 == 0 ? nullptr : reinterpret_cast<TWindowHandle>(static_cast<uintptr_t>(App * 10 + 1) * 16);
      W.Module = "C:\\Program" + std::to_string(App) + "\\app.exe";
      // Windows of one application step down and right, and each application starts 100 further
      // right: window 23 gets X = 120 + 200 = 320, Y = 90 and the rectangle {320, 90, 960, 570}.
      const int X = 40 * (I % 10) + 100 * App, Y = 30 * (I % 10);
      W.Placement.ShowCmd = SwShowNormal;
      W.Placement.NormalPosition = {X, Y, X + 640, Y + 480};
      Query.Windows.push_back(W);
    }
    // Set once the table is full and before the scan below, which has to find all 100 windows.
    WindowQuery = &Query;
    LeafWindowNode = new CLeafWindow("LeafWindow");
    LeafGroupWinNode = new CLeafGroupWin;
    LeafAppWinNode = new CLeafAppWin;
    Box = new CSWinboxB1(nullptr, "SWinbox1");
    ScanWindows(*Box);
    if (Curved) SetWinboxCurved(*Box);
    Matrix = CameraMatrix;
    MatrixTranslate(Matrix, 0, 0, 60);
  }
  // The box goes first, then the nodes in the reverse order of their making. Query is a member and
  // outlives this body, so it still answers while the blocks are freed.
  ~CBoxScene() {
    Free(Box);
    Free(LeafAppWinNode);
    Free(LeafGroupWinNode);
    Free(LeafWindowNode);
    LeafWindowNode = nullptr;
    LeafGroupWinNode = nullptr;
    LeafAppWinNode = nullptr;
    // Query dies with the scene; the global would otherwise keep pointing at it.
    WindowQuery = nullptr;
  }
  // The previous time and number are saved before the current ones move on, so the process sees a
  // step of exactly one frame and 25000 time units.
  void RunFrame() {
    Frame.PrevFrameTime = Frame.FrameTime;
    Frame.FrameTime = Frame.FrameTime + 25000;
    Frame.PrevFrameNumber = Frame.FrameNumber;
    ++Frame.FrameNumber;
    Box->ProcessBlock(Box, Unbounded, {}, 6, {}, 2.0, Matrix);
  }
  // Collects the grandchildren of the box. The cast is unchecked: it relies on the tree having
  // groups on the first level and applications on the second.
  std::vector<CLeafAppWin1*> Apps() const {
    std::vector<CLeafAppWin1*> Out;
    for (CLightB* G = Box->ChildHead; G != nullptr; G = G->NextSibling)
      for (CLightB* A = G->ChildHead; A != nullptr; A = A->NextSibling) Out.push_back(static_cast<CLeafAppWin1*>(A));
    return Out;
  }

  CFrameState Frame;
  CTableQuery Query;
  CSWinboxB1* Box = nullptr;
  TMatrix Matrix{};
};

void BM_WindowBoxFrame(benchmark::State& State) {
  CBoxScene Scene(State.range(0) != 0);
  // These untimed frames move the frame time on by 40 * 25000 = 1,000,000, so start-up work stays
  // out of the figures.
  for (int I = 0; I < 40; ++I) Scene.RunFrame();
  for (auto _ : State) Scene.RunFrame();
  State.counters["apps"] = static_cast<double>(Scene.Apps().size());
  // kIsRate divides the count by the measured time when the result is reported.
  State.counters["frames/s"] = benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowBoxFrame)->ArgName("curved")->Arg(0)->Arg(1);

// One frame's bounds: each application once (1) or once per window (10).
void BM_AppBoundsPerFrame(benchmark::State& State) {
  CBoxScene Scene(false);
  // Gathered once outside the loop, so the walk over the tree is not timed. The pointers belong to
  // the box and hold as long as Scene does.
  const auto Apps = Scene.Apps();
  const int64_t Times = State.range(0);
  for (auto _ : State) {
    // With an argument of 10 the calls for one application follow each other directly, so 10
    // applications make 100 calls per pass.
    for (CLeafAppWin1* App : Apps)
      for (int64_t T = 0; T < Times; ++T) UpdateAppBounds(*App);
    benchmark::DoNotOptimize(Apps.front()->Bounds);
  }
}
BENCHMARK(BM_AppBoundsPerFrame)->ArgName("per_app")->Arg(1)->Arg(10);

}  // namespace
