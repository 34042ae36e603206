// Halving a window picture against a memcpy of the same picture bytes, on
// both paths. Compare the two in one run: the ratio_to_copy counter is the
// halving's time over the copy's. Halving reads each byte once and writes a
// quarter of them, so where memory sets the speed (the Cold runs, and
// pictures larger than the caches) it should not exceed 1; with the picture
// in the caches the copy runs at cache speed and the halving's arithmetic
// shows.
#include <benchmark/benchmark.h>

#include "HalvingTiming.h"

namespace {

using namespace halving_timing;

// Each iteration copies the picture's bytes and then halves the picture; the
// iteration time is the halving's, and the counters give both figures and
// their ratio from the same run.
void HalveAgainstCopy(benchmark::State& State, uint8_t Kind, int32_t Width, int32_t Height,
                      EHalvingPath Path, bool Cold = false) {
  if (!HalvingPathAvailable(Path)) {
    State.SkipWithError("path not available on this processor");
    return;
  }
  TCapture Capture(Kind, Width, Height);
  volatile uint32_t Sink = 0;
  double CopySeconds = 0;
  double HalveSeconds = 0;
  for (auto _ : State) {
    const TPairSeconds S = CopyThenHalve(Capture, Path, Sink, Cold);
    CopySeconds += S.Copy;
    HalveSeconds += S.Halve;
    State.SetIterationTime(S.Halve);
  }
  const double Runs = double(State.iterations());
  State.counters["copy_us"] = CopySeconds / Runs * 1e6;
  State.counters["halve_us"] = HalveSeconds / Runs * 1e6;
  State.counters["ratio_to_copy"] = CopySeconds > 0 ? HalveSeconds / CopySeconds : 0;
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Capture.PictureBytes()));
}

const EHalvingPath Fastest = FastestHalvingPath();
constexpr EHalvingPath Avx2 = EHalvingPath::Avx2;
constexpr EHalvingPath Ssse3 = EHalvingPath::Ssse3;
constexpr EHalvingPath Sse2 = EHalvingPath::Sse2;
constexpr EHalvingPath Portable = EHalvingPath::Portable;

#define HALVING_BENCH(Name, Kind, W, H, ...)                                  \
  BENCHMARK_CAPTURE(HalveAgainstCopy, Name, uint8_t(Kind), W, H, __VA_ARGS__) \
      ->UseManualTime()                                                       \
      ->Unit(benchmark::kMicrosecond)

// The path HalveImage takes.
HALVING_BENCH(Bgra1920x1080, 2, 1920, 1080, Fastest);
HALVING_BENCH(Bgr1920x1080, 1, 1920, 1080, Fastest);
HALVING_BENCH(Bgra1280x1024, 2, 1280, 1024, Fastest);
HALVING_BENCH(Bgr1280x1024, 1, 1280, 1024, Fastest);
// The same, each read from memory.
HALVING_BENCH(ColdBgra1920x1080, 2, 1920, 1080, Fastest, true);
HALVING_BENCH(ColdBgr1920x1080, 1, 1920, 1080, Fastest, true);
HALVING_BENCH(ColdBgra1280x1024, 2, 1280, 1024, Fastest, true);
HALVING_BENCH(ColdBgr1280x1024, 1, 1280, 1024, Fastest, true);
// Small windows: the copy and the halving then run from the caches, and the
// ratio has no goal.
HALVING_BENCH(Bgra300x200, 2, 300, 200, Fastest);
HALVING_BENCH(Bgr300x200, 1, 300, 200, Fastest);
HALVING_BENCH(Bgra64x64, 2, 64, 64, Fastest);
HALVING_BENCH(Bgr64x64, 1, 64, 64, Fastest);
// The rows of processors with AVX2 and without AVX-512.
HALVING_BENCH(Avx2Bgra1920x1080, 2, 1920, 1080, Avx2);
HALVING_BENCH(Avx2Bgr1920x1080, 1, 1920, 1080, Avx2);
HALVING_BENCH(Avx2Bgra1280x1024, 2, 1280, 1024, Avx2);
HALVING_BENCH(Avx2Bgr1280x1024, 1, 1280, 1024, Avx2);
HALVING_BENCH(ColdAvx2Bgra1920x1080, 2, 1920, 1080, Avx2, true);
HALVING_BENCH(ColdAvx2Bgr1920x1080, 1, 1920, 1080, Avx2, true);
HALVING_BENCH(ColdAvx2Bgra1280x1024, 2, 1280, 1024, Avx2, true);
HALVING_BENCH(ColdAvx2Bgr1280x1024, 1, 1280, 1024, Avx2, true);
// The rows of processors without AVX2 (32-bit pixels take the SSE2 rows on
// SSSE3 too).
HALVING_BENCH(Sse2Bgra1920x1080, 2, 1920, 1080, Sse2);
HALVING_BENCH(Sse2Bgra1280x1024, 2, 1280, 1024, Sse2);
HALVING_BENCH(ColdSse2Bgra1920x1080, 2, 1920, 1080, Sse2, true);
HALVING_BENCH(ColdSse2Bgra1280x1024, 2, 1280, 1024, Sse2, true);
HALVING_BENCH(Ssse3Bgr1920x1080, 1, 1920, 1080, Ssse3);
HALVING_BENCH(Ssse3Bgr1280x1024, 1, 1280, 1024, Ssse3);
HALVING_BENCH(ColdSsse3Bgr1920x1080, 1, 1920, 1080, Ssse3, true);
HALVING_BENCH(ColdSsse3Bgr1280x1024, 1, 1280, 1024, Ssse3, true);
HALVING_BENCH(Sse2Bgr1920x1080, 1, 1920, 1080, Sse2);
HALVING_BENCH(Sse2Bgr1280x1024, 1, 1280, 1024, Sse2);
HALVING_BENCH(ColdSse2Bgr1920x1080, 1, 1920, 1080, Sse2, true);
HALVING_BENCH(ColdSse2Bgr1280x1024, 1, 1280, 1024, Sse2, true);
// The portable path, which processors without SSE2 run.
HALVING_BENCH(PortableBgra1920x1080, 2, 1920, 1080, Portable);
HALVING_BENCH(PortableBgr1920x1080, 1, 1920, 1080, Portable);

}  // namespace
