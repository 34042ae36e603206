// The immediate-mode geometry of the scene: line grid, unit square, the cube
// of the default block body, the icon base's shimmering top and bevelled slab,
// the drag overlay and the two textured bodies. Everything goes through
// DrawKit and leaves the standing state behind: colour the theme's icon-text
// colour, blend (One, OneMinusSrcAlpha), texturing, depth test and depth
// writes on.
#pragma once

#include <cstdint>

#include "render/Colours.h"
#include "scene/Vectors.h"

class CBasicB;
struct TTexture;

// Green lines over the unit square at v = i / N, i = 0..N, each way; N below
// 1 counts as 1.
void DrawGrid(int32_t N, const TMatrix& M, double Alpha);

// The four vertices of the unit square, inside the caller's Begin/End.
void EmitTexturedQuad(const TColor3f& Colour, float Alpha);

// The 24 vertices of the cube [-1, 0]^3, inside the caller's Begin(Quads).
void DrawTexturedCube(const TColor3f& Colour, float Alpha);

// The icon base's top face at z = -S.z, its normals swaying with the frame
// time.
void DrawShimmerQuad(const TVec3& S, double Split);
// The rest of the icon base: 16 quads and 8 triangles; the face at z = 0 stays
// open.
void DrawBevelSlab(const TVec3& S, double Split);
void DrawLitShimmerQuad(const TVec3& S, double Split);
void DrawLitBevelSlab(const TVec3& S, double Split);

// The green drag overlay over the box S of frame M, at opacity F (nothing
// when F <= 0), with a grid once F passes 0.05.
void DrawProgressPie(const TVec3& S, const TMatrix& M, double F);

// A window's picture at 128 pixels per unit, cropped to its content box.
// WindowWidth and WindowHeight are the window rectangle its last capture read.
// Nothing is drawn without a picture.
void DrawWindowPictureQuad(const TTexture* Picture, int32_t WindowWidth, int32_t WindowHeight, const TVec3& S,
                           const TMatrix& M);

// The default body: a cube of size S with the block's picture, or in Colour at
// the block's BodyAlpha when it has no valid picture.
void DrawDefaultBody(const CBasicB* Block, const TVec3& S, const TColor3f& Colour, const TMatrix& M);
