// A desktop icon as drawn after the scene: its camera-facing picture quad and
// its lit base, whose environment picture the theme chooses.
#pragma once

#include "scene/Vectors.h"

struct TTexture;

// The three icon-base environment pictures; nullptr until start-up has loaded
// them, which draws with whatever texture is bound.
extern TTexture* IconGoldTexture;
extern TTexture* IconIceTexture;
extern TTexture* IconPearlTexture;

// The picture's part of its texture on the icon's 2 x 2 cell, inset by 0.18,
// turned to face the camera with the scale of M kept. M is changed in place.
void DrawIconQuad(const TTexture& T, TMatrix& M);

// The bevelled, lit base under an icon. Glow mixes the material emission from
// the theme's static highlight toward its icon-text highlight (0 leaves the
// emission alone). T is the icon's own picture, used when the theme asks for
// it; nullptr draws with whatever texture is bound.
void DrawIconBase(const TTexture* T, const TMatrix& M, double Glow);
