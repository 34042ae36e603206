#include "render/Primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "render/StandingState.h"
#include "render/Texture.h"
#include "scene/BlockTestKit.h"
#include "scene/DBGLMatrix.h"

namespace {

using ECall = CRecordingKit::ECall;

struct TVertex {
  TVec3 Position;
  TVec3 Normal;
  double S, T;
};

// The vertices as GL would see them, each with the normal and texture
// coordinate current when it was given.
std::vector<TVertex> VerticesOf(const CRecordingKit& Kit) {
  std::vector<TVertex> Out;
  TVec3 Normal{};
  double S = 0, T = 0;
  for (const CRecordingKit::TCall& C : Kit.Calls) {
    if (C.Kind == ECall::Normal) Normal = {C.V[0], C.V[1], C.V[2]};
    if (C.Kind == ECall::TexCoord) S = C.V[0], T = C.V[1];
    if (C.Kind == ECall::Vertex) Out.push_back({{C.V[0], C.V[1], C.V[2]}, Normal, S, T});
  }
  return Out;
}

const CRecordingKit::TCall* FirstOf(const CRecordingKit& Kit, ECall Kind) {
  for (const CRecordingKit::TCall& C : Kit.Calls) {
    if (C.Kind == Kind) return &C;
  }
  return nullptr;
}

std::vector<const CRecordingKit::TCall*> AllOf(const CRecordingKit& Kit, ECall Kind) {
  std::vector<const CRecordingKit::TCall*> Out;
  for (const CRecordingKit::TCall& C : Kit.Calls) {
    if (C.Kind == Kind) Out.push_back(&C);
  }
  return Out;
}

void ExpectVec(const TVec3& Got, const TVec3& Want) {
  for (size_t I = 0; I < 3; ++I) EXPECT_NEAR(Got[I], Want[I], 1e-12) << "axis " << I;
}

class PrimitivesTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    DrawKit = &Kit;
  }
  CRecordingKit Kit;
  const TMatrix M = Translation(1, 2, 3);
};

TEST_F(PrimitivesTest, GridOfFiveDrawsTwelveLinesAtFifthSteps) {
  DrawGrid(5, M, 0.7);
  const auto V = VerticesOf(Kit);
  ASSERT_EQ(V.size(), 24u);
  std::set<long> Vertical, Horizontal;
  for (size_t L = 0; L < V.size(); L += 2) {
    const TVec3 &A = V[L].Position, &B = V[L + 1].Position;
    if (A[0] == B[0]) {
      EXPECT_EQ(A[1], 0);
      EXPECT_EQ(B[1], 1);
      Vertical.insert(std::lround(A[0] * 10));
    } else {
      EXPECT_EQ(A[1], B[1]);
      EXPECT_EQ(A[0], 0);
      EXPECT_EQ(B[0], 1);
      Horizontal.insert(std::lround(A[1] * 10));
    }
  }
  const std::set<long> Steps{0, 2, 4, 6, 8, 10};
  EXPECT_EQ(Vertical, Steps);
  EXPECT_EQ(Horizontal, Steps);
  const auto* Colour = FirstOf(Kit, ECall::Colour);
  ASSERT_NE(Colour, nullptr);
  EXPECT_EQ(Colour->V[1], 1);
  EXPECT_FLOAT_EQ(static_cast<float>(Colour->V[3]), 0.7f);
  EXPECT_EQ(FirstOf(Kit, ECall::LoadMatrix)->Matrix, M);
  EXPECT_EQ(FirstOf(Kit, ECall::Begin)->V[0], static_cast<double>(EPrimitive::Lines));
  EXPECT_EQ(StandingStateLeftChanged(Kit), "");
}

TEST_F(PrimitivesTest, GridBelowOneLineCountsAsOne) {
  DrawGrid(0, M, 1);
  const auto V = VerticesOf(Kit);
  ASSERT_EQ(V.size(), 8u);
  for (const TVertex& X : V) {
    for (double C : X.Position) EXPECT_TRUE(std::isfinite(C));
  }
}

TEST_F(PrimitivesTest, CubeNormalsPointInsideWithHalfLength) {
  Kit.Begin(EPrimitive::Quads);
  DrawTexturedCube({0.1f, 0.2f, 0.3f}, 0.5f);
  Kit.End();
  const auto V = VerticesOf(Kit);
  ASSERT_EQ(V.size(), 24u);
  for (const TVertex& X : V) {
    const TVec3& N = X.Normal;
    EXPECT_DOUBLE_EQ(std::hypot(N[0], N[1], N[2]), 0.5);
    double Towards = 0;
    for (size_t I = 0; I < 3; ++I) {
      EXPECT_GE(X.Position[I], -1);
      EXPECT_LE(X.Position[I], 0);
      Towards += N[I] * (-0.5 - X.Position[I]);
    }
    EXPECT_GT(Towards, 0);
  }
}

TEST_F(PrimitivesTest, TexturedQuadOrder) {
  EmitTexturedQuad({0, 1, 0}, 0.25f);
  const auto V = VerticesOf(Kit);
  ASSERT_EQ(V.size(), 4u);
  const double Want[4][5] = {{0, 0, 0, 0, 0}, {0, 1, 1, 0, 0}, {1, 0, 1, 1, 0}, {1, 1, 0, 1, 0}};
  for (size_t I = 0; I < 4; ++I) {
    EXPECT_EQ(V[I].S, Want[I][0]);
    EXPECT_EQ(V[I].T, Want[I][1]);
    ExpectVec(V[I].Position, {Want[I][2], Want[I][3], Want[I][4]});
  }
}

TEST_F(PrimitivesTest, ShimmerNormalsSwayAroundTwoTenths) {
  const TVec3 S{2, 3, 4};
  Frame.FrameTime = 0;
  DrawShimmerQuad(S, 0.75);
  auto V = VerticesOf(Kit);
  ASSERT_EQ(V.size(), 4u);
  for (const TVertex& X : V) {
    for (double C : X.Normal) EXPECT_DOUBLE_EQ(std::fabs(C), 0.2);
  }
  // nnF fnF ffF nfF with n = -(1 - s) S, f = -s S, F = -S.
  ExpectVec(V[0].Position, {-0.5, -0.75, -4});
  ExpectVec(V[1].Position, {-1.5, -0.75, -4});
  ExpectVec(V[2].Position, {-1.5, -2.25, -4});
  ExpectVec(V[3].Position, {-0.5, -2.25, -4});
  EXPECT_EQ(V[0].Normal[0], -0.2);
  EXPECT_EQ(V[2].Normal[1], 0.2);

  Kit.Calls.clear();
  Frame.FrameTime = 7654321012;
  DrawShimmerQuad(S, 0.75);
  V = VerticesOf(Kit);
  bool Moved = false;
  for (const TVertex& X : V) {
    for (double C : X.Normal) {
      EXPECT_GE(std::fabs(C), 0.1);
      EXPECT_LE(std::fabs(C), 0.3);
      Moved = Moved || std::fabs(std::fabs(C) - 0.2) > 1e-3;
    }
  }
  EXPECT_TRUE(Moved);
}

TEST_F(PrimitivesTest, BevelSlabFollowsTheCodeTable) {
  const TVec3 S{2, 3, 4};
  const double Split = 0.75;
  DrawBevelSlab(S, Split);
  const auto Begins = AllOf(Kit, ECall::Begin);
  ASSERT_EQ(Begins.size(), 2u);
  EXPECT_EQ(Begins[0]->V[0], static_cast<double>(EPrimitive::Quads));
  EXPECT_EQ(Begins[1]->V[0], static_cast<double>(EPrimitive::Triangles));
  EXPECT_EQ(Kit.Count(ECall::End), 2);
  const auto V = VerticesOf(Kit);
  ASSERT_EQ(V.size(), 16u * 4 + 8u * 3);

  const auto Code = [&](const char* C) {
    TVec3 P{};
    for (size_t A = 0; A < 3; ++A) {
      P[A] = C[A] == 'n' ? -(1 - Split) * S[A] : C[A] == 'f' ? -Split * S[A] : C[A] == 'F' ? -S[A] : 0;
    }
    return P;
  };
  struct TCase {
    size_t Vertex;
    const char* Codes;
    TVec3 Normal;
  };
  const TCase Cases[] = {
      {0, "nFn", {0, -0.2, 0}},           // quad 1
      {3, "fFn", {0, -0.2, 0}},
      {5, "f0n", {0, 0.2, 0}},            // quad 2
      {8, "Fnn", {0.2, -0.2, -0.2}},      // quad 3, one normal per vertex
      {9, "Ffn", {0.2, 0.2, -0.2}},
      {10, "Fff", {0.2, 0.2, 0.2}},
      {11, "Fnf", {0.2, -0.2, 0.2}},
      {12, "0nn", {0.2, 0, 0}},           // quad 4
      {22, "Fnf", {0.2, 0, 0}},           // quad 6
      {44, "fFn", {0.2, 0, 0}},           // quad 12
      {63, "fn0", {0.2, 0, 0}},           // quad 16
      {64, "nFf", {0.2, 0, 0}},           // triangle 1
      {76, "n0f", {0.2, 0, 0}},           // triangle 5
      {87, "nn0", {0.2, 0, 0}},           // triangle 8
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Vertex);
    ExpectVec(V[C.Vertex].Position, Code(C.Codes));
    ExpectVec(V[C.Vertex].Normal, C.Normal);
  }
  // The face at z = 0 stays open and the top is the shimmer quad's.
  for (size_t Q = 0; Q < 16; ++Q) {
    int AtZero = 0, AtTop = 0;
    for (size_t I = 0; I < 4; ++I) {
      AtZero += V[Q * 4 + I].Position[2] == 0;
      AtTop += V[Q * 4 + I].Position[2] == -S[2];
    }
    EXPECT_LT(AtZero, 4) << "quad " << Q + 1;
    EXPECT_LT(AtTop, 4) << "quad " << Q + 1;
  }
}

TEST_F(PrimitivesTest, LitVariantsSwitchLightingAroundTheGeometry) {
  DrawLitBevelSlab({2, 2, 0.08}, 0.97);
  EXPECT_EQ(Kit.Calls.front().Kind, ECall::Enable);
  EXPECT_EQ(Kit.Calls.front().V[0], static_cast<double>(ECapability::Lighting));
  EXPECT_EQ(Kit.Calls.back().Kind, ECall::Disable);
  EXPECT_EQ(Kit.Calls.back().V[0], static_cast<double>(ECapability::Lighting));
  Kit.Calls.clear();
  DrawLitShimmerQuad({2, 2, 0.08}, 0.97);
  EXPECT_EQ(Kit.Count(ECall::Vertex), 4);
  EXPECT_EQ(StandingStateLeftChanged(Kit), "");
}

TEST_F(PrimitivesTest, ProgressPieByFraction) {
  const TVec3 S{2, 3, 4};
  struct TCase {
    double F;
    int Vertices;
    double SquareAlpha;
    double GridAlpha;  // 0: no grid
  };
  const TCase Cases[] = {{0, 0, 0, 0}, {-0.5, 0, 0, 0}, {0.03, 4, 0.03, 0}, {0.3, 4 + 24, 0.3, 0.45}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.F);
    Kit.Calls.clear();
    DrawProgressPie(S, M, C.F);
    EXPECT_EQ(Kit.Count(ECall::Vertex), C.Vertices);
    EXPECT_EQ(StandingStateLeftChanged(Kit), "");
    TMatrix Scaled;
    MatrixScaleCopy(Scaled, M, -2, -3, -4);
    EXPECT_EQ(FirstOf(Kit, ECall::LoadMatrix)->Matrix, Scaled);
    const auto* Writes = FirstOf(Kit, ECall::DepthMask);
    ASSERT_NE(Writes, nullptr);
    EXPECT_EQ(Writes->V[0], 0);
    const auto Colours = AllOf(Kit, ECall::Colour);
    ASSERT_EQ(Colours.size(), static_cast<size_t>((C.SquareAlpha > 0) + (C.GridAlpha > 0)));
    if (C.SquareAlpha > 0) {
      EXPECT_EQ(Colours[0]->V[0], 0);
      EXPECT_EQ(Colours[0]->V[1], 1);
      EXPECT_EQ(Colours[0]->V[2], 0);
      EXPECT_FLOAT_EQ(static_cast<float>(Colours[0]->V[3]), static_cast<float>(C.SquareAlpha));
    }
    if (C.GridAlpha > 0) {
      EXPECT_FLOAT_EQ(static_cast<float>(Colours[1]->V[3]), static_cast<float>(C.GridAlpha));
      EXPECT_EQ(AllOf(Kit, ECall::LoadMatrix).back()->Matrix, Scaled);
    }
  }
}

class WindowPictureTest : public PrimitivesTest {
 protected:
  void SetUp() override {
    PrimitivesTest::SetUp();
    Picture.GLName = 17;
    Picture.Kind = Picture.TexKind = 1;
    Picture.TexWidth = 128;
    Picture.TexHeight = 64;
  }
  TTexture Picture;
};

TEST_F(WindowPictureTest, CroppedToTheBoxAtOneTwentyEighthUnitsPerPixel) {
  Picture.Box = {10, 74, 2, 50};
  DrawWindowPictureQuad(&Picture, 256, 64, {0, 0, 0.5}, M);
  TMatrix Scaled;
  MatrixScaleCopy(Scaled, M, 2, 0.5, 0.5);
  EXPECT_EQ(FirstOf(Kit, ECall::LoadMatrix)->Matrix, Scaled);
  EXPECT_EQ(FirstOf(Kit, ECall::Bind)->V[0], 17);
  const auto V = VerticesOf(Kit);
  ASSERT_EQ(V.size(), 4u);
  const double Want[4][4] = {{10 / 128.0, 1 - 50 / 64.0, 0, -1},
                             {74 / 128.0, 1 - 50 / 64.0, -1, -1},
                             {74 / 128.0, 1 - 2 / 64.0, -1, 0},
                             {10 / 128.0, 1 - 2 / 64.0, 0, 0}};
  for (size_t I = 0; I < 4; ++I) {
    EXPECT_DOUBLE_EQ(V[I].S, Want[I][0]);
    EXPECT_DOUBLE_EQ(V[I].T, Want[I][1]);
    ExpectVec(V[I].Position, {Want[I][2], Want[I][3], 0});
  }
  // Opaque pictures go unblended, and blending comes back.
  const auto* Off = FirstOf(Kit, ECall::Disable);
  ASSERT_NE(Off, nullptr);
  EXPECT_EQ(Off->V[0], static_cast<double>(ECapability::Blend));
  EXPECT_EQ(StandingStateLeftChanged(Kit), "");
}

TEST_F(WindowPictureTest, AlphaPicturesStayBlended) {
  Picture.Kind = Picture.TexKind = 2;
  DrawWindowPictureQuad(&Picture, 256, 64, {0, 0, 1}, M);
  EXPECT_EQ(Kit.Count(ECall::Disable), 0);
  EXPECT_EQ(Kit.Count(ECall::Enable), 0);
  EXPECT_EQ(Kit.Count(ECall::Vertex), 4);
}

// The capture thread writes Kind for the next picture while this one is
// drawn: only the kind the upload kept may decide the blending.
TEST_F(WindowPictureTest, BlendingFollowsTheUploadedPictureNotTheOneBeingCaptured) {
  struct TCase {
    uint8_t Uploaded, Capturing;
    bool Blended;
  };
  for (const TCase C : {TCase{1, 2, false}, TCase{2, 1, true}}) {
    SCOPED_TRACE(int{C.Uploaded});
    Kit.Calls.clear();
    Picture.TexKind = C.Uploaded;
    Picture.Kind = C.Capturing;
    DrawWindowPictureQuad(&Picture, 256, 64, {0, 0, 1}, M);
    EXPECT_EQ(Kit.Count(ECall::Disable), C.Blended ? 0 : 1);
  }
}

TEST_F(WindowPictureTest, EmptyBoxUsesOneCornerTexel) {
  Picture.Box = {0, 0, 0, 0};
  DrawWindowPictureQuad(&Picture, 256, 64, {0, 0, 1}, M);
  for (const TVertex& X : VerticesOf(Kit)) {
    EXPECT_EQ(X.S, 0);
    EXPECT_EQ(X.T, 1);
  }
}

TEST_F(WindowPictureTest, PictureWithoutTextureSizeGivesFiniteCoordinates) {
  Picture.Box = {0, 10, 1, 10};
  Picture.TexWidth = 0;
  Picture.TexHeight = 0;
  DrawWindowPictureQuad(&Picture, 256, 64, {0, 0, 1}, M);
  const auto V = VerticesOf(Kit);
  ASSERT_EQ(V.size(), 4u);
  for (const TVertex& X : V) {
    EXPECT_TRUE(std::isfinite(X.S));
    EXPECT_TRUE(std::isfinite(X.T));
  }
}

TEST_F(WindowPictureTest, NoPictureDrawsNothing) {
  DrawWindowPictureQuad(nullptr, 256, 64, {0, 0, 1}, M);
  EXPECT_TRUE(Kit.Calls.empty());
}

TEST_F(PrimitivesTest, DefaultBodyTexturedOnlyWithAValidPicture) {
  CTestBlock B("b");
  B.BodyAlpha = 0.6;
  TTexture T;
  T.GLName = 5;
  T.Valid = 0;
  B.Picture = &T;
  DrawDefaultBody(&B, {2, 3, 4}, {1, 0, 0}, M);
  EXPECT_EQ(Kit.Count(ECall::Bind), 0);
  TMatrix Scaled;
  MatrixScaleCopy(Scaled, M, 2, 3, 4);
  EXPECT_EQ(FirstOf(Kit, ECall::LoadMatrix)->Matrix, Scaled);
  EXPECT_FLOAT_EQ(static_cast<float>(FirstOf(Kit, ECall::Colour)->V[3]), 0.6f);
  EXPECT_EQ(StandingStateLeftChanged(Kit), "");

  Kit.Calls.clear();
  T.Valid = 1;
  DrawDefaultBody(&B, {2, 3, 4}, {1, 0, 0}, M);
  EXPECT_EQ(FirstOf(Kit, ECall::Bind)->V[0], 5);
  EXPECT_EQ(FirstOf(Kit, ECall::LoadMatrix)->Matrix, M);
  EXPECT_EQ(Kit.Count(ECall::Vertex), 24);
  EXPECT_EQ(StandingStateLeftChanged(Kit), "");
}

TEST_F(PrimitivesTest, NoKitDrawsNothing) {
  DrawKit = nullptr;
  DrawGrid(5, M, 1);
  DrawProgressPie({1, 1, 1}, M, 0.5);
  DrawBevelSlab({1, 1, 1}, 0.9);
  DrawLitShimmerQuad({1, 1, 1}, 0.9);
  EXPECT_TRUE(Kit.Calls.empty());
}

}  // namespace
