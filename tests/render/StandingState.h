// Replays a recording kit's calls against the standing GL state that every
// drawing routine must leave behind, and names what it left changed.
#pragma once

#include <map>
#include <string>

#include "scene/BlockTestKit.h"

// Runs the recorded calls in order through a small model of GL state that starts at the standing
// values, then compares the model's final state with those values. A change that a later call
// undoes is not reported, since just the end state counts. The result is empty when everything
// matches; otherwise it holds names that each end in a space, such as "blending depth-writes ".
inline std::string StandingStateLeftChanged(const CRecordingKit& Kit) {
  using ECall = CRecordingKit::ECall;
  std::map<ECapability, bool> On{{ECapability::Texture2D, true},    {ECapability::Blend, true},
                                 {ECapability::DepthTest, true},    {ECapability::Lighting, false},
                                 {ECapability::TextureGenS, false}, {ECapability::TextureGenT, false}};
  bool StandingColour = true;
  bool DepthWrites = true;
  bool Combine = true;
  double BlendSrc = static_cast<double>(EBlendFactor::One);
  double BlendDst = static_cast<double>(EBlendFactor::OneMinusSrcAlpha);
  int Open = 0;
  for (const CRecordingKit::TCall& C : Kit.Calls) {
    // Cap has a meaning just for Enable and Disable; other kinds use V[0] differently.
    const auto Cap = static_cast<ECapability>(static_cast<int>(C.V[0]));
    switch (C.Kind) {
      case ECall::Enable: On[Cap] = true; break;
      case ECall::Disable: On[Cap] = false; break;
      // Counts as a change whatever the colour's value is; only RestoreColour puts it back.
      case ECall::Colour: StandingColour = false; break;
      case ECall::RestoreColour: StandingColour = true; break;
      case ECall::DepthMask: DepthWrites = C.V[0] != 0; break;
      case ECall::TexEnv: Combine = C.V[0] == static_cast<double>(ETexEnv::Combine); break;
      case ECall::Blend: BlendSrc = C.V[0]; BlendDst = C.V[1]; break;
      case ECall::Begin: ++Open; break;
      case ECall::End: --Open; break;
      default: break;
    }
  }
  std::string Changed;
  struct TStanding {
    ECapability Cap;
    const char* Name;
    bool On;
  };
  // The flags here must agree with the initial values of On, or an empty recording would be
  // reported as a change.
  static constexpr TStanding Standing[]{
      {ECapability::Texture2D, "texturing ", true},  {ECapability::Blend, "blending ", true},
      {ECapability::DepthTest, "depth-test ", true}, {ECapability::Lighting, "lighting ", false},
      {ECapability::TextureGenS, "texgen-s ", false}, {ECapability::TextureGenT, "texgen-t ", false}};
  for (const TStanding& S : Standing) {
    if (On[S.Cap] != S.On) Changed += S.Name;
  }
  if (!StandingColour) Changed += "colour ";
  if (!DepthWrites) Changed += "depth-writes ";
  if (!Combine) Changed += "tex-env ";
  if (BlendSrc != static_cast<double>(EBlendFactor::One) ||
      BlendDst != static_cast<double>(EBlendFactor::OneMinusSrcAlpha)) {
    Changed += "blend ";
  }
  if (Open != 0) Changed += "begin/end ";
  return Changed;
}
