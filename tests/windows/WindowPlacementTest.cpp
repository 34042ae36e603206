// Where a window ghost flies, by the window's placement.
#include <gtest/gtest.h>

#include <vector>

#include "scene/DBGLMatrix.h"
#include "windows/WindowPlacement.h"

namespace {

// Checks two pure calculations on window placements against tables of expected results. The ghost
// test builds the anchor matrices first, because its expected matrix is a copy of one of them,
// translated by the row's X and Y. The other test shifts a normal rectangle by the work area's
// offset.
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
  // The shift is the negated corner divided by 128: 256 gives -2.0, 128 gives -1.0 and 1280 gives
  // -10.0. A maximized corner of -1 counts as -4, hence 4 / 128 = 0.03125. A minimized window uses
  // the maximized corner only with the restore flag.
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

TEST(NormalRectOnScreen, MovesByTheWorkAreasCornerExceptForToolWindows) {
  struct TCase {
    const char* Taskbar;
    uint32_t ExStyle;
    TScreenPoint WorkOffset;
    TWindowRect Want;
  };
  // Windows gives normal positions relative to the work area, except for tool windows, whose
  // coordinates are already the screen's. Thus a left offset of 60 moves 100 to 160, but leaves
  // the tool window at 100.
  const TCase Cases[] = {
      {"at the bottom", 0, {0, 0}, {100, 50, 400, 250}},
      {"on the top", 0, {0, 30}, {100, 80, 400, 280}},
      {"on the left", 0, {60, 0}, {160, 50, 460, 250}},
      {"on the left, a tool window", WsExToolWindow, {60, 0}, {100, 50, 400, 250}},
  };
  for (const TCase& C : Cases) {
    const TWindowRect R = NormalRectOnScreen({100, 50, 400, 250}, C.ExStyle, C.WorkOffset);
    EXPECT_EQ(std::vector<int32_t>({R.Left, R.Top, R.Right, R.Bottom}),
              std::vector<int32_t>({C.Want.Left, C.Want.Top, C.Want.Right, C.Want.Bottom}))
        << "taskbar " << C.Taskbar;
  }
}

}  // namespace
