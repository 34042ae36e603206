#include <benchmark/benchmark.h>

#include <vector>

#include "scene/Inertia.h"

namespace {

// What one block animates per frame: position, size, one number and a joint.
struct TBlockMotion {
  CI3D Position{400000};
  CI3D Size{400000};
  CIDouble Alpha{400000};
  CIJoint Joint{400000};
};

// 1,000 blocks' worth of transition updates per frame, all mid-transition.
void BM_TransitionFrame(benchmark::State& State) {
  const std::size_t Count = static_cast<std::size_t>(State.range(0));
  std::vector<TBlockMotion> Blocks(Count);
  int64_t Time = 10'000'000;
  TVec3 Out{};
  TJoint JOut{};
  TJoint Turned{};
  Turned.Angle = 90;
  Turned.Axis = {0, 1, 0};
  for (std::size_t I = 0; I < Count; ++I) {
    const double D = static_cast<double>(I);
    Blocks[I].Position.SetTargetAt({D, 2 * D, 3}, Time, Out);
    Blocks[I].Size.SetTargetAt({64, 64, 1}, Time, Out);
    Blocks[I].Alpha.SetTargetAt(1.0, Time);
    Blocks[I].Joint.SetTargetAt(Turned, Time, JOut);
  }
  for (auto _ : State) {
    // Stay inside the transitions so every update interpolates.
    Time = Time + 1 > 10'390'000 ? 10'000'001 : Time + 1;
    for (TBlockMotion& B : Blocks) {
      B.Position.UpdateAt(Time);
      B.Size.UpdateAt(Time);
      B.Alpha.UpdateAt(Time);
      B.Joint.UpdateAt(Time);
    }
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(Count));
}
BENCHMARK(BM_TransitionFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
