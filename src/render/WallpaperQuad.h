// Texture coordinates of the wallpaper quad: the part of the wallpaper that
// lies behind the work area, where the main window stands.
#pragma once

#include <cstdint>

#include "render/Texture.h"

// A rectangle in screen pixels, y from the top.
struct TArea {
  int32_t X = 0, Y = 0, W = 0, H = 0;
};

struct TWallpaperCoords {
  double SLeft = 0, SRight = 0, TTop = 0, TBottom = 0;
};

// A wallpaper picture is really loaded: a valid GL texture with a picture of
// some size in it.
bool WallpaperLoaded(const TTexture& T);

// The picture is stretched over the desktop area DA and sits, bottom row
// first, in the lower-left Width x Height of its TexWidth x TexHeight texture.
// False, with Out unchanged, when no picture is loaded or DA has no area.
bool WallpaperQuadCoords(const TTexture& T, const TArea& DA, const TArea& WA, TWallpaperCoords& Out);
