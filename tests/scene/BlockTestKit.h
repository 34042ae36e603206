// Shared pieces of the scene-block tests: a frame state that the tests step by
// hand, a stand-in for the folds, a recording draw kit, and a block that
// records what the process asks it to draw.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/DrawKit.h"
#include "render/FrameState.h"
#include "scene/BasicB.h"
#include "scene/DBJoint.h"
#include "scene/DBTiming.h"

// The fields of a fold that a block reads. Folds are handed to the block as
// CFoldB1 pointers, which only the accessors below turn back into this.
struct TFakeFold {
  CBasicB* Content = nullptr;
  CBasicB* Focus = nullptr;
  std::vector<CBasicB*> Pressed;
  int PressFocused = 0;

  CFoldB1* AsFold() { return reinterpret_cast<CFoldB1*>(this); }
  static TFakeFold* Of(CFoldB1* Fold) { return reinterpret_cast<TFakeFold*>(Fold); }
};

inline void InstallFakeFolds() {
  FoldAccess.ContentOf = [](CFoldB1* F) { return TFakeFold::Of(F)->Content; };
  FoldAccess.FocusOf = [](CFoldB1* F) { return TFakeFold::Of(F)->Focus; };
  FoldAccess.FocusByPress = [](CFoldB1* F, CBasicB* Block) {
    TFakeFold::Of(F)->Focus = Block;
    TFakeFold::Of(F)->Pressed.push_back(Block);
    TFakeFold::Of(F)->PressFocused = 1;
  };
}

class CRecordingKit final : public CDrawKit {
 public:
  enum class ECall {
    LoadMatrix, Push, Pop, Colour, RestoreColour, Begin, End, Vertex, TexCoord, Normal, Enable, Disable, Blend, Bind,
    DepthMask, TexEnv, SphereMap, LightPosition, Emission, PushOrtho, PopProjection
  };
  struct TCall {
    ECall Kind;
    TMatrix Matrix{};
    double V[4]{};
  };
  std::vector<TCall> Calls;

  int Count(ECall Kind) const {
    int N = 0;
    for (const TCall& C : Calls) N += C.Kind == Kind;
    return N;
  }

  void LoadMatrix(const TMatrix& M) override { Calls.push_back({ECall::LoadMatrix, M, {}}); }
  void PushMatrix() override { Add(ECall::Push); }
  void PopMatrix() override { Add(ECall::Pop); }
  void Color4f(float R, float G, float B, float A) override { Add(ECall::Colour, R, G, B, A); }
  void RestoreColour() override { Add(ECall::RestoreColour); }
  void Begin(EPrimitive Mode) override { Add(ECall::Begin, static_cast<double>(Mode)); }
  void End() override { Add(ECall::End); }
  void Vertex3d(double X, double Y, double Z) override { Add(ECall::Vertex, X, Y, Z); }
  void TexCoord2d(double S, double T) override { Add(ECall::TexCoord, S, T); }
  void Normal3d(double X, double Y, double Z) override { Add(ECall::Normal, X, Y, Z); }
  void Enable(ECapability Cap) override { Add(ECall::Enable, static_cast<double>(Cap)); }
  void Disable(ECapability Cap) override { Add(ECall::Disable, static_cast<double>(Cap)); }
  void BlendFunc(EBlendFactor S, EBlendFactor D) override {
    Add(ECall::Blend, static_cast<double>(S), static_cast<double>(D));
  }
  void BindTexture(uint32_t Name) override { Add(ECall::Bind, Name); }
  void DepthMask(bool Write) override { Add(ECall::DepthMask, Write ? 1 : 0); }
  void TexEnvMode(ETexEnv Mode) override { Add(ECall::TexEnv, static_cast<double>(Mode)); }
  void SphereMapTexGen() override { Add(ECall::SphereMap); }
  void LightPosition(int Light, const float (&P)[4]) override {
    TCall C{ECall::LightPosition, {}, {P[0], P[1], P[2], P[3]}};
    C.Matrix[0] = Light;
    Calls.push_back(C);
  }
  void MaterialEmission(const float (&E)[4]) override { Add(ECall::Emission, E[0], E[1], E[2], E[3]); }
  void PushOrtho(double L, double R, double B, double T, double N, double F) override {
    TCall C{ECall::PushOrtho, {}, {L, R, B, T}};
    C.Matrix[0] = N;
    C.Matrix[1] = F;
    Calls.push_back(C);
  }
  void PopProjection() override { Add(ECall::PopProjection); }

 private:
  void Add(ECall Kind, double A = 0, double B = 0, double C = 0, double D = 0) {
    Calls.push_back({Kind, {}, {A, B, C, D}});
  }
};

// A block that records its visits and what it was asked to draw, and hands
// everything else to the base behaviour.
class CTestBlock : public CBasicB {
 public:
  CTestBlock(const std::string& Name, std::vector<std::string>* Log = nullptr)
      : CBasicB(nullptr, Name), Log(Log) {
    Level = 1;
  }

  std::vector<std::string>* Log;
  int Visits = 0;
  int Bodies = 0;
  int Controls = 0;
  uint8_t LastHighlighted = 0;
  TColor3f LastColour{};
  TMatrix LastBodyMatrix{};
  TVec3 LastExtent{};
  TVec3 LastGrowTo{};
  TMatrix LastMatrix{};
  int32_t LastDepth = 0;
  // A label painter that only records, as the text master would draw.
  bool PaintsLabels = false;

  void ProcessBlock(CBasicB* Block, const TVec3& Extent, const TVec3& GrowTo, int32_t Depth,
                    const TColor3f& Colour, double D, const TMatrix& Matrix) override {
    if (PaintsLabels) {
      LastMatrix = Matrix;
      LastExtent = Extent;
      LastDepth = Depth;
      if (Log != nullptr) Log->push_back("L");
      return;
    }
    ++Visits;
    LastMatrix = Matrix;
    LastExtent = Extent;
    LastGrowTo = GrowTo;
    LastDepth = Depth;
    if (Log != nullptr) Log->push_back(Name);
    CBasicB::ProcessBlock(Block, Extent, GrowTo, Depth, Colour, D, Matrix);
  }
  void DrawBody(CBasicB* Block, const TVec3& Size, const TColor3f& Colour, uint8_t Highlighted,
                const TMatrix& Matrix) override {
    ++Bodies;
    LastHighlighted = Highlighted;
    LastColour = Colour;
    LastBodyMatrix = Matrix;
    CBasicB::DrawBody(Block, Size, Colour, Highlighted, Matrix);
  }
  void DrawControls(const TVec3& Size, const TMatrix& Matrix) override {
    ++Controls;
    CBasicB::DrawControls(Size, Matrix);
  }
};

// A frame state stepped by hand, the tables built, fake folds installed and
// no draw kit; everything is put back afterwards.
class BlockTest : public ::testing::Test {
 protected:
  static constexpr int64_t FrameStep = 25000;

  void SetUp() override {
    InitTiming();
    BuildJointTable();
    InstallFakeFolds();
    Frame.FrameTime = 1000000;
    DrawingFold = nullptr;
    ActiveFold = nullptr;
  }
  void TearDown() override {
    DrawingFold = nullptr;
    ActiveFold = nullptr;
    DrawKit = nullptr;
    FoldAccess = {};
  }

  void NextFrame(int64_t Step = FrameStep) {
    Frame.PrevFrameTime = Frame.FrameTime;
    Frame.FrameTime = Frame.FrameTime + Step;
    Frame.PrevFrameNumber = Frame.FrameNumber;
    ++Frame.FrameNumber;
  }

  // Identity projection over a 200 x 200 viewport: a point (x, y, z) of the
  // frame lands at window ((x + 1) 100, (y + 1) 100) with depth (1 + z) / 2.
  void SimpleProjection() {
    Frame.Projection = IdentityMatrix;
    Frame.Viewport = {0, 0, 200, 200};
    Frame.ViewRect = {0, 0, 200, 200};
  }

  static TMatrix Translation(double X, double Y, double Z) {
    TMatrix M = IdentityMatrix;
    M[12] = X;
    M[13] = Y;
    M[14] = Z;
    return M;
  }

  CFrameState Frame;
  TFakeFold Fold;
};
