// The one seam between the scene and OpenGL: the immediate-mode calls the
// scene's drawing code makes. The renderer installs a kit that forwards to GL;
// tests install a recording one. With no kit installed nothing is drawn, and
// the per-frame process (layout, animation, picking) runs all the same.
#pragma once

#include <cstdint>

#include "scene/Vectors.h"

enum class EPrimitive : uint8_t { Lines, Triangles, Quads };

enum class ECapability : uint8_t {
  Texture2D,
  Blend,
  DepthTest,
  Lighting,
  RescaleNormal,
  TextureGenS,  // with the sphere-map mode that SphereMapTexGen sets
  TextureGenT,
};

enum class EBlendFactor : uint8_t { Zero, One, SrcAlpha, OneMinusSrcAlpha, SrcColor, OneMinusSrcColor };

// Texture environment modes: Combine is the standing one (texture times the
// primary colour), Decal is used by the wallpaper and the icon-base slab.
enum class ETexEnv : uint8_t { Combine, Decal };

class CDrawKit {
 public:
  virtual ~CDrawKit() = default;

  // The model-view matrix, column-major as glLoadMatrixd takes it.
  virtual void LoadMatrix(const TMatrix& M) = 0;
  virtual void PushMatrix() = 0;
  virtual void PopMatrix() = 0;

  virtual void Color4f(float R, float G, float B, float A) = 0;
  // Back to the standing colour (the theme's icon-text colour, alpha 1) that
  // every drawing routine leaves behind.
  virtual void RestoreColour() = 0;

  virtual void Begin(EPrimitive Mode) = 0;
  virtual void End() = 0;
  virtual void Vertex3d(double X, double Y, double Z) = 0;
  virtual void TexCoord2d(double S, double T) = 0;
  virtual void Normal3d(double X, double Y, double Z) = 0;

  virtual void Enable(ECapability Cap) = 0;
  virtual void Disable(ECapability Cap) = 0;
  virtual void BlendFunc(EBlendFactor Src, EBlendFactor Dst) = 0;
  virtual void BindTexture(uint32_t Name) = 0;

  virtual void DepthMask(bool Write) = 0;
  virtual void TexEnvMode(ETexEnv Mode) = 0;
  // Sphere-map generation mode for S and T; enabling it is left to Enable.
  virtual void SphereMapTexGen() = 0;
  // GL_POSITION of GL_LIGHT0 + Light, taken through the current model-view.
  virtual void LightPosition(int Light, const float (&Position)[4]) = 0;
  // GL_EMISSION of the material, front and back.
  virtual void MaterialEmission(const float (&Colour)[4]) = 0;
  // Pushes the projection, loads glOrtho(Left..Far) and goes back to the
  // model-view matrix; PopProjection undoes it.
  virtual void PushOrtho(double Left, double Right, double Bottom, double Top, double Near, double Far) = 0;
  virtual void PopProjection() = 0;
};

// The kit of the thread that draws (the GUI thread); nullptr draws nothing.
inline CDrawKit* DrawKit = nullptr;
