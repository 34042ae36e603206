/*
 * Turns the scene's drawing calls into fixed-function OpenGL calls and leaves out state calls that
 * would only repeat a value. A filtered setter asks Known() for the calling thread's record, notes
 * the new value there and reaches GL only when the value differs or the kit does not filter. A
 * record holds for one context and one epoch; ForgetDrawKitState raises the epoch, so a thread's
 * next filtered setter starts from an empty record. Matrices, vertices, colours, lights and
 * materials go straight through.
 */
#include "render/win/GLDrawKit.h"

#include <array>
#include <atomic>

#include "app/Settings.h"
#include "render/win/UOglExt.h"

namespace {

// Bumped by ForgetDrawKitState; a thread's known state of another epoch is
// forgotten.
std::atomic<uint32_t> StateEpoch{0};

// Neither 0 nor 1, so the first Enable or Disable after a reset differs from it and reaches GL.
constexpr int8_t Unknown = -1;
constexpr size_t CapabilityCount = 7;
// Capabilities is indexed by enumerator value, so TextureGenT must be 6; one inserted before it
// without raising the count stops the build.
static_assert(static_cast<size_t>(ECapability::TextureGenT) + 1 == CapabilityCount);

// What the GL kits' calls on this thread set on its current context since
// the state was last forgotten.
struct TKnownState {
  HGLRC Context = nullptr;
  uint32_t Epoch = 0;
  std::array<int8_t, CapabilityCount> Capabilities{Unknown, Unknown, Unknown, Unknown, Unknown, Unknown, Unknown};
  int8_t BlendSrc = Unknown, BlendDst = Unknown;
  // A separate flag, because every uint32_t, 0 included, can be a name passed to glBindTexture.
  bool TextureKnown = false;
  uint32_t Texture = 0;
  int8_t DepthWrite = Unknown;
  int8_t TexEnv = Unknown;
};

// GL's current context belongs to a thread, and so does this record; all kits on the thread share
// it, without a lock.
thread_local TKnownState ThreadState{};

// The thread's known state, cleared first when it belongs to another
// context or ForgetDrawKitState was called since it was last looked at.
TKnownState& Known() {
  TKnownState& K = ThreadState;
  const HGLRC Context = wglGetCurrentContext();
  const uint32_t Epoch = StateEpoch.load(std::memory_order_relaxed);
  // With epoch 4 in the record and 5 in StateEpoch, the record is emptied and stamped 5; the next
  // call finds them equal and keeps it.
  if (K.Context != Context || K.Epoch != Epoch) {
    K = TKnownState{};
    K.Context = Context;
    K.Epoch = Epoch;
  }
  return K;
}

// Notes Value in Known; true when it differs from what was known there, so
// that the call must reach GL.
bool Changes(int8_t& Known, int8_t Value) {
  const bool Differs = Known != Value;
  Known = Value;
  return Differs;
}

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

// Touches no record itself, so it may be called from any thread.
void ForgetDrawKitState() { StateEpoch.fetch_add(1, std::memory_order_relaxed); }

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

void CGLDrawKit::Enable(ECapability Cap) {
  // Changes stands left of the || so that an unfiltered call is noted too. Two Enable calls in a
  // row go from -1 to 1, which calls glEnable, then from 1 to 1, which a filtering kit drops.
  if (Changes(Known().Capabilities[static_cast<size_t>(Cap)], 1) || !Filter) glEnable(CapabilityOf(Cap));
}

void CGLDrawKit::Disable(ECapability Cap) {
  if (Changes(Known().Capabilities[static_cast<size_t>(Cap)], 0) || !Filter) glDisable(CapabilityOf(Cap));
}

void CGLDrawKit::BlendFunc(EBlendFactor Src, EBlendFactor Dst) {
  TKnownState& K = Known();
  // Both are noted before the test; joined by || directly, a changed Src would leave Dst
  // unrecorded.
  const bool SrcChanges = Changes(K.BlendSrc, static_cast<int8_t>(Src));
  const bool DstChanges = Changes(K.BlendDst, static_cast<int8_t>(Dst));
  if (SrcChanges || DstChanges || !Filter) glBlendFunc(FactorOf(Src), FactorOf(Dst));
}

void CGLDrawKit::BindTexture(uint32_t Name) {
  TKnownState& K = Known();
  // Must be worked out before the two writes below overwrite the old name.
  const bool Same = K.TextureKnown && K.Texture == Name;
  K.TextureKnown = true;
  K.Texture = Name;
  if (!Same || !Filter) glBindTexture(GL_TEXTURE_2D, Name);
}

void CGLDrawKit::DepthMask(bool Write) {
  if (Changes(Known().DepthWrite, Write ? 1 : 0) || !Filter) glDepthMask(Write ? GL_TRUE : GL_FALSE);
}

void CGLDrawKit::TexEnvMode(ETexEnv Mode) {
  if (Changes(Known().TexEnv, static_cast<int8_t>(Mode)) || !Filter)
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE,
              Mode == ETexEnv::Decal ? GL_DECAL : static_cast<GLint>(GL_COMBINE_VALUE));
}

void CGLDrawKit::SphereMapTexGen() {
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
}

// GL transforms the position by the model-view matrix in force at this call, so load that matrix
// first.
void CGLDrawKit::LightPosition(int Light, const float (&Position)[4]) {
  glLightfv(GL_LIGHT0 + Light, GL_POSITION, Position);
}

void CGLDrawKit::MaterialEmission(const float (&Colour)[4]) {
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, Colour);
}

// Keeps the old projection on GL's stack until PopProjection, which must follow. Both leave
// model-view mode selected, as LoadMatrix and PushMatrix act on whichever mode is current.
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
