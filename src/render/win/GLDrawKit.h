// The draw kit that forwards the scene's drawing calls to OpenGL. Installed
// as DrawKit by the renderer on the GUI thread once the context is current.
#pragma once

#include "render/DrawKit.h"

// The GL kits keep what their own calls last set on the thread's current
// context (capabilities, blend function, bound texture, depth mask, texture
// environment) and leave out a call that would set it again. Whatever changes
// that state behind the kits' backs must say so here: every GL call outside
// the kits that may set it, and a texture delete (it unbinds the name, which
// may come back from glGenTextures). The kits then know nothing until their
// next call of each kind. Another current context is noticed on its own.
void ForgetDrawKitState();

class CGLDrawKit final : public CDrawKit {
 public:
  // FilterState false forwards every call to GL as it comes (and still notes
  // what it set, for the filtering kits on the thread): the picture of the
  // filtering kit must equal that one.
  explicit CGLDrawKit(bool FilterState = true) : Filter(FilterState) {}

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

 private:
  bool Filter;
};
