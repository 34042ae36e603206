/*
 * Checks the drawing of an icon's picture and of the base beneath it without a graphics context.
 * DrawKit points at a recorder, the drawing functions run against it, and the tests then read back
 * the kind, order and arguments of the recorded calls. The theme and the environment pictures are
 * globals that steer the base, so the fixture sets them up before each test and restores or clears
 * them after it. Tests that draw repeatedly clear the recording between runs, since counts and
 * positions refer to the whole of it.
 */
#include "render/IconDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/Settings.h"
#include "render/StandingState.h"
#include "render/Texture.h"
#include "scene/BlockTestKit.h"
#include "scene/DBGLMatrix.h"

namespace {

using ECall = CRecordingKit::ECall;

// Returns pointers into the recording in call order, so fetch them after drawing and drop them
// once Calls is cleared. Because they are not copies, tests can compare addresses to find where a
// call stands in the sequence.
std::vector<const CRecordingKit::TCall*> AllOf(const CRecordingKit& Kit, ECall Kind) {
  std::vector<const CRecordingKit::TCall*> Out;
  for (const CRecordingKit::TCall& C : Kit.Calls) {
    if (C.Kind == Kind) Out.push_back(&C);
  }
  return Out;
}

class IconDrawTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    // Tests overwrite the global theme freely; this copy is what TearDown puts back.
    SavedTheme = Theme;
    DrawKit = &Kit;
    // Distinct names let a recorded bind tell which picture was chosen.
    Own.GLName = 11;
    Gold.GLName = 21;
    Ice.GLName = 22;
    Pearl.GLName = 23;
    IconGoldTexture = &Gold;
    IconIceTexture = &Ice;
    IconPearlTexture = &Pearl;
  }
  void TearDown() override {
    Theme = SavedTheme;
    IconGoldTexture = IconIceTexture = IconPearlTexture = nullptr;
    // The globals are cleared first because they point at members of this fixture, which are
    // destroyed after the test.
    BlockTest::TearDown();
  }

  TTheme SavedTheme{};
  CRecordingKit Kit;
  TTexture Own, Gold, Ice, Pearl;
};

TEST_F(IconDrawTest, QuadFacesTheCameraAndKeepsTheScale) {
  // A frame turned about a skew axis and scaled by (2, 3, 4): the quad must
  // lose the turn and keep the scale.
  TMatrix M = MatrixMultiply(Translation(5, 6, 7), MatrixRotation(30, {1, 1, 0}));
  MatrixScaleCopy(M, M, 2, 3, 4);
  TMatrix Moved;
  // This must be worked out before drawing, because DrawIconQuad overwrites M. It holds the
  // expected origin: M shifted by -2 along its own, turned and scaled, second axis.
  MatrixTranslateCopy(Moved, M, 0, -2, 0);
  Own.Width = 48;
  Own.TexWidth = 64;
  Own.Height = 40;
  Own.TexHeight = 64;
  DrawIconQuad(Own, M);

  const double Lengths[3] = {2, 3, 4};
  for (size_t Column = 0; Column < 3; ++Column) {
    for (size_t Row = 0; Row < 4; ++Row) {
      // Matrices are stored column by column. Each of the first three columns must be the camera's
      // column times that axis's scale, so nothing of the 30 degree turn remains.
      EXPECT_NEAR(M[Column * 4 + Row], CameraMatrix[Column * 4 + Row] * Lengths[Column], 1e-12)
          << Column << "," << Row;
    }
  }
  // Elements 12 to 15 are the translation, which must survive the replacement of the axes.
  for (size_t Row = 12; Row < 16; ++Row) EXPECT_NEAR(M[Row], Moved[Row], 1e-12);
  const auto Loads = AllOf(Kit, ECall::LoadMatrix);
  ASSERT_EQ(Loads.size(), 1u);
  EXPECT_EQ(Loads[0]->Matrix, M);

  EXPECT_EQ(AllOf(Kit, ECall::Bind).at(0)->V[0], 11);
  const auto Coords = AllOf(Kit, ECall::TexCoord);
  const auto Vertices = AllOf(Kit, ECall::Vertex);
  ASSERT_EQ(Coords.size(), 4u);
  ASSERT_EQ(Vertices.size(), 4u);
  // Each row is texture s, t, then vertex x, y. The picture fills 48 of 64 columns, so s ends at
  // 0.75, and 40 of 64 rows at the upper end, so t runs from 0.375 to 1.
  const double Want[4][4] = {{0, 1 - 40 / 64.0, -0.18, 0.18},
                             {0.75, 1 - 40 / 64.0, -1.82, 0.18},
                             {0.75, 1, -1.82, 1.82},
                             {0, 1, -0.18, 1.82}};
  for (size_t I = 0; I < 4; ++I) {
    EXPECT_DOUBLE_EQ(Coords[I]->V[0], Want[I][0]);
    EXPECT_DOUBLE_EQ(Coords[I]->V[1], Want[I][1]);
    EXPECT_DOUBLE_EQ(Vertices[I]->V[0], Want[I][2]);
    EXPECT_DOUBLE_EQ(Vertices[I]->V[1], Want[I][3]);
  }
  const auto Blends = AllOf(Kit, ECall::Blend);
  // One call switches to alpha blending and the other ends it.
  ASSERT_EQ(Blends.size(), 2u);
  EXPECT_EQ(Blends[0]->V[0], static_cast<double>(EBlendFactor::SrcAlpha));
  EXPECT_EQ(StandingStateLeftChanged(Kit), "");
}

TEST_F(IconDrawTest, QuadOfAnUnloadedPictureStaysFinite) {
  TMatrix M = IdentityMatrix;
  // Width over texture width would be 0 / 0 here, and a NaN coordinate would reach the graphics
  // library unless the division is guarded.
  DrawIconQuad(Own, M);  // all sizes 0
  for (const auto* C : AllOf(Kit, ECall::TexCoord)) {
    EXPECT_TRUE(std::isfinite(C->V[0]));
    EXPECT_TRUE(std::isfinite(C->V[1]));
  }
}

TEST_F(IconDrawTest, BaseTakesItsEnvironmentPictureFromTheTheme) {
  struct TCase {
    int32_t BaseImage;
    double Bound;  // -1: nothing bound
  };
  // Image 0 means the icon's own picture and 1 to 3 the shared gold, ice and pearl ones. Values
  // outside that range bind nothing.
  const TCase Cases[] = {{0, 11}, {1, 21}, {2, 22}, {3, 23}, {5, -1}, {-1, -1}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.BaseImage);
    Kit.Calls.clear();
    Theme.BaseImage = C.BaseImage;
    DrawIconBase(&Own, IdentityMatrix, 0);
    const auto Binds = AllOf(Kit, ECall::Bind);
    if (C.Bound < 0) {
      EXPECT_TRUE(Binds.empty());
    } else {
      ASSERT_EQ(Binds.size(), 1u);
      EXPECT_EQ(Binds[0]->V[0], C.Bound);
    }
    // The geometry does not depend on a picture being bound: 4 vertices for the top and 64 + 24
    // for the slab, 92 in all cases.
    EXPECT_EQ(Kit.Count(ECall::Vertex), 4 + 16 * 4 + 8 * 3);
  }
  // Pictures not loaded yet, and an icon without one.
  IconIceTexture = nullptr;
  Theme.BaseImage = 2;
  Kit.Calls.clear();
  DrawIconBase(&Own, IdentityMatrix, 0);
  EXPECT_EQ(Kit.Count(ECall::Bind), 0);
  Theme.BaseImage = 0;
  // Image 0 asks for the icon's own picture, so a null one must be tolerated and simply not bound.
  DrawIconBase(nullptr, IdentityMatrix, 0);
  EXPECT_EQ(Kit.Count(ECall::Bind), 0);
}

TEST_F(IconDrawTest, BaseIsLiftedLitAndSphereMapped) {
  const TMatrix M = Translation(1, 2, 3);
  DrawIconBase(&Own, M, 0);
  TMatrix Lifted;
  // The lift is 0.09 along the matrix's own third axis; the single matrix load shows that top and
  // slab share it.
  MatrixTranslateCopy(Lifted, M, 0, 0, 0.09);
  const auto Loads = AllOf(Kit, ECall::LoadMatrix);
  ASSERT_EQ(Loads.size(), 1u);
  EXPECT_EQ(Loads[0]->Matrix, Lifted);
  EXPECT_EQ(Kit.Count(ECall::SphereMap), 1);
  int LitParts = 0, TexGen = 0, Rescale = 0;
  for (const auto* C : AllOf(Kit, ECall::Enable)) {
    // The recorder keeps arguments as doubles, so the capability is converted back before
    // comparing.
    const auto Cap = static_cast<ECapability>(static_cast<int>(C->V[0]));
    LitParts += Cap == ECapability::Lighting;
    TexGen += Cap == ECapability::TextureGenS || Cap == ECapability::TextureGenT;
    Rescale += Cap == ECapability::RescaleNormal;
  }
  // Lighting is switched on once for each of the two parts, while the two texture generation
  // enables are one for S and one for T.
  EXPECT_EQ(LitParts, 2);
  EXPECT_EQ(TexGen, 2);
  EXPECT_EQ(Rescale, 1);
  // The top is the slab's size: (2, 2) across, 0.08 deep.
  const auto Vertices = AllOf(Kit, ECall::Vertex);
  ASSERT_FALSE(Vertices.empty());
  EXPECT_NEAR(Vertices[0]->V[0], -0.06, 1e-12);
  // Together with the lift of 0.09 this puts the top at 0.01 on the caller's third axis.
  EXPECT_NEAR(Vertices[0]->V[2], -0.08, 1e-12);
  EXPECT_EQ(StandingStateLeftChanged(Kit), "");
}

TEST_F(IconDrawTest, GlowMixesTheEmissionAndPutsItBack) {
  Theme.Emission = {0.2f, 0.4f, 0.6f, 0.5f};
  Theme.IconTextHighlight = {1.0f, 0.0f, 0.6f};
  DrawIconBase(&Own, IdentityMatrix, 0);
  // With no glow the emission is left alone entirely, so there is nothing to put back.
  EXPECT_EQ(Kit.Count(ECall::Emission), 0);

  Kit.Calls.clear();
  DrawIconBase(&Own, IdentityMatrix, 0.5);
  const auto Emissions = AllOf(Kit, ECall::Emission);
  ASSERT_EQ(Emissions.size(), 2u);
  EXPECT_EQ(&Kit.Calls.front(), Emissions[0]);  // before any geometry
  // Half glow is the midpoint of theme emission and highlight: red (0.2 + 1.0) / 2 = 0.6, green
  // (0.4 + 0) / 2 = 0.2, blue stays 0.6. The highlight has no alpha, so the theme's 0.5 is kept.
  EXPECT_FLOAT_EQ(static_cast<float>(Emissions[0]->V[0]), 0.6f);
  EXPECT_FLOAT_EQ(static_cast<float>(Emissions[0]->V[1]), 0.2f);
  EXPECT_FLOAT_EQ(static_cast<float>(Emissions[0]->V[2]), 0.6f);
  EXPECT_FLOAT_EQ(static_cast<float>(Emissions[0]->V[3]), 0.5f);
  // Restoring has to be the very last call, or part of the base would be drawn without the glow.
  EXPECT_EQ(&Kit.Calls.back(), Emissions[1]);
  for (size_t I = 0; I < 4; ++I) {
    EXPECT_FLOAT_EQ(static_cast<float>(Emissions[1]->V[I]), Theme.Emission[I]);
  }
}

TEST_F(IconDrawTest, BorderAndBlendSwitches) {
  struct TCase {
    int32_t BordersOff, BlendOn;
    int TexEnvs, Blends;
  };
  // The two switches are independent: borders account for a pair of texture environment calls,
  // blending for a pair of blend calls, and each combination is tried.
  const TCase Cases[] = {{0, 0, 2, 0}, {1, 0, 0, 0}, {0, 1, 2, 2}, {1, 1, 0, 2}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.BordersOff << C.BlendOn);
    Kit.Calls.clear();
    Theme.BordersOff = C.BordersOff;
    Theme.BlendOn = C.BlendOn;
    DrawIconBase(&Own, IdentityMatrix, 0);
    const auto Envs = AllOf(Kit, ECall::TexEnv);
    ASSERT_EQ(static_cast<int>(Envs.size()), C.TexEnvs);
    if (C.TexEnvs != 0) {
      // Decal covers the slab alone: the shimmer top is already drawn.
      EXPECT_EQ(Envs[0]->V[0], static_cast<double>(ETexEnv::Decal));
      int VerticesBefore = 0;
      for (const auto& Call : Kit.Calls) {
        // Comparing addresses finds the first environment call's place in the recording, so only
        // vertices drawn before it are counted.
        if (&Call == Envs[0]) break;
        VerticesBefore += Call.Kind == ECall::Vertex;
      }
      EXPECT_EQ(VerticesBefore, 4);
    }
    const auto Blends = AllOf(Kit, ECall::Blend);
    ASSERT_EQ(static_cast<int>(Blends.size()), C.Blends);
    if (C.Blends != 0) {
      // The base blends by source colour, unlike the icon picture, which blends by source alpha.
      EXPECT_EQ(Blends[0]->V[0], static_cast<double>(EBlendFactor::SrcColor));
      EXPECT_EQ(Blends[0]->V[1], static_cast<double>(EBlendFactor::OneMinusSrcColor));
    }
    EXPECT_EQ(StandingStateLeftChanged(Kit), "");
  }
}

}  // namespace
