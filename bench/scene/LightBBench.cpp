/*
 * Times the counted link handles of a block in three cases: assign and release while another
 * handle holds the link, the same with no other holder, and copying between handles. Each pass
 * drops the reference it took.
 */
#include <benchmark/benchmark.h>

#include "scene/LightB.h"

namespace {

void BM_HandleAssignRelease(benchmark::State& State) {
  CLightB Block(nullptr, "B");
  COuterLink* Held = Block.GetLink();  // keeps the link alive: count traffic only
  COuterLink* H = NullLink;
  for (auto _ : State) {
    HandleAssign(H, &Block);
    HandleRelease(H);
    benchmark::DoNotOptimize(H);
  }
  HandleRelease(Held);
}
BENCHMARK(BM_HandleAssignRelease);

// The link is made and destroyed each time (no other holder).
void BM_HandleAssignReleaseFresh(benchmark::State& State) {
  CLightB Block(nullptr, "B");
  COuterLink* H = NullLink;
  for (auto _ : State) {
    HandleAssign(H, &Block);
    HandleRelease(H);
    benchmark::DoNotOptimize(H);
  }
}
BENCHMARK(BM_HandleAssignReleaseFresh);

void BM_HandleCopy(benchmark::State& State) {
  CLightB Block(nullptr, "B");
  COuterLink* A = NullLink;
  COuterLink* B = NullLink;
  HandleAssign(A, &Block);
  for (auto _ : State) {
    HandleCopy(B, A);
    // Copying the null link drops the reference B just took; A's own reference stays until after
    // the loop.
    HandleCopy(B, NullLink);
  }
  HandleRelease(A);
}
BENCHMARK(BM_HandleCopy);

}  // namespace
