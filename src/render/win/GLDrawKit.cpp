#include "render/win/GLDrawKit.h"

#include "app/Settings.h"
#include "render/win/UOglExt.h"

namespace {

GLenum PrimitiveOf(EPrimitive Mode) {
  switch (Mode) {
    case EPrimitive::Lines: return GL_LINES;
    case EPrimitive::Triangles: return GL_TRIANGLES;
    case EPrimitive::Quads: break;
  }
  return GL_QUADS;
}

GLenum CapabilityOf(ECapability Cap) {
  switch (Cap) {
    case ECapability::Texture2D: return GL_TEXTURE_2D;
    case ECapability::Blend: return GL_BLEND;
    case ECapability::DepthTest: return GL_DEPTH_TEST;
    case ECapability::Lighting: return GL_LIGHTING;
    case ECapability::RescaleNormal: return GL_RESCALE_NORMAL_VALUE;
    case ECapability::TextureGenS: return GL_TEXTURE_GEN_S;
    case ECapability::TextureGenT: break;
  }
  return GL_TEXTURE_GEN_T;
}

GLenum FactorOf(EBlendFactor F) {
  switch (F) {
    case EBlendFactor::Zero: return GL_ZERO;
    case EBlendFactor::One: return GL_ONE;
    case EBlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case EBlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case EBlendFactor::SrcColor: return GL_SRC_COLOR;
    case EBlendFactor::OneMinusSrcColor: break;
  }
  return GL_ONE_MINUS_SRC_COLOR;
}

}  // namespace

void CGLDrawKit::LoadMatrix(const TMatrix& M) { glLoadMatrixd(M.data()); }
void CGLDrawKit::PushMatrix() { glPushMatrix(); }
void CGLDrawKit::PopMatrix() { glPopMatrix(); }
void CGLDrawKit::Color4f(float R, float G, float B, float A) { glColor4f(R, G, B, A); }

void CGLDrawKit::RestoreColour() {
  glColor4f(Theme.IconTextColour.R, Theme.IconTextColour.G, Theme.IconTextColour.B, 1.0f);
}

void CGLDrawKit::Begin(EPrimitive Mode) { glBegin(PrimitiveOf(Mode)); }
void CGLDrawKit::End() { glEnd(); }
void CGLDrawKit::Vertex3d(double X, double Y, double Z) { glVertex3d(X, Y, Z); }
void CGLDrawKit::TexCoord2d(double S, double T) { glTexCoord2d(S, T); }
void CGLDrawKit::Normal3d(double X, double Y, double Z) { glNormal3d(X, Y, Z); }
void CGLDrawKit::Enable(ECapability Cap) { glEnable(CapabilityOf(Cap)); }
void CGLDrawKit::Disable(ECapability Cap) { glDisable(CapabilityOf(Cap)); }
void CGLDrawKit::BlendFunc(EBlendFactor Src, EBlendFactor Dst) { glBlendFunc(FactorOf(Src), FactorOf(Dst)); }
void CGLDrawKit::BindTexture(uint32_t Name) { glBindTexture(GL_TEXTURE_2D, Name); }
void CGLDrawKit::DepthMask(bool Write) { glDepthMask(Write ? GL_TRUE : GL_FALSE); }

void CGLDrawKit::TexEnvMode(ETexEnv Mode) {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE,
            Mode == ETexEnv::Decal ? GL_DECAL : static_cast<GLint>(GL_COMBINE_VALUE));
}

void CGLDrawKit::SphereMapTexGen() {
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
}

void CGLDrawKit::LightPosition(int Light, const float (&Position)[4]) {
  glLightfv(GL_LIGHT0 + Light, GL_POSITION, Position);
}

void CGLDrawKit::MaterialEmission(const float (&Colour)[4]) {
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, Colour);
}

void CGLDrawKit::PushOrtho(double Left, double Right, double Bottom, double Top, double Near, double Far) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(Left, Right, Bottom, Top, Near, Far);
  glMatrixMode(GL_MODELVIEW);
}

void CGLDrawKit::PopProjection() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}
