/*
 * Draws a desktop icon in two independent parts through the shared DrawKit, and draws nothing
 * while that pointer is null. The picture part rewrites the caller's matrix to face the camera, so
 * a base meant for the same matrix must be drawn before it. The base part works on a lifted copy
 * and takes its look from Theme. Both change kit state as they go and set blending back to One,
 * OneMinusSrcAlpha where they changed it.
 */
#include "render/IconDraw.h"

#include <array>
#include <cmath>

#include "app/Settings.h"
#include "render/DrawKit.h"
#include "render/Primitives.h"
#include "render/Texture.h"
#include "scene/DBGLMatrix.h"

TTexture* IconGoldTexture = nullptr;
TTexture* IconIceTexture = nullptr;
TTexture* IconPearlTexture = nullptr;

namespace {

double Fraction(int32_t Part, int32_t Whole) {
  // An icon whose picture failed to load has no texture size.
  return Whole != 0 ? static_cast<double>(Part) / Whole : 0.0;
}

// An unknown number gives nullptr, just like a picture not yet loaded; DrawIconBase then skips the
// bind.
const TTexture* EnvironmentPicture(int32_t BaseImage, const TTexture* Own) {
  switch (BaseImage) {
    case 0: return Own;
    case 1: return IconGoldTexture;
    case 2: return IconIceTexture;
    case 3: return IconPearlTexture;
    default: return nullptr;
  }
}

}  // namespace

void DrawIconQuad(const TTexture& T, TMatrix& M) {
  CDrawKit* Kit = DrawKit;
  if (Kit == nullptr) return;
  Kit->Color4f(1, 1, 1, 1);
  Kit->BlendFunc(EBlendFactor::SrcAlpha, EBlendFactor::OneMinusSrcAlpha);
  Kit->BindTexture(T.GLName);
  MatrixTranslate(M, 0, -2, 0);
  // Each axis column takes the camera's direction but keeps its own length, measured before the
  // overwrite: (0, 2, 0) becomes twice the camera's column. Column 3, the position, is left alone.
  for (int Column = 0; Column < 3; ++Column) {
    double* C = &M[static_cast<size_t>(Column) * 4];
    const double Length = std::sqrt(C[0] * C[0] + C[1] * C[1] + C[2] * C[2]);
    for (int Row = 0; Row < 4; ++Row) C[Row] = CameraMatrix[static_cast<size_t>(Column * 4 + Row)] * Length;
  }
  // The picture fills only part of its texture, ending at V = 1: 48 of 64 pixels each way gives
  // Right 0.75 and Bottom 0.25.
  const double Right = Fraction(T.Width, T.TexWidth);
  const double Bottom = 1 - Fraction(T.Height, T.TexHeight);
  Kit->LoadMatrix(M);
  Kit->Begin(EPrimitive::Quads);
  Kit->TexCoord2d(0, Bottom);
  Kit->Vertex3d(-0.18, 0.18, 0);
  Kit->TexCoord2d(Right, Bottom);
  Kit->Vertex3d(-1.82, 0.18, 0);
  Kit->TexCoord2d(Right, 1);
  Kit->Vertex3d(-1.82, 1.82, 0);
  Kit->TexCoord2d(0, 1);
  Kit->Vertex3d(-0.18, 1.82, 0);
  Kit->End();
  Kit->BlendFunc(EBlendFactor::One, EBlendFactor::OneMinusSrcAlpha);
  Kit->RestoreColour();
}

void DrawIconBase(const TTexture* T, const TMatrix& M, double Glow) {
  CDrawKit* Kit = DrawKit;
  if (Kit == nullptr) return;
  static constexpr TVec3 Size{2, 2, 0.08};
  static constexpr double Split = 0.97;
  // The tray-menu thread may switch the theme while the base is drawn; one
  // reading of each switch keeps the blend restore paired with its change.
  const int32_t BlendOn = Theme.BlendOn;
  const int32_t BordersOff = Theme.BordersOff;
  const int32_t BaseImage = Theme.BaseImage;
  if (Glow != 0) {
    const std::array<float, 4>& Static = Theme.Emission;
    const TColor3f& High = Theme.IconTextHighlight;
    // Linear mix: from 0.2 to 0.6 at Glow 0.5 gives 0.4. The fourth component stays the theme's.
    const auto Mix = [Glow](float From, float To) { return static_cast<float>(From + (To - From) * Glow); };
    const float Emission[4]{Mix(Static[0], High.R), Mix(Static[1], High.G), Mix(Static[2], High.B), Static[3]};
    Kit->MaterialEmission(Emission);
  }
  TMatrix Lifted;
  MatrixTranslateCopy(Lifted, M, 0, 0, 0.09);
  if (BlendOn == 1) Kit->BlendFunc(EBlendFactor::SrcColor, EBlendFactor::OneMinusSrcColor);
  Kit->LoadMatrix(Lifted);
  Kit->Enable(ECapability::RescaleNormal);
  Kit->SphereMapTexGen();
  Kit->Enable(ECapability::TextureGenS);
  Kit->Enable(ECapability::TextureGenT);
  if (const TTexture* Environment = EnvironmentPicture(BaseImage, T); Environment != nullptr) {
    Kit->BindTexture(Environment->GLName);
  }
  DrawLitShimmerQuad(Size, Split);
  // Decal applies to the bevel alone; Combine must be back before anything else is drawn.
  if (BordersOff == 0) {
    Kit->TexEnvMode(ETexEnv::Decal);
    DrawLitBevelSlab(Size, Split);
    Kit->TexEnvMode(ETexEnv::Combine);
  } else {
    DrawLitBevelSlab(Size, Split);
  }
  // Generated coordinates override those from TexCoord2d, so leaving these on would spoil quads
  // such as DrawIconQuad's.
  Kit->Disable(ECapability::TextureGenS);
  Kit->Disable(ECapability::TextureGenT);
  if (BlendOn == 1) Kit->BlendFunc(EBlendFactor::One, EBlendFactor::OneMinusSrcAlpha);
  if (Glow != 0) {
    const std::array<float, 4>& Static = Theme.Emission;
    const float Emission[4]{Static[0], Static[1], Static[2], Static[3]};
    Kit->MaterialEmission(Emission);
  }
}
