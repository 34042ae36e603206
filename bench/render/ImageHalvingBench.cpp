// Halving a full-HD window picture against a memcpy of the same picture bytes.
// Compare the two in one run: the halving should stay within twice the copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "render/ImageHalving.h"

namespace {

constexpr int32_t PictureWidth = 1920;
constexpr int32_t PictureHeight = 1080;
constexpr int32_t StorageSide = 2048;

// The picture in the top rows of its storage, as a capture leaves it.
struct TCapture {
  uint8_t Kind;
  std::vector<uint8_t> Storage;
  TTexture T;

  explicit TCapture(uint8_t K)
      : Kind(K), Storage(StorageRowPitch(K, StorageSide) * StorageSide) {
    std::mt19937 Random(42);
    for (uint8_t& B : Storage) B = uint8_t(Random());
    T.Kind = Kind;
    T.Pixels = Storage.data();
  }
  // The halved rows land below the picture's rows, which stay as they were,
  // so every run halves the same picture.
  void Reset() {
    T.SrcWidth = PictureWidth;
    T.SrcHeight = PictureHeight;
    T.PotWidth = StorageSide;
    T.PotHeight = StorageSide;
  }
  // The bytes of the picture's own pixels, without the storage beside it.
  size_t PictureBytes() const {
    return size_t(PictureWidth) * (Kind == 2 ? 4 : 3) * PictureHeight;
  }
};

// Each iteration copies the picture's bytes and then halves the picture; the
// iteration time is the halving's, and the counters give both figures and
// their ratio from the same run.
void HalveAgainstCopy(benchmark::State& State, uint8_t Kind) {
  using TClock = std::chrono::steady_clock;
  TCapture Capture(Kind);
  const size_t Bytes = Capture.PictureBytes();
  const uint8_t* Picture = Capture.Storage.data() + Capture.Storage.size() - Bytes;
  std::vector<uint8_t> Copy(Bytes, 1);
  double CopySeconds = 0;
  double HalveSeconds = 0;
  for (auto _ : State) {
    const TClock::time_point Start = TClock::now();
    std::memcpy(Copy.data(), Picture, Bytes);
    benchmark::DoNotOptimize(Copy.data());
    benchmark::ClobberMemory();
    const TClock::time_point Copied = TClock::now();
    Capture.Reset();
    HalveImage(Capture.T);
    benchmark::DoNotOptimize(Capture.T.BlackCount);
    benchmark::ClobberMemory();
    const TClock::time_point Halved = TClock::now();
    CopySeconds += std::chrono::duration<double>(Copied - Start).count();
    const double Halve = std::chrono::duration<double>(Halved - Copied).count();
    HalveSeconds += Halve;
    State.SetIterationTime(Halve);
  }
  const double Runs = double(State.iterations());
  State.counters["copy_us"] = CopySeconds / Runs * 1e6;
  State.counters["halve_us"] = HalveSeconds / Runs * 1e6;
  State.counters["ratio_to_copy"] = CopySeconds > 0 ? HalveSeconds / CopySeconds : 0;
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Bytes));
}

BENCHMARK_CAPTURE(HalveAgainstCopy, Bgra1920x1080, uint8_t(2))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HalveAgainstCopy, Bgr1920x1080, uint8_t(1))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
