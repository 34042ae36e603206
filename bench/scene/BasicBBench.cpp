// The per-frame block process over a desktop-sized tree: 1,011 blocks on
// three levels below the root, 300 of them pickable, 20 pick probes spread
// over a 1920 x 1080 view, no draw kit installed.
// The replaced operators below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "render/FrameState.h"
#include "render/Texture.h"
#include "scene/BasicB.h"
#include "scene/DBGLMatrix.h"
#include "scene/DBJoint.h"
#include "scene/DBTiming.h"
#include "scene/ESubB.h"
#include "scene/ShelfB.h"

namespace {

std::atomic<bool> Counting{false};
std::atomic<long> Allocations{0};

}  // namespace

void* operator new(std::size_t Size) {
  if (Counting.load(std::memory_order_relaxed)) Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* P = std::malloc(Size != 0 ? Size : 1)) return P;
  throw std::bad_alloc();
}
void operator delete(void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }

namespace {

// The fields of a fold that blocks read, behind the fold accessors.
struct TBenchFold {
  CBasicB* Content = nullptr;
  CBasicB* Focus = nullptr;
};

class CScene {
 public:
  CScene() {
    InitTiming();
    BuildJointTable();
    FoldAccess.ContentOf = [](CFoldB1* F) { return reinterpret_cast<TBenchFold*>(F)->Content; };
    FoldAccess.FocusOf = [](CFoldB1* F) { return reinterpret_cast<TBenchFold*>(F)->Focus; };
    FrameProjection(1920, 1080, Frame.Projection);
    Frame.Viewport = {0, 0, 1920, 1080};
    Frame.ViewRect = {0, 0, 1920, 1080};
    // A pointer path across the band of icons near the top of the view.
    for (int I = 0; I < 20; ++I) {
      Frame.PickProbes[static_cast<size_t>(I)].PointX = 100 + I * 75;
      Frame.PickProbes[static_cast<size_t>(I)].PointY = 880 + (I % 4) * 30;
    }
    Icon.Width = Icon.Height = 64;
    Icon.Valid = 1;

    // Mid blocks side by side, shelves of icons stacked in each.
    Root = NewESub(nullptr, "Root");
    Root->Align = {0, 2, 1};
    for (int M = 0; M < 10; ++M) {
      CESubB1* Mid = NewESub(nullptr, "Mid");
      Root->AddChild(Mid);
      for (int S = 0; S < 10; ++S) {
        CShelfB1* Shelf = NewShelf(nullptr, "Shelf");
        Shelf->Align = {0, 2, 1};
        Shelf->HoverStage.Steps = 1;
        Shelf->HoverStage.Variant = 1;
        Shelf->HoverSet = 3;
        Mid->AddChild(Shelf);
        for (int L = 0; L < 9; ++L) {
          CESubB1* Leaf = NewESub(nullptr, "Icon");
          Leaf->Picture = &Icon;
          Leaf->NoLabel = 1;
          Leaf->Pickable = Blocks % 3 == 0 ? 1 : 0;
          Shelf->AddChild(Leaf);
          Focused = Leaf;
          ++Blocks;
        }
        ++Blocks;
      }
      ++Blocks;
    }
    ++Blocks;
    Fold.Content = Root;
    Fold.Focus = Focused;
    DrawingFold = ActiveFold = reinterpret_cast<CFoldB1*>(&Fold);
    // The content stands 60 units deep, its top-left corner near the view's.
    Matrix = CameraMatrix;
    MatrixTranslate(Matrix, 30, 16, 60);
  }
  ~CScene() {
    Free(Root);
    DrawingFold = ActiveFold = nullptr;
    FoldAccess = {};
  }

  // One frame as the renderer runs it for one fold. With ReleaseProbes the
  // probes' hit links are released first, as the hover trail does: a block
  // whose link nobody else holds then gets a new link object when it takes a
  // probe again. Without it the probes keep their links (and stale hits), so
  // the process alone is measured.
  void RunFrame(bool ReleaseProbes = false) {
    Frame.PrevFrameTime = Frame.FrameTime;
    Frame.FrameTime = Frame.FrameTime + 25000;
    Frame.PrevFrameNumber = Frame.FrameNumber;
    ++Frame.FrameNumber;
    for (TPickProbe& P : Frame.PickProbes) {
      P.Depth = std::numeric_limits<double>::infinity();
      P.Fold = nullptr;
      if (ReleaseProbes) HandleRelease(P.HitLink);
    }
    for (CLightB* B = Focused; B != nullptr; B = B->Parent) static_cast<CBasicB*>(B)->FocusFrame = Frame.FrameNumber;
    Root->ProcessBlock(Root, Unbounded, {}, 6, {}, 2.0, Matrix);
  }

  int OnScreen() const {
    int N = 0;
    Count(Root, N);
    return N;
  }
  int Hits() const {
    int N = 0;
    for (const TPickProbe& P : Frame.PickProbes) N += P.HitLink->Target.load() != nullptr;
    return N;
  }

  CFrameState Frame;
  TTexture Icon;
  TBenchFold Fold;
  CESubB1* Root = nullptr;
  CBasicB* Focused = nullptr;
  TMatrix Matrix{};
  int Blocks = 0;

 private:
  static void Count(const CBasicB* B, int& N) {
    N += B->OnScreen;
    for (const CLightB* C = B->ChildHead; C != nullptr; C = C->NextSibling) Count(static_cast<const CBasicB*>(C), N);
  }
};

void BM_ProcessBlockTree(benchmark::State& State) {
  const bool ReleaseProbes = State.range(0) != 0;
  CScene Scene;
  for (int I = 0; I < 40; ++I) Scene.RunFrame(ReleaseProbes);  // past every transition
  Allocations = 0;
  Counting = true;
  for (auto _ : State) Scene.RunFrame(ReleaseProbes);
  Counting = false;
  const double Frames = static_cast<double>(State.iterations());
  State.counters["blocks"] = Scene.Blocks;
  State.counters["on_screen"] = Scene.OnScreen();
  State.counters["probe_hits"] = Scene.Hits();
  State.counters["allocs_per_frame"] = static_cast<double>(Allocations.load()) / Frames;
}
BENCHMARK(BM_ProcessBlockTree)->ArgName("release_probes")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
