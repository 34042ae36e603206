#include "render/WallpaperQuad.h"

bool WallpaperLoaded(const TTexture& T) {
  return T.Valid && T.GLName != NoGLName && T.Width > 0 && T.Height > 0 && T.TexWidth > 0 && T.TexHeight > 0;
}

bool WallpaperQuadCoords(const TTexture& T, const TArea& DA, const TArea& WA, TWallpaperCoords& Out) {
  if (!WallpaperLoaded(T) || DA.W <= 0 || DA.H <= 0) return false;
  const double SX = static_cast<double>(T.Width) / T.TexWidth;
  const double SY = static_cast<double>(T.Height) / T.TexHeight;
  const double DW = DA.W, DH = DA.H;
  Out.SLeft = WA.X / DW * SX;
  Out.SRight = (WA.X + static_cast<double>(WA.W)) / DW * SX;
  // Rows are stored bottom-up, so the work area's top edge (smaller screen y)
  // maps to the larger t.
  Out.TTop = (1 - WA.Y / DH) * SY;
  Out.TBottom = (1 - (WA.Y + static_cast<double>(WA.H)) / DH) * SY;
  return true;
}
