/*
 * Works out by hand which part of a wallpaper texture should appear behind the work area and holds
 * WallpaperQuadCoords to those numbers. The tests pass a texture description, the desktop area and
 * a work area, then check the four texture edges written to the output. The last one spoils one
 * input at a time and expects false with the output left as it was.
 */
#include "render/WallpaperQuad.h"

#include <gtest/gtest.h>

namespace {

// A 1280 x 1024 wallpaper in a 2048 x 1024 texture (sx = 0.625, sy = 1).
struct TLoaded : TTexture {
  TLoaded() { Load(*this); }
  static void Load(TTexture& T) {
    T.GLName = 7;
    T.Valid = 1;
    T.Width = 1280;
    T.Height = 1024;
    T.TexWidth = 2048;
    T.TexHeight = 1024;
  }
};
TLoaded Loaded() { return {}; }

// Areas are left, top, width and height: {64, 0, 1216, 1024} ends at 64 + 1216 = 1280, the
// desktop's right edge.
const TArea Desktop{0, 0, 1280, 1024};

TEST(WallpaperQuad, TaskbarAtTheBottomShowsThePictureAboveIt) {
  TWallpaperCoords Q;
  ASSERT_TRUE(WallpaperQuadCoords(Loaded(), Desktop, {0, 0, 1280, 984}, Q));
  EXPECT_DOUBLE_EQ(Q.SLeft, 0);
  EXPECT_DOUBLE_EQ(Q.SRight, 0.625);
  EXPECT_DOUBLE_EQ(Q.TTop, 1);
  // The area counts down from the top while t grows upwards, so 984 of 1024 rows leave 1 -
  // 0.9609375 = 0.0390625.
  EXPECT_DOUBLE_EQ(Q.TBottom, 1 - 984.0 / 1024);
}

TEST(WallpaperQuad, TaskbarAtTheLeftOrTopCutsThatSide) {
  TWallpaperCoords Q;
  ASSERT_TRUE(WallpaperQuadCoords(Loaded(), Desktop, {64, 0, 1216, 1024}, Q));
  // 64 of 1280 is 0.05 of the picture, which fills 0.625 of the texture's width: 0.05 * 0.625 =
  // 0.03125.
  EXPECT_DOUBLE_EQ(Q.SLeft, 64.0 / 1280 * 0.625);
  EXPECT_DOUBLE_EQ(Q.SRight, 0.625);
  EXPECT_DOUBLE_EQ(Q.TTop, 1);
  EXPECT_DOUBLE_EQ(Q.TBottom, 0);

  ASSERT_TRUE(WallpaperQuadCoords(Loaded(), Desktop, {0, 40, 1280, 984}, Q));
  EXPECT_DOUBLE_EQ(Q.TTop, (1 - 40.0 / 1024));
  EXPECT_DOUBLE_EQ(Q.TBottom, 0);
}

TEST(WallpaperQuad, ThePictureStaysInTheLowerLeftOfItsTexture) {
  TLoaded T;
  T.Height = 600;  // sy = 600 / 1024
  TWallpaperCoords Q;
  ASSERT_TRUE(WallpaperQuadCoords(T, Desktop, Desktop, Q));
  EXPECT_DOUBLE_EQ(Q.TTop, 600.0 / 1024);
  EXPECT_DOUBLE_EQ(Q.TBottom, 0);
  EXPECT_DOUBLE_EQ(Q.SRight, 0.625);
}

TEST(WallpaperQuad, NothingWithoutALoadedPictureOrADesktopArea) {
  void (*const Breaks[])(TTexture&) = {
      [](TTexture& T) { T.Valid = 0; },
      [](TTexture& T) { T.GLName = NoGLName; },
      [](TTexture& T) { T.Width = 0; },
      [](TTexture& T) { T.Height = 0; },
      [](TTexture& T) { T.TexWidth = 0; },
      [](TTexture& T) { T.TexHeight = 0; },
      [](TTexture& T) { T.TexHeight = -4; },
  };
  TTexture Empty;
  EXPECT_FALSE(WallpaperLoaded(Empty));
  for (auto Break : Breaks) {
    TLoaded T;
    Break(T);
    // Four different values, so that a write made before the refusal shows.
    TWallpaperCoords Q{1, 2, 3, 4};
    EXPECT_FALSE(WallpaperLoaded(T));
    EXPECT_FALSE(WallpaperQuadCoords(T, Desktop, Desktop, Q));
    EXPECT_EQ(Q.SLeft, 1);
    EXPECT_EQ(Q.TBottom, 4);
  }
  TWallpaperCoords Q{1, 2, 3, 4};
  EXPECT_FALSE(WallpaperQuadCoords(Loaded(), {0, 0, 0, 1024}, Desktop, Q));
  EXPECT_FALSE(WallpaperQuadCoords(Loaded(), {0, 0, 1280, 0}, Desktop, Q));
  EXPECT_EQ(Q.SRight, 2);
}

}  // namespace
