// One frame of text: a desktop of word-wrapped captions queued and flushed,
// one edited caption, the overlay lines, and the text master laying out and
// drawing 300 block labels; through a kit that only counts, so the figures
// are this program's own CPU cost per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "render/CountingDrawKit.h"
#include "render/DrawKit.h"
#include "render/FrameState.h"
#include "render/GlyphMetrics.h"
#include "render/RAText.h"
#include "scene/DBTiming.h"
#include "scene/TextMasterB.h"

namespace {

using CCountingKit = CCountingDrawKit;

void FillGlyphs() {
  for (int Font = 0; Font < FontCount; ++Font)
    for (TGlyphMetric& G : GlyphMetrics[static_cast<size_t>(Font)]) {
      G.Advance = Font == 1 ? 7 : 0.07;
      G.Height = Font == 1 ? 14 : 0.14;
      G.U1 = G.V1 = 0.0625;
    }
}

// Captions of desktop icons: 13 characters a line, two lines, as the desktop
// sets them.
void BM_CaptionFrame(benchmark::State& State) {
  CFrameState Frame;
  Frame.ViewRect = {0, 0, 1280, 1024};
  CCountingKit Kit;
  DrawKit = &Kit;
  FillGlyphs();
  const auto Count = static_cast<size_t>(State.range(0));
  std::vector<std::unique_ptr<CBasicB>> Icons;
  std::vector<std::string> Names;
  for (size_t I = 0; I < Count; ++I) {
    Icons.push_back(std::make_unique<CBasicB>(nullptr, "icon"));
    Icons.back()->LineChars = 13;
    Icons.back()->MaxLines = 2;
    Names.push_back("Shortcut to program " + std::to_string(I) + ".lnk");
  }
  Icons[0]->Caret = 5;
  for (auto _ : State) {
    for (size_t I = 0; I < Count; ++I)
      QueueLabelAt(Icons[I].get(), static_cast<int32_t>(I % 1280), static_cast<int32_t>(I % 1024), &Names[I], 0.3);
    QueueEditLabelAt(Icons[0].get(), 10, 10, &Names[0], 0.5);
    QueueScreenText(0, -20, 1024, 0.5, 1, 1, 1, 0, "LOADING! Please wait...");
    QueueScreenText(0, -40, 1024, 0.5, 1, 1, 1, 0.5, "Search:prog");
    FlushLabelQueue();
    FlushEditLabelQueue();
    FlushTextQueue();
    ResetStringPool();
  }
  benchmark::DoNotOptimize(Kit.Calls);
  State.counters["captions"] = static_cast<double>(Count);
  DrawKit = nullptr;
}
BENCHMARK(BM_CaptionFrame)->Arg(100)->Arg(625);

// The text master on labelled blocks visited every frame.
void BM_LabelFrame(benchmark::State& State) {
  CFrameState Frame;
  InitTiming();
  CCountingKit Kit;
  DrawKit = &Kit;
  FillGlyphs();
  CBasicB* const SavedPainter = DefaultLabelPainter;
  CSTextMasterB* Node = CreateTextMaster();
  const auto Count = static_cast<size_t>(State.range(0));
  std::vector<std::unique_ptr<CBasicB>> Blocks;
  for (size_t I = 0; I < Count; ++I) Blocks.push_back(std::make_unique<CBasicB>(nullptr, "Block " + std::to_string(I)));
  for (auto _ : State) {
    Frame.PrevFrameNumber = Frame.FrameNumber;
    ++Frame.FrameNumber;
    Frame.FrameTime = Frame.FrameTime + 25000;
    for (auto& B : Blocks) TextMasterB1->ProcessBlock(B.get(), Unbounded, TVec3{}, 1, TColor3f{}, 0, IdentityMatrix);
  }
  benchmark::DoNotOptimize(Kit.Calls);
  Blocks.clear();
  Free(TextMasterB1);
  Free(Node);
  DefaultLabelPainter = SavedPainter;
  DrawKit = nullptr;
}
BENCHMARK(BM_LabelFrame)->Arg(300);

}  // namespace
