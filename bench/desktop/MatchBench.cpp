#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "desktop/DesktopGate.h"

namespace {

std::u16string NameOf(int i) {
  const std::string Text = "Desktop item " + std::to_string(i);
  return std::u16string(Text.begin(), Text.end());
}

// A full desktop of Range(0) items on a 25 x 25 grid. Linked: every item is in
// Explorer's view, in reverse order; unlinked: the view is empty, so every
// item searches the grid for the free cell nearest the origin.
void MatchFullDesktop(benchmark::State& State, bool Linked) {
  const int N = static_cast<int>(State.range(0));
  std::vector<TListItem> View;
  if (Linked) {
    for (int i = N - 1; i >= 0; --i) {
      TListItem& Item = View.emplace_back();
      Item.Name = NameOf(i);
      Item.IconLeft = (i / 25) * 100 + 34;
      Item.IconTop = (i % 25) * 100 + 8;
    }
  }
  TIconGrid Grid;
  for (auto _ : State) {
    State.PauseTiming();
    std::vector<TShellObj> Objs(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i) {
      Objs[i].DisplayName = NameOf(i);
      Objs[i].ParsingName = Objs[i].DisplayName + u".txt";
      Objs[i].Path = u"C:\\Users\\me\\Desktop\\" + Objs[i].ParsingName;
    }
    std::vector<TListItem> Items = View;
    State.ResumeTiming();
    MatchDesktopItems(Objs, Items, u"C:\\Users\\Public\\Desktop", TGridGeometry{25, 25, 100, 100}, Grid);
    benchmark::DoNotOptimize(Objs.data());
  }
}

void BM_MatchLinkedDesktop(benchmark::State& State) { MatchFullDesktop(State, true); }
void BM_MatchUnlinkedDesktop(benchmark::State& State) { MatchFullDesktop(State, false); }
BENCHMARK(BM_MatchLinkedDesktop)->Arg(100)->Arg(625)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchUnlinkedDesktop)->Arg(100)->Arg(625)->Unit(benchmark::kMicrosecond);

}  // namespace
