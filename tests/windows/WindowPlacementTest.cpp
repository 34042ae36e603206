// Placements: the rectangle a window comes back to, and where its ghost flies.
#include <gtest/gtest.h>

#include "scene/DBGLMatrix.h"
#include "windows/WindowPlacement.h"

namespace {

TWindowPlacement Placement(uint32_t ShowCmd, uint32_t Flags = 0) {
  TWindowPlacement P;
  P.ShowCmd = ShowCmd;
  P.Flags = Flags;
  P.MaxPosition = {-1, -1};
  P.NormalPosition = {256, 128, 656, 428};
  return P;
}

bool SameRect(const TWindowRect& A, const TWindowRect& B) {
  return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
}

TEST(WindowPlacementToRect, ByShowCommand) {
  const TScreenMetrics Metrics{4, 4, 1280, 994};
  const TWindowRect Normal{256, 128, 656, 428};
  const TWindowRect Maximized{-4, -4, 1276, 990};
  const TWindowRect Zero{};
  struct TCase {
    uint32_t ShowCmd;
    uint32_t Flags;
    TWindowRect Expected;
  };
  const TCase Cases[] = {
      {ShowHide, 0, Zero},        {ShowShow, 0, Zero},       {ShowNA, 0, Zero},
      {ShowNormal, 0, Normal},    {ShowNoActivate, 0, Normal}, {ShowRestore, 0, Normal},
      {ShowMaximized, 0, Maximized},
      {ShowMinimized, 0, Normal}, {ShowMinimized, RestoreToMaximizedFlag, Maximized},
      {ShowMinNoActive, RestoreToMaximizedFlag, Maximized}, {ShowMinimize, 0, Normal},
  };
  for (const TCase& C : Cases) {
    EXPECT_TRUE(SameRect(WindowPlacementToRect(Placement(C.ShowCmd, C.Flags), Metrics), C.Expected))
        << C.ShowCmd << "/" << C.Flags;
  }
  TWindowPlacement Elsewhere = Placement(ShowMaximized);
  Elsewhere.MaxPosition = {1280, 0};
  EXPECT_TRUE(SameRect(WindowPlacementToRect(Elsewhere, Metrics), TWindowRect{1280, 0, 2560, 994}));
}

TEST(PlacementToGhostMatrix, AnchorElevenMovedByTheTopLeftCorner) {
  BuildAnchorMatrices();
  const TMatrix* Anchor = AnchorMatrixAt(0, 2, 0);
  ASSERT_NE(Anchor, nullptr);
  struct TCase {
    uint32_t ShowCmd;
    uint32_t Flags;
    double X, Y;
  };
  const TCase Cases[] = {
      {ShowMaximized, 0, 0.03125, 0.03125},
      {ShowMinimized, RestoreToMaximizedFlag, 0.03125, 0.03125},
      {ShowNormal, 0, -2.0, -1.0},
      {ShowMinimized, 0, -2.0, -1.0},
      {ShowHide, 0, 0, 0},
  };
  for (const TCase& C : Cases) {
    TMatrix M{};
    PlacementToGhostMatrix(Placement(C.ShowCmd, C.Flags), M);
    TMatrix Expected = *Anchor;
    MatrixTranslate(Expected, C.X, C.Y, 0);
    for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(M[i], Expected[i]) << C.ShowCmd << " element " << i;
  }
}

}  // namespace
