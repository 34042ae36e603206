// What the halving benchmark (native) and the halving timing program (Windows
// builds) share: a captured picture in its storage, and one timed copy of its
// bytes followed by one timed halving of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "render/ImageHalving.h"

namespace halving_timing {

inline int32_t StorageSideFor(int32_t N) {
  int32_t P = 1;
  while (P < N) P *= 2;
  return P;
}

// The picture in the top rows of its storage, as a capture leaves it, and a
// buffer for the copy of its bytes.
struct TCapture {
  static constexpr size_t Page = 4096;
  uint8_t Kind;
  int32_t Width, Height, PotWidth, PotHeight;
  std::vector<uint8_t> Buffer;
  // In Buffer at a page boundary, as the capture's DIB section is: wide loads
  // then find the rows on their cache lines, as they do in the program.
  std::span<uint8_t> Storage;
  std::vector<uint8_t> Copy;
  TTexture T;

  TCapture(uint8_t K, int32_t W, int32_t H)
      : Kind(K),
        Width(W),
        Height(H),
        PotWidth(StorageSideFor(W)),
        PotHeight(StorageSideFor(H)),
        Buffer(StorageRowPitch(K, PotWidth) * size_t(PotHeight) + Page),
        Storage(Buffer.data() + (Page - reinterpret_cast<uintptr_t>(Buffer.data()) % Page) % Page,
                Buffer.size() - Page) {
    std::mt19937 Random(42);
    for (uint8_t& B : Storage) B = uint8_t(Random());
    Copy.assign(PictureBytes(), 1);
    T.Kind = Kind;
    T.Pixels = Storage.data();
  }
  // The halved rows land below the picture's rows whenever the picture leaves
  // rows free under it, so every run halves the same picture; a picture that
  // fills its storage is halved over what earlier runs left.
  void Reset() {
    T.SrcWidth = Width;
    T.SrcHeight = Height;
    T.PotWidth = PotWidth;
    T.PotHeight = PotHeight;
  }
  // The bytes of the picture's own pixels, without the storage beside them.
  size_t PictureBytes() const { return size_t(Width) * (Kind == 2 ? 4 : 3) * size_t(Height); }
  // The picture's rows: the top rows of the storage, which sit at its end.
  const uint8_t* PictureRows() const {
    return Storage.data() + Storage.size() - StorageRowPitch(Kind, PotWidth) * size_t(Height);
  }
};

// Writes over a buffer larger than the caches, so that what follows reads
// the picture from memory, as a capture of a big window mostly does.
inline void EvictCaches(volatile uint32_t& Sink) {
  static std::vector<uint8_t> Sweep(size_t(96) << 20);
  for (size_t I = 0; I < Sweep.size(); I += 64) Sweep[I] = uint8_t(Sweep[I] + 1);
  Sink = Sink + Sweep[Sweep.size() / 2];
}

struct TPairSeconds {
  double Copy = 0;
  double Halve = 0;
};

// One memcpy of the picture's bytes, then one halving of the picture. Keep
// Sink alive so the copy is not dropped.
// Cold empties the caches before each of the two, which then run at the
// speed of memory; otherwise both find the picture in the caches the other
// left it in.
inline TPairSeconds CopyThenHalve(TCapture& C, EHalvingPath Path, volatile uint32_t& Sink,
                                  bool Cold = false) {
  using TClock = std::chrono::steady_clock;
  if (Cold) EvictCaches(Sink);
  const TClock::time_point Start = TClock::now();
  std::memcpy(C.Copy.data(), C.PictureRows(), C.Copy.size());
  Sink = Sink + C.Copy[C.Copy.size() / 2];
  const TClock::time_point Copied = TClock::now();
  if (Cold) EvictCaches(Sink);
  C.Reset();
  const TClock::time_point Start2 = TClock::now();
  HalveImage(C.T, Path);
  Sink = Sink + uint32_t(C.T.BlackCount);
  const TClock::time_point Halved = TClock::now();
  return {std::chrono::duration<double>(Copied - Start).count(),
          std::chrono::duration<double>(Halved - Start2).count()};
}

}  // namespace halving_timing
