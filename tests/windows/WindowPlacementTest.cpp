// Where a window ghost flies, by the window's placement.
#include <gtest/gtest.h>

#include "scene/DBGLMatrix.h"
#include "windows/WindowPlacement.h"

namespace {

TEST(PlacementToGhostMatrix, AnchorElevenMovedByTheTopLeftCorner) {
  BuildAnchorMatrices();
  const TMatrix* Anchor = AnchorMatrixAt(0, 2, 0);
  ASSERT_NE(Anchor, nullptr);
  struct TCase {
    uint32_t ShowCmd;
    uint32_t Flags;
    int32_t MaxX, MaxY;
    double X, Y;
  };
  const TCase Cases[] = {
      {SwShowMaximized, 0, -1, -1, 0.03125, 0.03125},
      {SwShowMinimized, WpfRestoreToMaximized, -1, -1, 0.03125, 0.03125},
      {SwShowMaximized, 0, 1280, 0, -10.0, 0},
      {SwShowNormal, 0, -1, -1, -2.0, -1.0},
      {SwShowMinimized, 0, -1, -1, -2.0, -1.0},
      {SwHide, 0, -1, -1, 0, 0},
      {SwShowNA, 0, -1, -1, 0, 0},
  };
  for (const TCase& C : Cases) {
    TWindowPlacement P;
    P.ShowCmd = C.ShowCmd;
    P.Flags = C.Flags;
    P.MaxX = C.MaxX;
    P.MaxY = C.MaxY;
    P.NormalPosition = {256, 128, 656, 428};
    TMatrix M{};
    PlacementToGhostMatrix(P, M);
    TMatrix Expected = *Anchor;
    MatrixTranslate(Expected, C.X, C.Y, 0);
    for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(M[i], Expected[i]) << C.ShowCmd << " element " << i;
  }
}

}  // namespace
