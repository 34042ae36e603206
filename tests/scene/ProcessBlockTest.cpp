#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "render/Texture.h"
#include "scene/BasicB.h"
#include "scene/BlockTestKit.h"
#include "scene/DBGLMatrix.h"

namespace {

TMatrix Translation3(double X, double Y, double Z) {
  TMatrix M = IdentityMatrix;
  M[12] = X;
  M[13] = Y;
  M[14] = Z;
  return M;
}

TVec3 Transform(const TMatrix& M, const TVec3& P) {
  TVec3 Out;
  for (int R = 0; R < 3; ++R) Out[R] = M[R] * P[0] + M[4 + R] * P[1] + M[8 + R] * P[2] + M[12 + R];
  return Out;
}

void ExpectNear(const TVec3& A, const TVec3& B, double Tolerance = 1e-12) {
  for (int I = 0; I < 3; ++I) EXPECT_NEAR(A[I], B[I], Tolerance) << "axis " << I;
}

void ExpectNear(const TMatrix& A, const TMatrix& B, double Tolerance = 1e-12) {
  for (int I = 0; I < 16; ++I) EXPECT_NEAR(A[I], B[I], Tolerance) << "element " << I;
}

TEST(ApplyJointTest, RotatesAboutTheRelativePivotWithANormalisedAxis) {
  TJoint J = ZeroJoint;
  J.Angle = 90;
  J.Axis = {0, 0, 2};
  J.PivotRelative = {0.5, 0.5, 0};
  TMatrix M = IdentityMatrix;
  ApplyJoint(M, J, {2, 2, 0});
  ExpectNear(Transform(M, {2, 1, 0}), {1, 2, 0});
  ExpectNear(Transform(M, {1, 1, 0}), {1, 1, 0});  // the pivot stays put
}

TEST(ApplyJointTest, MatchesTranslatePivotRotateTranslateBackOnAnyFrame) {
  TJoint J = ZeroJoint;
  J.Angle = -37;
  J.Axis = {1, -2, 0.5};
  J.PivotAbsolute = {0.2, 0, -1};
  J.PivotRelative = {0.1, 0.3, 0};
  J.TranslationAbsolute = {1, 2, 3};
  J.TranslationRelative = {0.5, 0, -0.25};
  const TVec3 S{2, 4, 8};
  TMatrix Frame = MatrixMultiply(Translation3(5, -1, 2), MatrixRotation(20, {0, 1, 1}));
  TMatrix M = Frame;
  ApplyJoint(M, J, S);

  const TVec3 T{0.5 * 2 + 1, 0 + 2, -0.25 * 8 + 3};
  const TVec3 P{0.1 * 2 + 0.2, 0.3 * 4, -1};
  TMatrix Expected = MatrixMultiply(Frame, Translation3(T[0], T[1], T[2]));
  Expected = MatrixMultiply(Expected, Translation3(P[0], P[1], P[2]));
  Expected = MatrixMultiply(Expected, MatrixRotation(J.Angle, J.Axis));
  Expected = MatrixMultiply(Expected, Translation3(-P[0], -P[1], -P[2]));
  ExpectNear(M, Expected);
}

TEST(ApplyJointTest, TranslationOnlyForAZeroAngleOrAZeroAxis) {
  struct TCase {
    double Angle;
    TVec3 Axis;
  };
  for (const TCase C : {TCase{0, {0, 0, 1}}, TCase{0, {3, 1, 0}}, TCase{90, {0, 0, 0}}}) {
    TJoint J = ZeroJoint;
    J.Angle = C.Angle;
    J.Axis = C.Axis;
    J.PivotRelative = {0.5, 0.5, 0.5};
    J.TranslationAbsolute = {1, 0, 0};
    J.TranslationRelative = {0, 0.5, 0};
    TMatrix M = IdentityMatrix;
    ApplyJoint(M, J, {2, 2, 2});
    TMatrix Expected = IdentityMatrix;
    Expected[12] = 1;
    Expected[13] = 1;
    EXPECT_EQ(M, Expected) << "angle " << C.Angle;
  }
}

class ProcessTest : public BlockTest {
 protected:
  void Run(CBasicB& B, int32_t Depth = 4, const TVec3& Extent = Unbounded, const TMatrix& M = Centre(),
           const TVec3& GrowTo = {}) {
    B.ProcessBlock(&B, Extent, GrowTo, Depth, {}, 2.0, M);
  }
  // A frame in which the fold draws: on screen, picked, highlighted.
  void Drawing() {
    SimpleProjection();
    DrawingFold = Fold.AsFold();
  }
  static TMatrix Centre() { return Translation(0.5, 0.5, 0); }

  // Children c0 .. c(N-1) in iteration order, logging their visits.
  std::vector<CTestBlock*> AddChildren(CBasicB& Parent, int N, std::vector<std::string>* Log = nullptr) {
    std::vector<CTestBlock*> Kids(static_cast<size_t>(N));
    for (int I = N - 1; I >= 0; --I) {
      Kids[static_cast<size_t>(I)] = new CTestBlock(std::to_string(I), Log);
      Parent.AddChild(Kids[static_cast<size_t>(I)]);
    }
    return Kids;
  }

  static void Picture(TTexture& T, int32_t W, int32_t H) {
    T.Width = W;
    T.Height = H;
    T.Valid = 1;
  }
};

TEST_F(ProcessTest, ExhaustedDepthOrHiddenGivesAZeroLayoutThatShrinks) {
  CTestBlock B("b");
  B.LayoutSize.From = B.LayoutSize.Current = B.LayoutSize.Target = {1, 1, 1};
  B.LastFrame = Frame.PrevFrameNumber;  // visited last frame: no reset
  B.Layout.Need = {5, 5, 5};
  Drawing();
  B.Hidden = 1;
  Run(B);
  EXPECT_EQ(B.Layout.Need, (TVec3{0, 0, 0}));
  EXPECT_EQ(B.Layout.ChildExtent, Unbounded);
  EXPECT_EQ(B.LayoutSize.Target, (TVec3{0, 0, 0}));
  NextFrame(200000);
  Run(B);
  ExpectNear(B.Layout.Shown, {0.5, 0.5, 0.5});  // halfway down after 200 ms
  EXPECT_EQ(B.Bodies, 0);
  EXPECT_EQ(B.OnScreen, 1);  // untouched

  B.Hidden = 0;
  NextFrame();
  Run(B, 0);
  EXPECT_EQ(B.Bodies, 0);
  EXPECT_EQ(B.LastFrame, Frame.FrameNumber);  // the visit still counts
}

TEST_F(ProcessTest, ScaleTargetsTheRoomOverTheLastSize) {
  CTestBlock B("b");
  B.Layout.Size = {8, 2, 1};
  Run(B, 4, {4, 4, 4});
  EXPECT_EQ(B.Scale.Target, (TVec3{0.5, 1, 1}));
  B.Layout.Size = {8, 2, 1};
  Run(B, 4, Unbounded);
  EXPECT_EQ(B.Scale.Target, (TVec3{1, 1, 1}));
}

TEST_F(ProcessTest, NaturalSizeFromThePictureWithTheOuterMargins) {
  CTestBlock B("b");
  TTexture T;
  Picture(T, 256, 128);
  B.Picture = &T;
  B.NoLabel = 1;  // no children either: the inner margins are not added
  Run(B);
  EXPECT_DOUBLE_EQ(B.Layout.Need[0], 2.06);
  EXPECT_DOUBLE_EQ(B.Layout.Need[1], 1.06);
  EXPECT_DOUBLE_EQ(B.Layout.Need[2], 0.12);
  T.Valid = 0;
  Run(B);
  EXPECT_DOUBLE_EQ(B.Layout.Need[0], 0.06);
}

TEST_F(ProcessTest, DockModeTakesTheRoomWithDefaultsForUnboundedAxesAndNeverGrows) {
  CTestBlock B("b");
  B.LayoutMode = 1;
  B.NoLabel = 1;
  Run(B, 4, {1.7e308, 3, 1.7e308}, Centre(), {10, 10, 10});
  EXPECT_EQ(B.Layout.Need, (TVec3{4, 3, 4}));
  EXPECT_EQ(B.Layout.Size, (TVec3{4, 3, 4}));
  // Large but finite is a room like any other.
  Run(B, 4, {1e308, 3, 2});
  EXPECT_EQ(B.Layout.Need, (TVec3{1e308, 3, 2}));
}

TEST_F(ProcessTest, WorldMatrixGlidesUntilGlideUntilThenRunsOutThenSnaps) {
  CTestBlock B("b");
  B.NoLabel = 1;
  const auto At = [&](double X) {
    Run(B, 4, Unbounded, Translation(X, 0, 0));
    return B.WorldMatrix.Current[12];
  };
  constexpr int64_t Step = 100000;
  // A fresh block starts one transition from the zero matrix; the next frame
  // snaps, because GlideUntil (0) lies far back.
  EXPECT_EQ(At(1), 0);
  NextFrame(Step);
  EXPECT_EQ(At(1), 1);
  NextFrame(Step);
  EXPECT_EQ(At(1), 1);
  B.GlideUntil = Frame.FrameTime + 250000;

  struct TFrame {
    double X, Current;
  };
  const TFrame Timeline[] = {
      {5, 2},         // each change before GlideUntil starts a new 400 ms run
      {9, 3.75},      // from where the block is
      {13, 6.0625},
      {17, 10.375},   // past GlideUntil: the last run goes on toward the new M
      {17, 13.6875},
      {17, 17},
      {20, 20},       // the run is over: a new M is taken at once
      {21, 21},       // 400 ms after GlideUntil: rigid again
      {22, 22},
  };
  for (const TFrame& F : Timeline) {
    NextFrame(Step);
    EXPECT_DOUBLE_EQ(At(F.X), F.Current) << "x " << F.X;
  }
  EXPECT_EQ(B.WorldMatrix.StartTime, Frame.FrameTime.load());  // snapped
}

class StageTest : public ProcessTest {
 protected:
  void SetUp() override {
    ProcessTest::SetUp();
    // Hover set 2 of row 1: presets 0 then 2; state set 3: presets 4 then 3.
    B.HoverStage.Steps = 1;
    B.HoverStage.Variant = 1;
    B.HoverSet = 2;
    B.StateStage.Steps = 1;
    B.StateStage.Variant = 1;
    B.StateSet = 3;
    B.NoLabel = 1;
  }
  void Stamp() { B.FocusFrame = Frame.FrameNumber; }
  CTestBlock B{"b"};
};

TEST_F(StageTest, HoverFollowsTheFocusStamp) {
  Stamp();
  Run(B);
  EXPECT_EQ(B.HoverStage.Direction, 0);
  EXPECT_EQ(B.HoverStage.Step, 1);
  EXPECT_EQ(B.HoverJoint.Target.Angle, JointPresets[2].Angle);
  EXPECT_EQ(B.HoverJoint.Duration, B.HoverStage.StepLength);
  NextFrame();  // the stamp is now a frame old
  Run(B);
  EXPECT_EQ(B.HoverStage.Direction, 1);
  EXPECT_EQ(B.HoverStage.Step, 0);
  EXPECT_EQ(B.HoverJoint.Target.Angle, 0);
}

TEST_F(StageTest, StateRunsBackOnTheFocusPathUnlessTheTrailDrivesIt) {
  B.StateStage.SetDirection(0);  // as the hover trail does
  ASSERT_EQ(B.StateStage.Step, 1);
  Run(B);  // not on the focus path: only brought up to date
  EXPECT_EQ(B.StateStage.Direction, 0);
  EXPECT_EQ(B.StateJoint.Target.PivotRelative[0], JointPresets[3].PivotRelative[0]);
  EXPECT_EQ(B.StateJoint.Target.Angle, 25);

  B.StateFromTrail = 1;
  NextFrame();
  Stamp();
  Run(B);
  EXPECT_EQ(B.StateStage.Direction, 0);
  EXPECT_EQ(B.StateStage.Step, 1);

  B.StateFromTrail = 0;
  NextFrame();
  Stamp();
  Run(B);
  EXPECT_EQ(B.StateStage.Direction, 1);
  EXPECT_EQ(B.StateStage.Step, 0);
  EXPECT_EQ(B.StateJoint.Target.Angle, 0);  // preset 4
  EXPECT_EQ(B.StateJoint.Target.Axis[1], 100);
  EXPECT_EQ(B.StateJoint.Duration, B.StateStage.StepLength);
}

TEST_F(StageTest, ASetOrRowTheTableLacksMeansNoAnimation) {
  B.HoverSet = 50;
  B.StateStage.Steps = 7;
  B.StateJoint.Target.Angle = 3;
  Stamp();
  Run(B);
  EXPECT_EQ(B.HoverStage.Step, 1);
  EXPECT_EQ(std::memcmp(&B.HoverJoint.Target, &ZeroJoint, sizeof(TJoint)), 0);
  EXPECT_EQ(std::memcmp(&B.StateJoint.Target, &ZeroJoint, sizeof(TJoint)), 0);
  B.HoverSet = -1;
  NextFrame();
  Run(B);
  EXPECT_EQ(B.HoverJoint.Target.Angle, 0);
}

TEST_F(ProcessTest, AnOffScreenParentTakesTheSubtreeOutOfPickingAndDrawingButNotLayout) {
  Drawing();
  CTestBlock Parent("p");
  Parent.NoLabel = 1;
  auto Kids = AddChildren(Parent, 2);
  auto* Grandchild = new CTestBlock("g");
  Kids[0]->AddChild(Grandchild);
  for (CTestBlock* K : Kids) K->Pickable = 1;
  Frame.PickProbes[0].PointX = 125;
  Frame.PickProbes[0].PointY = 125;
  // Long frames let the scale reach 1 before the last one.
  for (int F = 0; F < 3; ++F) {
    NextFrame(500000);
    Parent.OnScreen = 1;
    Run(Parent, 5, Unbounded, Translation(5, 5, 0));  // far off the view
  }
  EXPECT_EQ(Parent.OnScreen, 0);
  EXPECT_EQ(Kids[0]->OnScreen, 0);
  EXPECT_EQ(Kids[0]->Bodies, 0);
  EXPECT_EQ(Grandchild->Visits, 3);  // still laid out and animated
  EXPECT_EQ(Grandchild->OnScreen, 0);
  EXPECT_EQ(Kids[0]->HoverJoint.LastTime, Frame.FrameTime.load());

  // The fold's own content is exempt from its parent's state.
  Fold.Content = Kids[1];
  Kids[1]->Layout.Shown = {0.5, 0.5, 0};
  NextFrame();
  Kids[1]->ProcessBlock(Kids[1], Unbounded, {}, 3, {}, 2.0, Centre());
  EXPECT_EQ(Kids[1]->OnScreen, 1);
  EXPECT_EQ(Kids[1]->Bodies, 1);
  EXPECT_EQ(Frame.PickProbes[0].HitLink->Target.load(), Kids[1]);
}

TEST_F(ProcessTest, LabelBoxAndChildrenInLoopOrder) {
  struct TCase {
    const char* Name;
    int Children;
    int32_t LabelPosition;
    int32_t MaxChildren;
    std::vector<int> HiddenChildren;
    uint8_t NoLabel;
    const char* Order;
    int32_t ChildCount;
  };
  const TCase Cases[] = {
      {"label first by default", 3, 0, NoLimit, {}, 0, "L 0 1 2", 3},
      {"label before child 2", 5, 2, NoLimit, {}, 0, "0 1 L 2 3 4", 5},
      {"label position past the end", 3, 10, NoLimit, {}, 0, "0 1 2 L", 3},
      {"negative label position", 3, -1, NoLimit, {}, 0, "0 1 2 L", 3},
      {"no children", 0, 0, NoLimit, {}, 0, "L", 0},
      {"no label", 3, 0, NoLimit, {}, 1, "0 1 2", 3},
      {"max children 0", 3, 0, 0, {}, 0, "", 0},
      {"max children ends before the label", 4, 5, 2, {}, 0, "0 1", 2},
      {"max children after the label", 4, 0, 2, {}, 0, "L 0 1", 2},
      {"hidden children are not counted", 4, 1, NoLimit, {1}, 0, "0 L 2 3", 3},
      {"hidden first child", 4, 1, NoLimit, {0}, 0, "1 L 2 3", 3},
      {"only a hidden child, no label", 1, 0, NoLimit, {0}, 1, "", 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::string> Log;
    CTestBlock Painter("painter", &Log);
    Painter.PaintsLabels = true;
    CTestBlock B("b");
    B.LabelPainter = &Painter;
    B.LabelPosition = C.LabelPosition;
    B.MaxChildren = C.MaxChildren;
    B.NoLabel = C.NoLabel;
    B.ChildCount = 99;
    auto Kids = AddChildren(B, C.Children, &Log);
    for (int H : C.HiddenChildren) Kids[static_cast<size_t>(H)]->Hidden = 1;
    Run(B, 3);
    std::string Order;
    for (const std::string& S : Log) Order += (Order.empty() ? "" : " ") + S;
    EXPECT_EQ(Order, C.Order);
    EXPECT_EQ(B.ChildCount, C.ChildCount);
  }
}

TEST_F(ProcessTest, NoLabelAndNoChildrenKeepsTheChildCount) {
  CTestBlock B("b");
  B.NoLabel = 1;
  B.ChildCount = 7;
  Run(B);
  EXPECT_EQ(B.ChildCount, 7);
}

TEST_F(ProcessTest, DepthOneDrawsTheBlockButLaysOutNothingBelowIt) {
  Drawing();
  std::vector<std::string> Log;
  CTestBlock Painter("painter", &Log);
  Painter.PaintsLabels = true;
  CTestBlock B("b");
  B.LabelPainter = &Painter;
  AddChildren(B, 2, &Log);
  for (int F = 0; F < 3; ++F) {
    NextFrame();
    Run(B, 1);
  }
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(B.ChildCount, 0);
  EXPECT_EQ(B.Bodies, 1);
  // Outer and inner margins, each on both sides.
  EXPECT_DOUBLE_EQ(B.Layout.Need[0], 0.12);
  EXPECT_DOUBLE_EQ(B.Layout.Need[2], 0.04);
}

TEST_F(ProcessTest, ABlockBackFromAMissedFrameDrawsNoBodyForTwoFrames) {
  Drawing();
  std::vector<std::string> Log;
  CTestBlock Painter("painter", &Log);
  Painter.PaintsLabels = true;
  CTestBlock B("b");
  B.LabelPainter = &Painter;
  auto Kids = AddChildren(B, 1, &Log);
  std::vector<int> Bodies;
  for (int F = 0; F < 7; ++F) {
    NextFrame();
    if (F != 3) Run(B);  // frame 3 is missed
    Bodies.push_back(B.Bodies);
  }
  EXPECT_EQ(Bodies, (std::vector<int>{0, 0, 1, 1, 1, 1, 2}));
  // Its label box and its children go on meanwhile.
  EXPECT_EQ(Kids[0]->Visits, 6);
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "L"), 6);
}

TEST_F(ProcessTest, ControlsOnlyBesideTheFocusedBlockOfTheActiveFold) {
  Drawing();
  CTestBlock Orient("ORIENT"), Controls2("Controls2");
  Orient.NoLabel = Controls2.NoLabel = 1;
  Orient.Layout.Shown = {0.5, 0, 0};
  Controls2.Layout.Shown = {0.25, 0, 0};
  FoldAccess.OrientShelf = &Orient;
  FoldAccess.Controls2Shelf = &Controls2;
  CTestBlock B("b"), Other("other");
  B.NoLabel = Other.NoLabel = 1;
  Fold.Focus = &B;
  TFakeFold OtherFold;
  ActiveFold = OtherFold.AsFold();
  for (int F = 0; F < 3; ++F) {
    NextFrame();
    Run(B);
    Run(Other);
  }
  // Focused in a fold that is not active: highlighted, no shelves.
  EXPECT_EQ(B.Bodies, 1);
  EXPECT_EQ(B.LastHighlighted, 1);
  EXPECT_FLOAT_EQ(B.LastColour.G, 198.0f / 255);
  EXPECT_EQ(B.Controls, 0);

  ActiveFold = Fold.AsFold();
  NextFrame();
  Run(B);
  Run(Other);
  EXPECT_EQ(B.Controls, 1);
  EXPECT_EQ(Other.Controls, 0);
  EXPECT_EQ(Other.LastHighlighted, 0);
  // The shelves stand side by side along the block's x axis, each through its
  // own process.
  EXPECT_EQ(Orient.Visits, 1);
  EXPECT_EQ(Orient.LastDepth, 2);
  EXPECT_EQ(Orient.LastExtent, Unbounded);
  const TMatrix& Body = B.LastBodyMatrix;
  EXPECT_NEAR(Orient.LastMatrix[12], Body[12] + Body[0] * 0.5, 1e-12);
  EXPECT_NEAR(Controls2.LastMatrix[12], Body[12] + Body[0] * 0.75, 1e-12);
}

TEST_F(ProcessTest, NestedLevelsAlternateTheTwoColours) {
  Drawing();
  CTestBlock Root("root");
  Root.NoLabel = 1;
  auto* Child = new CTestBlock("child");
  auto* Grandchild = new CTestBlock("grandchild");
  Child->NoLabel = Grandchild->NoLabel = 1;
  Root.AddChild(Child);
  Child->AddChild(Grandchild);
  for (int F = 0; F < 3; ++F) {
    NextFrame();
    Run(Root);
  }
  EXPECT_FLOAT_EQ(Root.LastColour.R, Root.Colour.R);
  EXPECT_FLOAT_EQ(Child->LastColour.R, Child->AltColour.R);
  EXPECT_FLOAT_EQ(Grandchild->LastColour.R, Grandchild->Colour.R);
}

TEST_F(ProcessTest, GrowToFitAcrossFrames) {
  CTestBlock Parent("p");
  Parent.NoLabel = 1;
  auto Kids = AddChildren(Parent, 2);
  TTexture Tall, Wide;
  Picture(Tall, 128, 256);
  Picture(Wide, 384, 128);
  Kids[0]->Picture = &Tall;
  Kids[1]->Picture = &Wide;
  for (CTestBlock* K : Kids) {
    K->NoLabel = 1;
    K->Margins = {0, 0, 0};
  }
  Run(Parent);  // the children learn their needs
  NextFrame();
  Run(Parent);  // the parent learns the largest of them
  EXPECT_EQ(Kids[0]->LastGrowTo, (TVec3{0, 0, 0}));
  EXPECT_EQ(Parent.Layout.ChildGrowTo, (TVec3{3, 2, 0.1}));
  NextFrame();
  Run(Parent);  // and hands it down
  EXPECT_EQ(Kids[0]->LastGrowTo, (TVec3{3, 2, 0.1}));
  EXPECT_EQ(Kids[1]->LastGrowTo, (TVec3{3, 2, 0.1}));
  // x and z grow to fit by default, y does not.
  EXPECT_EQ(Kids[0]->Layout.Size, (TVec3{3, 2, 0.1}));
  EXPECT_EQ(Kids[1]->Layout.Size, (TVec3{3, 1, 0.1}));
  // A flow parent hands every child an unbounded extent.
  EXPECT_EQ(Kids[0]->LastExtent, Unbounded);
}

TEST_F(ProcessTest, DockedChildrenGetTheirSlicesAsExtent) {
  CTestBlock Parent("p");
  Parent.LayoutMode = 1;
  Parent.NoLabel = 1;
  auto Kids = AddChildren(Parent, 2);
  Kids[1]->DockSide = 0;
  Kids[1]->Proportion = 0.25;
  for (CTestBlock* K : Kids) K->NoLabel = 1;
  Run(Parent, 4, {8, 4, 2});
  EXPECT_EQ(Kids[0]->LastExtent, (TVec3{4, 4, 2}));  // side 2, half of x
  EXPECT_EQ(Kids[1]->LastExtent, (TVec3{4, 1, 2}));  // side 0, a quarter of y
  EXPECT_EQ(Parent.Layout.ChildExtent, (TVec3{4, 1, 2}));
  // Each child is placed at minus its box position.
  EXPECT_EQ(Kids[1]->PlacementJoint.Target.TranslationAbsolute, (TVec3{-4, 0, 0}));
}

class CAdjustingBlock : public CTestBlock {
 public:
  using CTestBlock::CTestBlock;
  std::vector<std::pair<int32_t, int32_t>> Calls;
  void AdjustChildJoint(CBasicB*, TJoint& J, int32_t Index, int32_t Count) override {
    Calls.emplace_back(Index, Count);
    if (Index == 0) {
      J.TranslationAbsolute[2] += 5;
      J.Angle = 10;
    }
  }
};

TEST_F(ProcessTest, AdjustedJointTranslationIsPerChildTheRestCarriesOn) {
  CAdjustingBlock Parent("p");
  Parent.NoLabel = 1;
  auto Kids = AddChildren(Parent, 2);
  // Three frames: in the second the children, new the frame before, snap
  // their placement to zero after the parent has set it.
  for (int F = 0; F < 3; ++F) {
    NextFrame();
    Run(Parent);
  }
  EXPECT_EQ(Kids[0]->PlacementJoint.Target.TranslationAbsolute[2], 5 - 0.02);
  EXPECT_EQ(Kids[1]->PlacementJoint.Target.TranslationAbsolute[2], -0.02);  // overwritten
  EXPECT_EQ(Kids[1]->PlacementJoint.Target.Angle, 10);  // carried on
  // Index in this visit, count of the previous one.
  EXPECT_EQ(Parent.Calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}, {0, 2}, {1, 2}, {0, 2}, {1, 2}}));
}

// Records the pick matrix and puts itself on screen without projecting.
class CPickedBlock : public CTestBlock {
 public:
  using CTestBlock::CTestBlock;
  TMatrix LastPick{};
  int Picks = 0;
  void ProjectAndPick(CBasicB*, uint8_t&, TColor3f&, const TVec3&, const TMatrix& PM) override {
    LastPick = PM;
    ++Picks;
    OnScreen = 1;
  }
};

// A block on the focus chain whose hover joint (set 2: preset 2, 25 degrees
// about x) and state joint (set 3 driven by the trail: preset 3, 25 degrees
// about y turning about minus the shown width on x) have both arrived.
class JointedProcessTest : public ProcessTest {
 protected:
  void SetUp() override {
    ProcessTest::SetUp();
    B.HoverStage.Steps = 1;
    B.HoverStage.Variant = 1;
    B.HoverSet = 2;
    B.StateStage.Steps = 1;
    B.StateStage.Variant = 1;
    B.StateSet = 3;
    B.StateFromTrail = 1;
    B.StateStage.SetDirection(0);
    Pic.Width = 256;
    Pic.Height = 128;
    Pic.Valid = 1;
    B.Picture = &Pic;
  }

  // Frames long enough for every transition to arrive; the last one is the
  // one the test reads.
  void Settle(const TVec3& Extent) {
    for (int F = 0; F < 6; ++F) {
      NextFrame(1000000);
      B.FocusFrame = Frame.FrameNumber;
      Run(B, 4, Extent, Placed);
    }
    ASSERT_EQ(std::memcmp(&B.HoverJoint.Current, &JointPresets[2], sizeof(TJoint)), 0);
    ASSERT_EQ(std::memcmp(&B.StateJoint.Current, &JointPresets[3], sizeof(TJoint)), 0);
    ASSERT_GT(B.Layout.Shown[0], 0);
  }

  // The frame after the hover joint and after the state joint as well,
  // composed here from plain translations and rotations.
  TMatrix AfterHover() const { return MatrixMultiply(Placed, MatrixRotation(25, {1, 0, 0})); }
  TMatrix AfterState() const {
    const double Pivot = -B.Layout.Shown[0];
    TMatrix M = MatrixMultiply(AfterHover(), Translation3(Pivot, 0, 0));
    M = MatrixMultiply(M, MatrixRotation(25, {0, 1, 0}));
    return MatrixMultiply(M, Translation3(-Pivot, 0, 0));
  }

  const TMatrix Placed = MatrixMultiply(Translation3(0.5, -0.25, 1), MatrixRotation(30, {0, 0, 1}));
  CPickedBlock B{"b"};
  TTexture Pic;
};

TEST_F(JointedProcessTest, HoverAndStateJointsMoveBodyAndChildrenTheStateJointNotThePickQuad) {
  DrawingFold = Fold.AsFold();
  B.Margins = {0.1, 0.2, 0.05};
  B.Align = {1, 0, 1};  // every axis from its start
  B.NoLabel = 1;
  auto* Child = new CTestBlock("c");
  Child->NoLabel = 1;
  B.AddChild(Child);
  Settle(Unbounded);

  const TVec3 Margin = B.Margins;
  EXPECT_EQ(B.Picks, 6);
  ExpectNear(B.LastPick, MatrixMultiply(AfterHover(), Translation3(-Margin[0], -Margin[1], -Margin[2])), 1e-9);
  ExpectNear(B.LastBodyMatrix, MatrixMultiply(AfterState(), Translation3(-Margin[0], -Margin[1], -Margin[2])),
             1e-9);
  // The child sits in the frame both joints moved, at minus its box position,
  // which in flow mode starts inside both margin sets.
  const TJoint& Placement = Child->PlacementJoint.Current;
  ASSERT_EQ(std::memcmp(&Placement, &Child->PlacementJoint.Target, sizeof(TJoint)), 0);
  for (int A = 0; A < 3; ++A) EXPECT_NEAR(Placement.TranslationAbsolute[A], -2 * Margin[A], 1e-12) << A;
  const TVec3& T = Placement.TranslationAbsolute;
  ExpectNear(Child->LastMatrix, MatrixMultiply(AfterState(), Translation3(T[0], T[1], T[2])), 1e-9);
  EXPECT_EQ(Child->LastDepth, 3);
}

TEST_F(JointedProcessTest, DockedLabelPainterGetsTheLabelsSliceAndTheCallersDepth) {
  DrawingFold = Fold.AsFold();
  B.LayoutMode = 1;
  B.Margins = {0.1, 0.2, 0.05};  // not used in dock mode
  B.LabelProportion = 0.25;  // side 0: a quarter of y
  CTestBlock Painter("painter");
  Painter.PaintsLabels = true;
  B.LabelPainter = &Painter;
  auto* Child = new CTestBlock("c");  // side 2: half of x of what is left
  Child->NoLabel = 1;
  B.AddChild(Child);
  Settle({8, 4, 2});

  EXPECT_EQ(Painter.LastExtent, (TVec3{8, 1, 2}));
  EXPECT_EQ(Painter.LastDepth, 4);  // the Depth the block was called with
  EXPECT_EQ(Child->LastExtent, (TVec3{4, 3, 2}));
  EXPECT_EQ(Child->LastDepth, 3);
  EXPECT_EQ(B.Layout.ChildExtent, (TVec3{4, 3, 2}));  // the last box docked
  ExpectNear(B.LastPick, AfterHover(), 1e-9);
  ExpectNear(B.LastBodyMatrix, AfterState(), 1e-9);
  const TJoint& Box = B.BoxJoint.Current;
  ASSERT_EQ(std::memcmp(&Box, &B.BoxJoint.Target, sizeof(TJoint)), 0);
  const TVec3& T = Box.TranslationAbsolute;
  ExpectNear(Painter.LastMatrix, MatrixMultiply(AfterState(), Translation3(T[0], T[1], T[2])), 1e-9);
}

TEST_F(ProcessTest, DefaultBodyThroughTheDrawKit) {
  CRecordingKit Kit;
  DrawKit = &Kit;
  CTestBlock B("b");
  const TMatrix M = Translation(1, 2, 3);
  DrawDefaultBody(&B, {2, 3, 4}, {0.5f, 0.25f, 1}, M);
  using ECall = CRecordingKit::ECall;
  ASSERT_GE(Kit.Calls.size(), 4u);
  EXPECT_EQ(Kit.Calls[0].Kind, ECall::Disable);
  EXPECT_EQ(Kit.Calls[1].Kind, ECall::Blend);
  EXPECT_EQ(Kit.Calls[2].Kind, ECall::LoadMatrix);
  TMatrix Scaled = M;
  Scaled[0] = 2;
  Scaled[5] = 3;
  Scaled[10] = 4;
  EXPECT_EQ(Kit.Calls[2].Matrix, Scaled);
  EXPECT_EQ(Kit.Count(ECall::Vertex), 24);
  EXPECT_EQ(Kit.Count(ECall::Normal), 6);
  EXPECT_EQ(Kit.Count(ECall::Begin), 1);
  EXPECT_EQ(Kit.Count(ECall::End), 1);
  EXPECT_EQ(Kit.Count(ECall::Enable), 1);
  EXPECT_EQ(Kit.Calls.back().Kind, ECall::RestoreColour);
  const auto Colour = std::find_if(Kit.Calls.begin(), Kit.Calls.end(), [](auto& C) { return C.Kind == ECall::Colour; });
  ASSERT_NE(Colour, Kit.Calls.end());
  EXPECT_FLOAT_EQ(static_cast<float>(Colour->V[3]), 0.4f);

  Kit.Calls.clear();
  TTexture T;
  Picture(T, 64, 64);
  T.GLName = 9;
  B.Picture = &T;
  DrawDefaultBody(&B, {2, 3, 4}, {}, M);
  EXPECT_EQ(Kit.Calls[0].Kind, ECall::Bind);
  EXPECT_EQ(Kit.Calls[0].V[0], 9);
  EXPECT_EQ(Kit.Calls[1].Matrix, M);  // unscaled
  EXPECT_EQ(Kit.Count(ECall::Disable), 0);
}

}  // namespace
