/*
 * Converts between three-float colours and packed 32-bit ones, with ByteOf rounding and limiting
 * each component on the way to bytes.
 */
#include "render/Colours.h"

#include <cmath>

namespace {

// Component times 255, rounded half to even (the default rounding mode), held
// to a byte; NaN reads as 0.
uint32_t ByteOf(float Component) {
  // 0.5 gives 127.5 and so 128, the even neighbour.
  const double Scaled = std::nearbyint(static_cast<double>(Component) * 255.0);
  if (!(Scaled > 0)) return 0;
  if (Scaled >= 255) return 255;
  return static_cast<uint32_t>(Scaled);
}

float Clamp01(float V) {
  if (!(V > 0)) return 0;  // NaN as well
  return V < 1 ? V : 1;
}

}  // namespace

uint32_t Color3fToRGBA(const TColor3f& C) {
  // R 1, G 0.5, B 0 gives 0xFFFF8000.
  return 0xFF000000u | ByteOf(Clamp01(C.R)) << 16 | ByteOf(Clamp01(C.G)) << 8 | ByteOf(Clamp01(C.B));
}

void ColorRefToColor3f(uint32_t C, TColor3f& D) {
  D.R = static_cast<float>(C & 0xFF) / 255.0f;
  D.G = static_cast<float>(C >> 8 & 0xFF) / 255.0f;
  D.B = static_cast<float>(C >> 16 & 0xFF) / 255.0f;
}

uint32_t Color3fToColorRef(const TColor3f& C) {
  // Adding works like OR because no byte exceeds 255: the same colour gives 255 + 128 * 256 =
  // 0x000080FF.
  return ByteOf(C.R) + ByteOf(C.G) * 256 + ByteOf(C.B) * 65536;
}

void RGBToColor3f(int32_t R, int32_t G, int32_t B, TColor3f& D) {
  D.R = static_cast<float>(R) / 255.0f;
  D.G = static_cast<float>(G) / 255.0f;
  D.B = static_cast<float>(B) / 255.0f;
}

// A NaN component makes a colour unequal even to itself.
bool Color3fEqual(const TColor3f& A, const TColor3f& B) { return A.R == B.R && A.G == B.G && A.B == B.B; }
