#include "scene/DBSize.h"

#include <cmath>

namespace {

// Explicit ties-to-even, so the result does not hang on the floating-point
// environment's rounding mode.
double RoundHalfEven(double X) {
  const double Floor = std::floor(X);
  const double Diff = X - Floor;
  if (Diff < 0.5) return Floor;
  if (Diff > 0.5) return Floor + 1;
  return std::fmod(Floor, 2.0) == 0 ? Floor : Floor + 1;
}

}  // namespace

double LevelToFactor(int32_t Level) {
  if (Level < UnitDepthLevel) return 1.0 / (8 - Level);
  return Level - 6;
}

int32_t FactorToLevel(double Factor) {
  if (!(Factor > 0)) return 0;
  if (Factor == 1) return UnitDepthLevel;
  // Both branches are clamped in double before the conversion, so a huge or
  // tiny factor cannot overflow the integer.
  if (Factor < 1) {
    const double Level = 8 - RoundHalfEven(1 / Factor);
    return Level < 0 ? 0 : static_cast<int32_t>(Level);
  }
  const double Level = RoundHalfEven(Factor) + 6;
  return Level > DepthLevelCount - 1 ? DepthLevelCount - 1 : static_cast<int32_t>(Level);
}
