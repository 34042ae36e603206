#include <vector>

#include "scene/BasicB.h"
#include "scene/BlockTestKit.h"

namespace {

class LayoutTest : public BlockTest {
 protected:
  struct TPlaced {
    TChildBox X;
    TVec3 Pos, Room;
  };

  // Lays out boxes of the given sizes one after another in a fresh remaining
  // box, as the block's process does.
  std::vector<TPlaced> Flow(const std::vector<TVec3>& Sizes, TAxisBytes Align, TVec3 Room, TVec3 M = {}) {
    std::vector<TPlaced> Out;
    TVec3 Pos{};
    for (const TVec3& S : Sizes) {
      TBoxLayout Box;
      Box.Size = S;
      Box.Need = S;
      TChildBox X;
      Parent.LayoutChild(nullptr, Work, Box, M, M, 0, Align, 0, 0, 0, Pos, Room, X);
      Out.push_back({X, Pos, Room});
    }
    return Out;
  }

  TPlaced Dock(uint8_t Side, double Proportion, int32_t Fixed, TVec3& Pos, TVec3& Room) {
    TBoxLayout Box;
    Box.Size = {99, 99, 99};  // docking ignores the box's own size
    TChildBox X;
    Parent.LayoutChild(nullptr, Work, Box, {}, {}, 1, {0, 0, 0}, Side, Fixed, Proportion, Pos, Room, X);
    return {X, Pos, Room};
  }

  CTestBlock Parent{"parent"};
  TBoxLayout Work;
};

TEST_F(LayoutTest, FlowFromTheStartPacksAndGrowsNeed) {
  const auto P = Flow({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {0, 1, 1}, {10, 10, 10});
  EXPECT_EQ(P[0].X.Pos[0], 0);
  EXPECT_EQ(P[1].X.Pos[0], 1);
  EXPECT_EQ(P[2].X.Pos[0], 3);
  EXPECT_EQ(P[2].Pos[0], 6);
  EXPECT_EQ(P[2].Room[0], 4);
  EXPECT_EQ(Work.Need[0], 6);
  EXPECT_EQ(P[2].X.Ext, (TVec3{3, 0, 0}));
}

TEST_F(LayoutTest, FlowFromTheEndPacksBackwardKeepingPos) {
  const auto P = Flow({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {3, 1, 1}, {10, 10, 10});
  EXPECT_EQ(P[0].X.Pos[0], 9);
  EXPECT_EQ(P[1].X.Pos[0], 7);
  EXPECT_EQ(P[2].X.Pos[0], 4);
  EXPECT_EQ(P[2].Pos[0], 0);
  EXPECT_EQ(P[2].Room[0], 4);
  EXPECT_EQ(Work.Need[0], 6);
}

TEST_F(LayoutTest, FlowStackingAlignmentsShareTheRoomAndNeedTheLargestPlusFourMargins) {
  const TVec3 M{0.1, 0.2, 0.3};
  // x centred, y at the start, z at the end; none consumes room.
  const auto P = Flow({{2, 1, 1}, {4, 3, 0.5}}, {2, 1, 4}, {10, 10, 10}, M);
  EXPECT_EQ(P[0].X.Pos, (TVec3{4, 0, 9}));
  EXPECT_EQ(P[1].X.Pos, (TVec3{3, 0, 9.5}));
  EXPECT_EQ(P[1].Pos, (TVec3{0, 0, 0}));
  EXPECT_EQ(P[1].Room, (TVec3{10, 10, 10}));
  EXPECT_DOUBLE_EQ(Work.Need[0], 4.4);
  EXPECT_DOUBLE_EQ(Work.Need[1], 3.8);
  EXPECT_DOUBLE_EQ(Work.Need[2], 2.2);
  // ChildGrowTo follows the largest Need on each axis, whatever the alignment.
  EXPECT_EQ(Work.ChildGrowTo, (TVec3{4, 3, 1}));
  EXPECT_EQ(Work.ChildExtent, (TVec3{0, 0, 0}));  // flow leaves it alone
}

TEST_F(LayoutTest, DockSlicesTheSidesOfTheRemainingBox) {
  TVec3 Pos{0, 0, 0}, Room{4, 3, 2};
  auto A = Dock(2, 0.5, 0, Pos, Room);
  EXPECT_EQ(A.X.Pos, (TVec3{0, 0, 0}));
  EXPECT_EQ(A.X.Ext, (TVec3{2, 3, 2}));
  EXPECT_EQ(Pos, (TVec3{2, 0, 0}));
  EXPECT_EQ(Room, (TVec3{2, 3, 2}));
  auto B = Dock(2, 0.5, 0, Pos, Room);
  EXPECT_EQ(B.X.Ext[0], 1);
  EXPECT_EQ(B.X.Pos[0], 2);
  EXPECT_EQ(Work.ChildExtent, B.X.Ext);  // the last docked box's extent
  // A fixed slice of height 1 at the y end; Pos.y stays.
  auto C = Dock(1, 0, 1, Pos, Room);
  EXPECT_EQ(C.X.Pos, (TVec3{3, 2, 0}));
  EXPECT_EQ(C.X.Ext, (TVec3{1, 1, 2}));
  EXPECT_EQ(Pos, (TVec3{3, 0, 0}));
  EXPECT_EQ(Room, (TVec3{1, 2, 2}));
  EXPECT_EQ(Work.Need, (TVec3{0, 0, 0}));  // docking needs nothing
  EXPECT_EQ(Work.ChildGrowTo, (TVec3{0, 0, 0}));
}

TEST_F(LayoutTest, DockSidesByTable) {
  struct TCase {
    uint8_t Side;
    TVec3 XPos, XExt, Pos, Room;
  };
  // Room (4, 4, 4) from (1, 1, 1), a quarter taken (d = 1).
  const TCase Cases[] = {
      {0, {1, 1, 1}, {4, 1, 4}, {1, 2, 1}, {4, 3, 4}},
      {1, {1, 4, 1}, {4, 1, 4}, {1, 1, 1}, {4, 3, 4}},
      {2, {1, 1, 1}, {1, 4, 4}, {2, 1, 1}, {3, 4, 4}},
      {3, {4, 1, 1}, {1, 4, 4}, {1, 1, 1}, {3, 4, 4}},
      {4, {1, 1, 4}, {4, 4, 1}, {1, 1, 1}, {4, 4, 3}},
      {5, {1, 1, 1}, {4, 4, 1}, {1, 1, 2}, {4, 4, 3}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Side));
    TVec3 Pos{1, 1, 1}, Room{4, 4, 4};
    const auto P = Dock(C.Side, 0.25, 0, Pos, Room);
    EXPECT_EQ(P.X.Pos, C.XPos);
    EXPECT_EQ(P.X.Ext, C.XExt);
    EXPECT_EQ(Pos, C.Pos);
    EXPECT_EQ(Room, C.Room);
  }
  // An unknown mode or side changes nothing.
  TVec3 Pos{1, 1, 1}, Room{4, 4, 4};
  TChildBox X{{7, 7, 7}, {7, 7, 7}};
  Parent.LayoutChild(nullptr, Work, {}, {}, {}, 2, {0, 0, 0}, 0, 0, 0.5, Pos, Room, X);
  Parent.LayoutChild(nullptr, Work, {}, {}, {}, 1, {0, 0, 0}, 6, 0, 0.5, Pos, Room, X);
  EXPECT_EQ(X.Pos, (TVec3{7, 7, 7}));
  EXPECT_EQ(Room, (TVec3{4, 4, 4}));
}

TEST_F(LayoutTest, GrowToFitOnTheFlaggedAxesOnly) {
  CTestBlock B("b");
  TBoxLayout L;
  L.Need = {1, 1, 1};
  GrowToFit(&B, Unbounded, {3, 3, 0.5}, {0.1, 0.1, 0.1}, L);
  EXPECT_EQ(L.Size, (TVec3{3, 1, 1}));  // x and z grow by default, z has room already
  EXPECT_DOUBLE_EQ(L.Shown[0], 2.8);
  EXPECT_DOUBLE_EQ(L.Shown[1], 0.8);
}

}  // namespace
