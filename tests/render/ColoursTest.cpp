/*
 * Checks the conversions between a colour of three floats and its packed 32-bit words, and the
 * exact comparison of two such colours. Both packing directions hold each component to one byte,
 * but one word has red above blue and the other has blue above red, so unequal components are used
 * to expose a swap. The round-trip test ties them together by unpacking a word and packing the
 * result both ways.
 */
#include "render/Colours.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

struct TToRGBACase {
  TColor3f C;
  uint32_t Expected;
};

TEST(Colours, Color3fToRGBAClampsAndRoundsHalfToEven) {
  constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
  // From the top byte down the expected word is alpha 0xFF, red, green, blue; NaN packs as 0.
  const TToRGBACase Cases[] = {
      {{1.5f, -0.2f, 0.5f}, 0xFFFF0080u},  // 127.5 rounds to 128
      {{0, 0, 0}, 0xFF000000u},
      {{1, 1, 1}, 0xFFFFFFFFu},
      {{0.25f, 0.75f, 0.0625f}, 0xFF40BF10u},  // 63.75, 191.25, 15.9375
      {{NaN, 1e30f, -1e30f}, 0xFF00FF00u},
  };
  for (const TToRGBACase& Case : Cases)
    EXPECT_EQ(Color3fToRGBA(Case.C), Case.Expected) << Case.C.R << " " << Case.C.G << " " << Case.C.B;
}

TEST(Colours, Color3fToColorRefIsRedLowBlueHigh) {
  EXPECT_EQ(Color3fToColorRef({0.5f, 0.5f, 0.5f}), 0x808080u);
  EXPECT_EQ(Color3fToColorRef({1, 0, 0}), 0x0000FFu);
  EXPECT_EQ(Color3fToColorRef({0, 0, 1}), 0xFF0000u);
  EXPECT_EQ(Color3fToColorRef({10.0f / 255, 20.0f / 255, 30.0f / 255}), 0x1E140Au);
}

TEST(Colours, Color3fToColorRefKeepsOutOfRangeComponentsInTheirOwnByte) {
  // Unheld, 1.5 would give red 382 and set a bit of green; -0.2 would borrow
  // from every byte above it.
  EXPECT_EQ(Color3fToColorRef({1.5f, -0.2f, 0.5f}), 0x8000FFu);
  EXPECT_EQ(Color3fToColorRef({std::numeric_limits<float>::quiet_NaN(), 1e30f, 0}), 0x00FF00u);
}

TEST(Colours, ColorRefAndRGBToColor3fDivideEachByte) {
  // The 9s would show up in any component the call left unwritten.
  TColor3f D{9, 9, 9};
  ColorRefToColor3f(0x0000FF, D);
  EXPECT_TRUE(Color3fEqual(D, {1, 0, 0}));
  ColorRefToColor3f(0xFF804000u, D);  // the top byte is not a colour
  EXPECT_FLOAT_EQ(D.R, 0);
  EXPECT_FLOAT_EQ(D.G, 64.0f / 255);
  EXPECT_FLOAT_EQ(D.B, 128.0f / 255);

  RGBToColor3f(255, 51, 0, D);
  EXPECT_FLOAT_EQ(D.R, 1);
  EXPECT_FLOAT_EQ(D.G, 0.2f);
  EXPECT_FLOAT_EQ(D.B, 0);
}

TEST(Colours, EveryByteSurvivesTheRoundTrip) {
  for (uint32_t V = 0; V < 256; ++V) {
    // Each byte runs through all 256 values but at different steps: V = 0 gives red 0, green 255
    // and blue 0x5A.
    const uint32_t Ref = V | (255 - V) << 8 | (V ^ 0x5A) << 16;
    TColor3f C;
    ColorRefToColor3f(Ref, C);
    ASSERT_EQ(Color3fToColorRef(C), Ref);
    ASSERT_EQ(Color3fToRGBA(C), 0xFF000000u | (V ^ 0x5A) | (255 - V) << 8 | V << 16);
  }
}

TEST(Colours, Color3fEqualIsExact) {
  EXPECT_TRUE(Color3fEqual({0.25f, 0.5f, 1}, {0.25f, 0.5f, 1}));
  // 0.99999994f is the nearest float below 1, so even the smallest tolerance would fail here.
  EXPECT_FALSE(Color3fEqual({0.25f, 0.5f, 1}, {0.25f, 0.5f, 0.99999994f}));
  EXPECT_FALSE(Color3fEqual({0, 0.5f, 1}, {0.25f, 0.5f, 1}));
  EXPECT_FALSE(Color3fEqual({0.25f, 0, 1}, {0.25f, 0.5f, 1}));
}

}  // namespace
