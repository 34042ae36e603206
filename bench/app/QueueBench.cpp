/*
 * Times pushing, popping and purging queue entries that point at stack blocks, and a round trip of
 * the settings through bytes. Each popped link goes to HandleRelease, so the push and pop loops
 * start every iteration with an empty queue.
 */
#include <benchmark/benchmark.h>

#include "app/Settings.h"
#include "app/UQueueFIFO.h"

namespace {

class CBenchBlock : public CLightB {
 public:
  using CLightB::CLightB;
};

// One entry through the queue: lock, GetLink, store, publish; pop, release.
void BM_QueuePushPop(benchmark::State& State) {
  CBenchBlock Block(nullptr, "Block");
  CQueueFIFO Queue;
  for (auto _ : State) {
    QueuePushWindow(Queue, &Block);
    COuterLink* Link = QueuePop(Queue);
    // Read before HandleRelease gives the link up.
    benchmark::DoNotOptimize(Link->Target.load());
    HandleRelease(Link);
  }
}
BENCHMARK(BM_QueuePushPop);

// A paint's worth of icons: Range(0) pushes, then the queue is drained.
void BM_QueuePushPopBatch(benchmark::State& State) {
  CBenchBlock Block(nullptr, "Block");
  CQueueFIFO Queue;
  const auto Count = static_cast<int>(State.range(0));
  for (auto _ : State) {
    for (int I = 0; I < Count; ++I) QueuePushIcon(Queue, &Block);
    while (!QueueIsEmpty(Queue)) {
      COuterLink* Link = QueuePop(Queue);
      HandleRelease(Link);
    }
  }
  // Counts entries, not batches: 50 iterations of Arg(20) report 1000 items, each one push, pop
  // and release.
  State.SetItemsProcessed(State.iterations() * Count);
}
BENCHMARK(BM_QueuePushPopBatch)->Arg(20)->Arg(1000);

void BM_QueuePurge(benchmark::State& State) {
  CBenchBlock Block(nullptr, "Block");
  CBenchBlock Other(nullptr, "Other");
  CQueueFIFO Queue;
  // Filled once, outside the timed loop, and only with Other: a purge that took these entries
  // would leave later iterations an empty queue.
  for (int I = 0; I < State.range(0); ++I) QueuePushWindow(Queue, &Other);
  for (auto _ : State) {
    benchmark::DoNotOptimize(QueuePurge(Queue, &Block));
  }
}
BENCHMARK(BM_QueuePurge)->Arg(20)->Arg(4000);

void BM_SettingsSaveLoad(benchmark::State& State) {
  for (auto _ : State) {
    LoadSettingsFromBytes(SaveSettingsToBytes());
  }
}
BENCHMARK(BM_SettingsSaveLoad);

}  // namespace
