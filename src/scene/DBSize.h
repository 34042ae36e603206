// Conversions between a depth level and its scale factor. Level 7 is the plane
// at 128 pixels per scene unit (factor 1); a factor F shows one unit as 128 / F
// pixels.
#pragma once

#include <cstdint>

inline constexpr int32_t DepthLevelCount = 135;
inline constexpr int32_t UnitDepthLevel = 7;

// 1 / (8 - L) below level 7, L - 6 from there on.
double LevelToFactor(int32_t Level);

// The inverse of LevelToFactor, rounded to the nearest level (ties to even)
// and clamped to 0..134. A factor that is not positive (or NaN) gives level 0.
int32_t FactorToLevel(double Factor);
