/*
 * Makes picture records and pixel buffers, and shrinks a 24-bit picture until both sides fit a
 * texture limit. HalvePictureToFit repeats HalveOnce while FitsIn refuses either side, so both
 * sides shrink together. The size check, the source rows and the halved rows all take their pitch
 * from PictureRowPitch.
 */
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "render/CaptureLeaf.h"
#include "render/ImageHalving.h"
#include "render/PictureFit.h"
#include "render/Texture.h"

int32_t NextPowerOfTwo(int32_t N) {
  // The upper bound also keeps the shift below out of the sign bit. 5 gives 8, while 8 stays 8.
  if (N < 1 || N > (int32_t{1} << 30)) return 0;
  int32_t P = 1;
  while (P < N) P <<= 1;
  return P;
}

TTexture* NewWindowTexture() { return new TTexture{}; }

// The bytes come uninitialised.
uint8_t* NewPixelBuffer(size_t Bytes) { return new (std::nothrow) uint8_t[Bytes]; }

void FreePixelBuffer(uint8_t* Buffer) { delete[] Buffer; }

bool CCaptureLeaf::PauseAfterFailure(uint32_t Milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
  return true;
}

void CheckBlackness(CCaptureLeaf& Leaf, TTexture& T) {
  // The requests are reset before the throw, which leaves the function at once.
  if (BlacknessRefused(T, Leaf.ScreenCopy())) {
    Leaf.ResetCaptureRequests();
    throw ECaptureError(BlacknessMessage);
  }
}

// A picture file's rows are 24-bit storage rows, padded like a DIB's.
size_t PictureRowPitch(int32_t Width) { return StorageRowPitch(1, Width); }

namespace {

bool FitsIn(int32_t N, int32_t Limit) {
  const int32_t P = NextPowerOfTwo(N);
  // 0 means that no power of two exists, and would otherwise pass as below the limit.
  return P != 0 && P <= Limit;
}

// One box-average halving; a last odd column or row is averaged alone.
std::vector<uint8_t> HalveOnce(const std::vector<uint8_t>& Rows, int32_t Width, int32_t Height, int32_t& NewWidth,
                               int32_t& NewHeight) {
  NewWidth = (Width + 1) / 2;
  NewHeight = (Height + 1) / 2;
  const size_t Pitch = PictureRowPitch(Width);
  const size_t NewPitch = PictureRowPitch(NewWidth);
  std::vector<uint8_t> Out(NewPitch * size_t(NewHeight), 0);
  for (int32_t Y = 0; Y < NewHeight; ++Y) {
    const int32_t Y0 = 2 * Y;
    // On an odd last row both pointers name the same row, so nothing past the end is read.
    const int32_t Y1 = Y0 + 1 < Height ? Y0 + 1 : Y0;
    const uint8_t* Lower = Rows.data() + size_t(Y0) * Pitch;
    const uint8_t* Upper = Rows.data() + size_t(Y1) * Pitch;
    uint8_t* Target = Out.data() + size_t(Y) * NewPitch;
    for (int32_t X = 0; X < NewWidth; ++X) {
      const size_t X0 = size_t(2 * X) * 3;
      const size_t X1 = 2 * X + 1 < Width ? X0 + 3 : X0;
      const unsigned Count = (Y1 != Y0 ? 2u : 1u) * (X1 != X0 ? 2u : 1u);
      for (size_t C = 0; C < 3; ++C) {
        unsigned Sum = Lower[X0 + C];
        if (X1 != X0) Sum += Lower[X1 + C];
        if (Y1 != Y0) {
          Sum += Upper[X0 + C];
          if (X1 != X0) Sum += Upper[X1 + C];
        }
        // Half the count is added to round to nearest: four samples summing to 10 give (10 + 2) /
        // 4 = 3.
        Target[size_t(X) * 3 + C] = uint8_t((Sum + Count / 2) / Count);
      }
    }
  }
  return Out;
}

}  // namespace

bool HalvePictureToFit(std::vector<uint8_t>& Rows, int32_t& Width, int32_t& Height, int32_t Limit) {
  if (Width < 1 || Height < 1 || Limit < 1) return false;
  if (Rows.size() < PictureRowPitch(Width) * size_t(Height)) return false;
  // Rounding up never takes a side below 1, which fits every limit, so the loop ends. With limit
  // 1024, 3000 x 1000 becomes 1500 x 500, then 750 x 250.
  while (!FitsIn(Width, Limit) || !FitsIn(Height, Limit)) {
    int32_t NewWidth = 0, NewHeight = 0;
    Rows = HalveOnce(Rows, Width, Height, NewWidth, NewHeight);
    Width = NewWidth;
    Height = NewHeight;
  }
  return true;
}
