/*
 * Checks the mapping between scale factors and depth levels in both directions, with rounding,
 * clamping to 0..134 and a full round trip.
 */
#include "scene/DBSize.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(DBSize, FactorToLevelRoundsTiesToEvenAndClamps) {
  struct TCase {
    double Factor;
    int32_t Level;
  };
  // From 1 up the level is the rounded factor plus 6: 2.5 rounds to 2 and gives 8, 3.5 rounds to 4
  // and gives 10. Below 1 the reciprocal counts: 1 / 0.3 rounds to 3, and 8 - 3 = 5.
  const TCase Cases[] = {
      {1.0, 7},   {0.5, 6},   {0.3, 5},   {0.125, 0},  {0.1, 0},     {1e-300, 0},  {2.5, 8},  {3.5, 10},
      {1.5, 8},   {4.5, 10},  {2.49, 8},  {2.51, 9},   {40, 46},     {32, 38},     {128, 134}, {128.6, 134},
      {500, 134}, {1e300, 134}, {0, 0},   {-3, 0},     {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 134},
  };
  for (const TCase& C : Cases) EXPECT_EQ(FactorToLevel(C.Factor), C.Level) << "factor " << C.Factor;
}

TEST(DBSize, LevelToFactor) {
  EXPECT_EQ(LevelToFactor(0), 0.125);
  EXPECT_EQ(LevelToFactor(6), 0.5);
  EXPECT_EQ(LevelToFactor(7), 1);
  EXPECT_EQ(LevelToFactor(8), 2);
  EXPECT_EQ(LevelToFactor(134), 128);
}

TEST(DBSize, EveryLevelSurvivesTheRoundTrip) {
  for (int32_t L = 0; L < DepthLevelCount; ++L) EXPECT_EQ(FactorToLevel(LevelToFactor(L)), L);
}

}  // namespace
