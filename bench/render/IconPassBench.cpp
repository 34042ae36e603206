// The ordered icon pass of one frame: queueing a desktop of icons during the
// scene walk and drawing them with their bases afterwards, through a kit that
// only counts, so the figure is this program's own per-frame CPU cost.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/Settings.h"
#include "render/CountingDrawKit.h"
#include "render/DrawKit.h"
#include "render/FrameState.h"
#include "render/RAOrderIcon.h"
#include "render/Texture.h"
#include "scene/BasicB.h"

namespace {

using CCountingKit = CCountingDrawKit;

void BM_IconPass(benchmark::State& State) {
  CFrameState Frame;
  CCountingKit Kit;
  DrawKit = &Kit;
  int DesktopFold = 0;
  FoldDesktop = reinterpret_cast<CFoldB1*>(&DesktopFold);
  ActiveFold = State.range(1) != 0 ? FoldDesktop : nullptr;
  const auto Count = static_cast<size_t>(State.range(0));
  TTexture Picture;
  Picture.GLName = 1;
  Picture.Width = Picture.Height = 64;
  Picture.TexWidth = Picture.TexHeight = 64;
  std::vector<std::unique_ptr<CBasicB>> Icons;
  for (size_t I = 0; I < Count; ++I) {
    Icons.push_back(std::make_unique<CBasicB>(nullptr, "icon"));
    Icons.back()->Picture = &Picture;
  }
  TMatrix M = IdentityMatrix;
  for (auto _ : State) {
    for (size_t I = 0; I < Count; ++I) {
      M[12] = static_cast<double>(I);
      AddOrderedIcon(Icons[I].get(), M, I % 7 == 0 ? 0.5 : 0);
    }
    FlushOrderedIcons();
  }
  benchmark::DoNotOptimize(Kit.Calls);
  State.SetItemsProcessed(State.iterations() * State.range(0));
  DrawKit = nullptr;
  ActiveFold = FoldDesktop = nullptr;
  OrderedIcons = {};
}
BENCHMARK(BM_IconPass)->ArgNames({"icons", "bases"})->Args({300, 1})->Args({300, 0})->Args({1000, 1});

}  // namespace
