// Colour of three singles in 0..1, and its conversions to and from the
// 32-bit forms Windows uses.
#pragma once

#include <cstdint>

struct TColor3f {
  float R = 0;
  float G = 0;
  float B = 0;
};
static_assert(sizeof(TColor3f) == 12);

// 0xFFRRGGBB (bytes blue, green, red, alpha from the lowest address up): each
// component clamped to 0..1, times 255, rounded half to even; alpha 255.
uint32_t Color3fToRGBA(const TColor3f& C);
// A COLORREF, 0x00BBGGRR: each byte / 255.
void ColorRefToColor3f(uint32_t C, TColor3f& D);
// A COLORREF from each component times 255, rounded half to even, each byte
// held to 0..255 so a component out of range never spills into its neighbour.
uint32_t Color3fToColorRef(const TColor3f& C);
// Each value / 255.
void RGBToColor3f(int32_t R, int32_t G, int32_t B, TColor3f& D);
// All three components exactly equal.
bool Color3fEqual(const TColor3f& A, const TColor3f& B);
