// The draw kit that forwards the scene's drawing calls to OpenGL. Installed
// as DrawKit by the renderer on the GUI thread once the context is current.
#pragma once

#include "render/DrawKit.h"

class CGLDrawKit final : public CDrawKit {
 public:
  void LoadMatrix(const TMatrix& M) override;
  void PushMatrix() override;
  void PopMatrix() override;
  void Color4f(float R, float G, float B, float A) override;
  void RestoreColour() override;
  void Begin(EPrimitive Mode) override;
  void End() override;
  void Vertex3d(double X, double Y, double Z) override;
  void TexCoord2d(double S, double T) override;
  void Normal3d(double X, double Y, double Z) override;
  void Enable(ECapability Cap) override;
  void Disable(ECapability Cap) override;
  void BlendFunc(EBlendFactor Src, EBlendFactor Dst) override;
  void BindTexture(uint32_t Name) override;
  void DepthMask(bool Write) override;
  void TexEnvMode(ETexEnv Mode) override;
  void SphereMapTexGen() override;
  void LightPosition(int Light, const float (&Position)[4]) override;
  void MaterialEmission(const float (&Colour)[4]) override;
  void PushOrtho(double Left, double Right, double Bottom, double Top, double Near, double Far) override;
  void PopProjection() override;
};
