// The null back end of the draw kit: it draws nothing and keeps nothing, and
// only counts what it was asked to do, so a headless run, a benchmark or an
// allocation count sees the scene's own cost without a GL library.
#pragma once

#include "render/DrawKit.h"

class CCountingDrawKit final : public CDrawKit {
 public:
  long Calls = 0;     // every call
  long Vertices = 0;  // Vertex3d calls
  long Loads = 0;     // LoadMatrix calls

  void Reset() { Calls = Vertices = Loads = 0; }

  void LoadMatrix(const TMatrix&) override { ++Calls, ++Loads; }
  void PushMatrix() override { ++Calls; }
  void PopMatrix() override { ++Calls; }
  void Color4f(float, float, float, float) override { ++Calls; }
  void RestoreColour() override { ++Calls; }
  void Begin(EPrimitive) override { ++Calls; }
  void End() override { ++Calls; }
  void Vertex3d(double, double, double) override { ++Calls, ++Vertices; }
  void TexCoord2d(double, double) override { ++Calls; }
  void Normal3d(double, double, double) override { ++Calls; }
  void Enable(ECapability) override { ++Calls; }
  void Disable(ECapability) override { ++Calls; }
  void BlendFunc(EBlendFactor, EBlendFactor) override { ++Calls; }
  void BindTexture(uint32_t) override { ++Calls; }
  void DepthMask(bool) override { ++Calls; }
  void TexEnvMode(ETexEnv) override { ++Calls; }
  void SphereMapTexGen() override { ++Calls; }
  void LightPosition(int, const float (&)[4]) override { ++Calls; }
  void MaterialEmission(const float (&)[4]) override { ++Calls; }
  void PushOrtho(double, double, double, double, double, double) override { ++Calls; }
  void PopProjection() override { ++Calls; }
};
