// Halving against memcpy in the Windows builds, where Google Benchmark is not
// built: a plain timing loop run once under Wine with the tests. Each round
// copies a picture's bytes and then halves the picture, both with the picture
// in the caches and, for the screen sizes, both from memory; the medians of
// the rounds, their ratio and the median of the rounds' own ratios are
// printed, figures to read, never a pass mark.
//
//   bench_image_halving_timing [rounds [bgr|bgra [path]]]
//
// Rounds default to 200 per size and format; a format, and a path (portable,
// sse2, ssse3, avx2, avx512) after it, time only those: a path can then be
// timed in a process that runs no other, as the program runs only one.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "HalvingTiming.h"

namespace {

using namespace halving_timing;

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0.0 : V[V.size() / 2];
}

// 32-bit pixels run the same rows on SSSE3 as on SSE2.
bool Distinct(uint8_t Kind, EHalvingPath Path) {
  return HalvingPathAvailable(Path) && !(Kind == 2 && Path == EHalvingPath::Ssse3);
}

void Time(uint8_t Kind, int32_t Width, int32_t Height, EHalvingPath Path, int Rounds, bool Cold) {
  TCapture Capture(Kind, Width, Height);
  volatile uint32_t Sink = 0;
  for (int I = 0; I < 5; ++I) CopyThenHalve(Capture, Path, Sink);  // pages and caches
  std::vector<double> Copy, Halve, Paired;
  for (int I = 0; I < Rounds; ++I) {
    const TPairSeconds S = CopyThenHalve(Capture, Path, Sink, Cold);
    Copy.push_back(S.Copy * 1e6);
    Halve.push_back(S.Halve * 1e6);
    if (S.Copy > 0) Paired.push_back(S.Halve / S.Copy);
  }
  const double CopyUs = Median(Copy), HalveUs = Median(Halve);
  // ratio: of the two medians; paired: the median of each round's own ratio,
  // whose copy and halving ran back to back, so that a slow spell of the
  // machine weighs on both.
  std::printf("%-4s %4dx%-4d %-8s %-6s halve_us %7.1f  memcpy_us %7.1f  ratio %.2f  paired %.2f"
              "  (min %.1f / %.1f)\n",
              Kind == 2 ? "bgra" : "bgr", Width, Height, HalvingPathName(Path),
              Cold ? "cold" : "cached", HalveUs, CopyUs, CopyUs > 0 ? HalveUs / CopyUs : 0.0,
              Median(Paired), *std::min_element(Halve.begin(), Halve.end()),
              *std::min_element(Copy.begin(), Copy.end()));
}

}  // namespace

int main(int argc, char** argv) {
  const int Rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const char* OnlyFormat = argc > 2 ? argv[2] : nullptr;
  const char* OnlyPath = argc > 3 ? argv[3] : nullptr;
  auto Wanted = [&](uint8_t Kind, EHalvingPath Path) {
    return Distinct(Kind, Path) &&
           (OnlyFormat == nullptr || std::strcmp(OnlyFormat, Kind == 2 ? "bgra" : "bgr") == 0) &&
           (OnlyPath == nullptr || std::strcmp(OnlyPath, HalvingPathName(Path)) == 0);
  };
  auto Has = [](EHalvingPath Path) { return HalvingPathAvailable(Path) ? "available" : "not available"; };
  std::printf("bench_image_halving_timing: %d rounds, sse2 %s, ssse3 %s, avx2 %s, avx512 %s\n",
              Rounds, Has(EHalvingPath::Sse2), Has(EHalvingPath::Ssse3), Has(EHalvingPath::Avx2),
              Has(EHalvingPath::Avx512));
  struct TSize {
    int32_t Width, Height;
  };
  const EHalvingPath Paths[] = {EHalvingPath::Avx512, EHalvingPath::Avx2, EHalvingPath::Ssse3,
                                EHalvingPath::Sse2, EHalvingPath::Portable};
  for (const TSize S : {TSize{1920, 1080}, TSize{1280, 1024}, TSize{300, 200}})
    for (uint8_t Kind : {uint8_t(2), uint8_t(1)})
      for (EHalvingPath Path : Paths)
        if (Wanted(Kind, Path)) Time(Kind, S.Width, S.Height, Path, Rounds, false);
  // Screen-sized pictures again, each read from memory, on the SIMD paths.
  for (const TSize S : {TSize{1920, 1080}, TSize{1280, 1024}})
    for (uint8_t Kind : {uint8_t(2), uint8_t(1)})
      for (EHalvingPath Path : {EHalvingPath::Avx512, EHalvingPath::Avx2, EHalvingPath::Ssse3,
                                EHalvingPath::Sse2})
        if (Wanted(Kind, Path)) Time(Kind, S.Width, S.Height, Path, std::max(1, Rounds / 5), true);
  return 0;
}
