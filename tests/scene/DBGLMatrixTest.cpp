/*
 * Checks the matrix helpers and the tables derived from a window size: a plane for each depth
 * level, the anchor matrices placed on those planes and the joint table. FrameFor supplies the
 * viewport and projection, BuildDepthTable fills the global tables through a projector, and the
 * tests compare them with values worked out from the frustum. Two substitute projectors force an
 * exact search hit and a failed unprojection. The tables outlive a test, so tests build what they
 * read and rebuild what they spoil.
 */
#include "scene/DBGLMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "scene/DBJoint.h"

namespace {

// The frame set-up of a window of W x H pixels, as BeginFrame leaves it.
TDepthFrame FrameFor(int32_t W, int32_t H) {
  TDepthFrame F;
  F.Viewport = {0, 0, W, H};
  F.ViewRect = {0, 0, W, H};
  EXPECT_TRUE(FrameProjection(W, H, F.Projection));
  return F;
}

void ExpectNear(const TVec3& A, const TVec3& B, double Tolerance) {
  for (int I = 0; I < 3; ++I) EXPECT_NEAR(A[I], B[I], Tolerance) << "component " << I;
}

void ExpectMatrixNear(const TMatrix& A, const TMatrix& B, double Tolerance) {
  for (int I = 0; I < 16; ++I) EXPECT_NEAR(A[I], B[I], Tolerance) << "element " << I;
}

TMatrix Translation(double X, double Y, double Z) {
  TMatrix M = IdentityMatrix;
  // Matrices are stored by columns, as in OpenGL, so the fourth column, elements 12 to 14, holds
  // the translation.
  M[12] = X;
  M[13] = Y;
  M[14] = Z;
  return M;
}

const CMathProjector Glu;

// The plane on which one unit spans 128 / t pixels, from the frustum's geometry.
double PlaneOf(double Factor, double H) { return Factor * H / 76.8 - 1; }

TEST(DepthTable, SearchFor1920x1080FindsEveryPlane) {
  ASSERT_TRUE(BuildDepthTable(FrameFor(1920, 1080), Glu));
  EXPECT_NEAR(DepthTable[7].Z, 13.0625, 1e-9);
  EXPECT_NEAR(DepthTable[134].Z, 1799, 1e-9);
  for (int32_t L = 0; L < DepthLevelCount; ++L)
    EXPECT_NEAR(DepthTable[L].Z, PlaneOf(LevelToFactor(L), 1080), 1e-9) << "level " << L;

  // At 128 pixels per unit the 1920 x 1080 view is 15 x 8.4375 units; the
  // camera mirrors x, so the left edge lies at scene x = +7.5.
  const TDepthLevel& D = DepthTable[7];
  ExpectNear(D.BottomLeft, {7.5, -4.21875, 13.0625}, 1e-9);
  ExpectNear(D.BottomRight, {-7.5, -4.21875, 13.0625}, 1e-9);
  ExpectNear(D.TopLeft, {7.5, 4.21875, 13.0625}, 1e-9);
  ExpectNear(D.TopRight, {-7.5, 4.21875, 13.0625}, 1e-9);

  // Window depth is the same all over a plane parallel to the window, so a point on the view axis
  // stands for the whole level.
  TVec3 Win{};
  ASSERT_TRUE(Glu.Project({0, 0, D.Z}, CameraMatrix, FrameFor(1920, 1080).Projection, {0, 0, 1920, 1080}, Win));
  EXPECT_NEAR(D.WindowDepth, Win[2], 1e-12);
  EXPECT_GT(D.WindowDepth, 0);
  EXPECT_LT(D.WindowDepth, 1);
}

TEST(DepthTable, FactorsBeyondTheFarBoundKeepTheUnsearchedBounds) {
  const TDepthFrame F = FrameFor(2560, 1440);
  ASSERT_TRUE(BuildDepthTable(F, Glu));
  TVec3 NearWin{};
  ASSERT_TRUE(Glu.Project({-2560.0 / 128, 1440.0 / 128, -49.99}, CameraMatrix, F.Projection, F.Viewport, NearWin));
  for (int32_t L = 0; L <= 112; ++L)
    EXPECT_NEAR(DepthTable[L].Z, PlaneOf(LevelToFactor(L), 1440), 1e-9) << "level " << L;
  // Level 112 has factor 106 and lies at 106 * 18.75 - 1 = 1986.5, while level 113 would lie at
  // 2005.25, past the search range. From there on the entry keeps 975.005, halfway between -49.99
  // and 2000, and the window depth of the bound at -49.99.
  for (int32_t L = 113; L < DepthLevelCount; ++L) {
    EXPECT_EQ(DepthTable[L].Z, 975.005) << "level " << L;
    EXPECT_EQ(DepthTable[L].WindowDepth, NearWin[2]) << "level " << L;
  }
}

// Window x is chosen so that the ratio is exactly 8 on the first midpoint,
// 975.005, and grows with z; window depth tells the planes apart.
class CExactHitProjector final : public CProjector {
 public:
  bool Project(const TVec3& Object, const TMatrix&, const TMatrix&, const TViewport&, TVec3& Window) const override {
    if (Object[0] == 0) {
      Window = {0, 0, 0};
      return true;
    }
    // The projected origin is at window x 0, so the span is 1024 / Ratio: 128 pixels at z =
    // 975.005. That makes the ratio 8, the factor of level 14.
    const double Ratio = 8 + (Object[2] - 975.005);
    Window = {1024 / Ratio, 0, Object[2] / 10000};
    return true;
  }
  bool UnProject(const TVec3& Window, const TMatrix&, const TMatrix&, const TViewport&, TVec3& Object) const override {
    Object = {Window[0], Window[1], Window[2] * 10000};
    return true;
  }
};

TEST(DepthTable, AnExactHitEndsTheSearchAtTheHit) {
  TDepthFrame F = FrameFor(1024, 768);
  ASSERT_TRUE(BuildDepthTable(F, CExactHitProjector()));
  EXPECT_EQ(DepthTable[14].Z, 975.005);
  EXPECT_EQ(DepthTable[14].WindowDepth, 975.005 / 10000);
  EXPECT_EQ(DepthTable[14].BottomLeft[2], 975.005);
  EXPECT_NE(DepthTable[13].Z, 975.005);
}

TEST(DepthTable, AViewWithoutAreaKeepsThePreviousTables) {
  ASSERT_TRUE(BuildDepthTable(FrameFor(1920, 1080), Glu));
  // The copies let the test show that a refused build writes nothing, neither some levels nor some
  // anchors.
  const auto Depths = DepthTable;
  const auto Anchors = AnchorMatrices;

  // What an unguarded glFrustum would make of a zero height.
  const double Inf = std::numeric_limits<double>::infinity();
  TDepthFrame Minimized;
  Minimized.Viewport = {0, 0, 1920, 0};
  Minimized.ViewRect = {0, 0, 1920, 0};
  Minimized.Projection = MatrixFrustum(-Inf, Inf, -0.3, 0.3, 1, 2000);
  EXPECT_FALSE(BuildDepthTable(Minimized, Glu));

  TDepthFrame NoWidth = FrameFor(1920, 1080);
  NoWidth.ViewRect = {0, 0, 0, 1080};
  NoWidth.Viewport = {0, 0, 0, 1080};
  EXPECT_FALSE(BuildDepthTable(NoWidth, Glu));

  TDepthFrame NaNProjection = FrameFor(1920, 1080);
  // The sizes are valid here, so the build has to notice the NaN in the numbers themselves.
  // Comparisons with NaN are false, so a check for values out of range can miss it.
  NaNProjection.Projection[8] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(BuildDepthTable(NaNProjection, Glu));

  EXPECT_EQ(0, std::memcmp(&Depths, &DepthTable, sizeof(Depths)));
  EXPECT_EQ(Anchors, AnchorMatrices);

  TMatrix P = IdentityMatrix;
  EXPECT_FALSE(FrameProjection(1920, 0, P));
  EXPECT_FALSE(FrameProjection(0, 1080, P));
  EXPECT_EQ(P, IdentityMatrix);
}

class CFailingUnProjector final : public CProjector {
 public:
  bool Project(const TVec3& O, const TMatrix& MV, const TMatrix& P, const TViewport& V, TVec3& W) const override {
    // Projecting works as usual, so the plane search gets its results and the build fails only
    // when it asks for a point back.
    return Glu.Project(O, MV, P, V, W);
  }
  bool UnProject(const TVec3&, const TMatrix&, const TMatrix&, const TViewport&, TVec3&) const override {
    return false;
  }
};

TEST(DepthTable, AFailedUnprojectionKeepsThePreviousTables) {
  ASSERT_TRUE(BuildDepthTable(FrameFor(1920, 1080), Glu));
  const auto Depths = DepthTable;
  // The other window size would give other planes, so a partly written table would differ from the
  // copy.
  EXPECT_FALSE(BuildDepthTable(FrameFor(800, 600), CFailingUnProjector()));
  EXPECT_EQ(0, std::memcmp(&Depths, &DepthTable, sizeof(Depths)));
}

TEST(Anchors, EachAnchorSitsAtItsViewportFractionOnItsPlane) {
  const TDepthFrame F = FrameFor(1920, 1080);
  ASSERT_TRUE(BuildDepthTable(F, Glu));
  for (int32_t I = 0; I < AnchorCount; ++I) {
    const TAnchorPlacement& A = AnchorPlacements[I];
    const int32_t Level = FactorToLevel(A.Factor);
    TVec3 Win{};
    // The anchor matrix already contains the camera, so its origin is in eye space and needs just
    // the projection.
    ProjectOrigin(AnchorMatrices[I], F.Projection, F.Viewport, Win);
    ExpectNear(Win, {A.FracX * 1920, A.FracY * 1080, DepthTable[Level].WindowDepth}, 1e-6);
    EXPECT_EQ(AnchorMatrices[I][15], 1);
  }
  // The scene origin of anchor 0 is the bottom-left corner on level 7.
  EXPECT_NEAR(AnchorMatrices[0][12], -7.5, 1e-9);
  EXPECT_NEAR(AnchorMatrices[0][13], -4.21875, 1e-9);
  EXPECT_NEAR(AnchorMatrices[0][14], -14.0625, 1e-9);
}

TEST(Anchors, RotationOnlyWithAnAngleAndAnAxis) {
  ASSERT_TRUE(BuildDepthTable(FrameFor(1920, 1080), Glu));
  // Angle 0 (anchors 2, 14) or a zero axis: the camera's own orientation.
  for (int32_t I : {0, 1, 2, 4, 11, 14, 18, 20})
    for (int E = 0; E < 12; ++E) EXPECT_EQ(AnchorMatrices[I][E], CameraMatrix[E]) << "anchor " << I;

  // Anchor 7 turns -40 degrees about (1, -1, 0) / sqrt 2: the axis stays, and
  // z goes to (sin 40 / sqrt 2, sin 40 / sqrt 2, cos 40) before the mirror.
  const TMatrix& M = AnchorMatrices[7];
  const double S = std::sin(40 * std::numbers::pi / 180) / std::sqrt(2.0), C = std::cos(40 * std::numbers::pi / 180);
  const double R = 1 / std::sqrt(2.0);
  // A rotation leaves its axis (R, -R, 0) in place, and the camera then negates x. For the z
  // column below it negates x and z of (S, S, C).
  ExpectNear({M[0] * R - M[4] * R, M[1] * R - M[5] * R, M[2] * R - M[6] * R}, {-R, -R, 0}, 1e-12);
  ExpectNear({M[8], M[9], M[10]}, {-S, S, -C}, 1e-12);
}

TEST(Anchors, GuardedLookupReportsMissingEntries) {
  MatrixTable.clear();
  EXPECT_EQ(AnchorMatrixAt(0, 2, 0), nullptr);
  ASSERT_TRUE(BuildDepthTable(FrameFor(1920, 1080), Glu));
  struct TCase {
    int32_t Row, Set, Step, Anchor;
  };
  const TCase Cases[] = {
      {0, 2, 0, 11}, {0, 0, 0, 0},  {1, 0, 1, 3},  {1, 4, 1, 16}, {1, 7, 1, 20}, {2, 1, 2, 7},  {2, 2, 0, 8},
      {3, 0, 0, -1}, {-1, 0, 0, -1}, {0, 3, 0, -1}, {0, 0, 1, -1}, {1, 8, 0, -1}, {1, -1, 0, -1}, {2, 0, 3, -1},
      {2, 0, -1, -1}, {2, 3, 0, -1},
  };
  for (const TCase& T : Cases) {
    const TMatrix* Expected = T.Anchor < 0 ? nullptr : &AnchorMatrices[T.Anchor];
    EXPECT_EQ(AnchorMatrixAt(T.Row, T.Set, T.Step), Expected) << T.Row << " " << T.Set << " " << T.Step;
  }
  // Row n holds sequences of n + 1 steps, which is why step 1 is missing in row 0 and step 3 in
  // row 2.
  for (size_t Row = 0; Row < MatrixTable.size(); ++Row)
    for (const SGLMatrix& Seq : MatrixTable[Row]) EXPECT_EQ(Seq.size(), Row + 1);

  MatrixTable[0][0][0] = AnchorCount;
  EXPECT_EQ(AnchorMatrixAt(0, 0, 0), nullptr);
  // The spoilt index sits in a global table that outlives this test, so the tables are built
  // again.
  BuildAnchorMatrices();
}

TEST(Anchors, BuildDepthTableAlsoBuildsTheJointTable) {
  JointTable.clear();
  ASSERT_TRUE(BuildDepthTable(FrameFor(640, 480), Glu));
  EXPECT_EQ(&JointPresetAt(1, 3, 1), &JointPresets[3]);
}

TEST(RectsOverlap, Cases) {
  struct TCase {
    double A[4], B[4];
    bool Overlap;
  };
  const TCase Cases[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, true},
      {{10, 10, 0, 0}, {15, 5, 5, 15}, true},     // corners in either order
      {{0, 0, 10, 10}, {10, 0, 20, 10}, true},    // shared edge
      {{0, 0, 10, 10}, {10, 10, 20, 20}, true},   // shared corner
      {{0, 0, 10, 10}, {2, 2, 3, 3}, true},       // contained
      {{0, 0, 10, 10}, {10.5, 0, 20, 10}, false}, // apart in x
      {{0, 0, 10, 10}, {0, -5, 10, -0.1}, false}, // apart in y
      {{0, 0, 10, 10}, {20, 20, 30, 30}, false},
      {{5, 5, 5, 5}, {5, 0, 5, 10}, true},        // a point on a line
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(RectsOverlap(C.A[0], C.A[1], C.A[2], C.A[3], C.B[0], C.B[1], C.B[2], C.B[3]), C.Overlap)
        << C.A[0] << "," << C.A[1] << " " << C.A[2] << "," << C.A[3] << " vs " << C.B[0] << "," << C.B[1];
    EXPECT_EQ(RectsOverlap(C.B[0], C.B[1], C.B[2], C.B[3], C.A[0], C.A[1], C.A[2], C.A[3]), C.Overlap);
  }
}

TEST(ProjectOrigin, MatchesTheProjectionOfTheFramesOrigin) {
  const TDepthFrame F = FrameFor(1280, 720);
  TMatrix M = MatrixMultiply(Translation(0.4, -0.7, -6), MatrixRotation(30, {1, 2, 3}));
  // This second translation, applied inside the rotated frame, makes the rotation count for the
  // origin too. Its length is sqrt 14 = 3.74, less than 6, so the point stays in front of the eye.
  M = MatrixMultiply(M, Translation(1, 2, 3));
  // An offset other than zero shows that the viewport's corner is added.
  const TViewport Viewport{10, 20, 1280, 720};
  TVec3 Expected{}, Win{};
  ASSERT_TRUE(Glu.Project({0, 0, 0}, M, F.Projection, Viewport, Expected));
  ProjectOrigin(M, F.Projection, Viewport, Win);
  ExpectNear(Win, Expected, 1e-9);

  // An origin on the eye plane projects with w = 0.
  Win = {7, 7, 7};
  // Dividing by that w is impossible, so the result is all zeros; the sevens show that Win is
  // written and not left alone.
  ProjectOrigin(Translation(3, 2, 0), F.Projection, Viewport, Win);
  EXPECT_EQ(Win, (TVec3{0, 0, 0}));
}

TEST(MatrixHelpers, TranslateAndScaleMultiplyOnTheRight) {
  const TMatrix Src = MatrixMultiply(Translation(1, -2, 3), MatrixRotation(50, {0, 1, 1}));
  TMatrix Dst{};
  MatrixTranslateCopy(Dst, Src, 0.5, 2, -4);
  ExpectMatrixNear(Dst, MatrixMultiply(Src, Translation(0.5, 2, -4)), 1e-12);

  TMatrix InPlace = Src;
  MatrixTranslate(InPlace, 0.5, 2, -4);
  EXPECT_EQ(InPlace, Dst);

  TMatrix Scale = IdentityMatrix;
  Scale[0] = 2;
  Scale[5] = -3;
  Scale[10] = 0.5;
  MatrixScaleCopy(Dst, Src, 2, -3, 0.5);
  ExpectMatrixNear(Dst, MatrixMultiply(Src, Scale), 1e-12);
  // The assignment yields InPlace itself, so source and destination are the same matrix here.
  MatrixScaleCopy(InPlace = Src, InPlace, 2, -3, 0.5);
  EXPECT_EQ(InPlace, Dst);

  // Element 15 is copied even where a full product would change it.
  TMatrix Projective = IdentityMatrix;
  Projective[3] = 1;
  MatrixTranslateCopy(Dst, Projective, 5, 0, 0);
  // The full product would give 1 * 5 + 1 = 6 here.
  EXPECT_EQ(Dst[15], 1);
  EXPECT_EQ(Dst[12], 5);
}

TEST(MatrixHelpers, RotationFollowsGlRotate) {
  // 90 degrees about z turns x into y, counter-clockwise.
  const TMatrix R = MatrixRotation(90, {0, 0, 5});
  // The axis has length 5, so it must be normalised first; a zero axis cannot be, and gives the
  // identity.
  ExpectNear({R[0], R[1], R[2]}, {0, 1, 0}, 1e-15);
  ExpectNear({R[4], R[5], R[6]}, {-1, 0, 0}, 1e-15);
  EXPECT_EQ(MatrixRotation(30, {0, 0, 0}), IdentityMatrix);
}

TEST(MatrixHelpers, InverseAndUnprojectUndoTheirCounterparts) {
  const TMatrix M = MatrixMultiply(FrameFor(1920, 1080).Projection, CameraMatrix);
  TMatrix Inverse = IdentityMatrix;
  ASSERT_TRUE(MatrixInvert(M, Inverse));
  ExpectMatrixNear(MatrixMultiply(M, Inverse), IdentityMatrix, 1e-12);

  TMatrix Singular = IdentityMatrix;
  // A zero third column makes the determinant 0, so no inverse exists and the output must stay
  // untouched.
  Singular[10] = 0;
  Inverse = IdentityMatrix;
  EXPECT_FALSE(MatrixInvert(Singular, Inverse));
  EXPECT_EQ(Inverse, IdentityMatrix);

  const TDepthFrame F = FrameFor(1920, 1080);
  TVec3 Win{}, Back{};
  ASSERT_TRUE(Glu.Project({1.25, -2.5, 40}, CameraMatrix, F.Projection, F.Viewport, Win));
  ASSERT_TRUE(Glu.UnProject(Win, CameraMatrix, F.Projection, F.Viewport, Back));
  ExpectNear(Back, {1.25, -2.5, 40}, 1e-9);
}

}  // namespace
