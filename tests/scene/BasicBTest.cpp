#include <string>
#include <vector>

#include "render/GlyphMetrics.h"
#include "render/Texture.h"
#include "scene/BasicB.h"
#include "scene/ESubB.h"
#include "scene/ShelfB.h"
#include "scene/BlockTestKit.h"

namespace {

class BasicBTest : public BlockTest {
 protected:
  // Children c0 .. c(N-1) in iteration order under Parent.
  std::vector<CTestBlock*> AddChildren(CBasicB& Parent, int N) {
    std::vector<CTestBlock*> Kids(static_cast<size_t>(N));
    for (int I = N - 1; I >= 0; --I) {
      Kids[static_cast<size_t>(I)] = new CTestBlock("c" + std::to_string(I));
      Parent.AddChild(Kids[static_cast<size_t>(I)]);
    }
    return Kids;
  }

  // The names a full pass of FirstChild / NextChild visits.
  static std::string Pass(CBasicB& Parent) {
    std::string Out;
    CBasicB* C = nullptr;
    for (Parent.FirstChild(&Parent, C); C != nullptr; Parent.NextChild(&Parent, C)) {
      if (!Out.empty()) Out += ' ';
      Out += C->Name;
    }
    return Out;
  }
};

TEST_F(BasicBTest, ConstructorDefaults) {
  CTestBlock B("b");
  EXPECT_FLOAT_EQ(B.Colour.G, 110.0f / 255);
  EXPECT_FLOAT_EQ(B.AltColour.R, 122.0f / 255);
  EXPECT_EQ(B.Ordinal, 2147483647);
  EXPECT_EQ(B.WorldMatrix.Duration, 400000);
  EXPECT_EQ(B.HoverJoint.Duration, 4000000);
  EXPECT_EQ(B.Margins, (TVec3{0.03, 0.03, 0.01}));
  EXPECT_EQ(B.DefaultExtent, (TVec3{4, 4, 4}));
  EXPECT_EQ(B.Align, (TAxisBytes{2, 0, 1}));
  EXPECT_EQ(B.GrowToFit, (TAxisBytes{1, 0, 1}));
  EXPECT_EQ(B.DockSide, 2);
  EXPECT_EQ(B.Caret, -1);
  EXPECT_EQ(B.OnScreen, 1);
  EXPECT_EQ(B.LabelProportion, 0.3);
  EXPECT_EQ(B.StateStage.Direction, 1);
  EXPECT_EQ(B.HoverStage.Direction, 0);
  // The fade-in is targeted at once and runs from the construction time.
  EXPECT_EQ(B.Fade.Target, 1.0);
  EXPECT_EQ(B.Fade.StartTime, Frame.FrameTime.load());
  EXPECT_EQ(B.LabelPainter, nullptr);

  CTestBlock Painter("painter");
  DefaultLabelPainter = &Painter;
  CTestBlock Labelled("labelled");
  DefaultLabelPainter = nullptr;
  EXPECT_EQ(Labelled.LabelPainter, &Painter);
}

TEST_F(BasicBTest, FreeTakesTheSubtreeAndClearsEveryLink) {
  auto* Root = new CTestBlock("root");
  auto Kids = AddChildren(*Root, 2);
  auto* Grandchild = new CTestBlock("g");
  Kids[1]->AddChild(Grandchild);
  COuterLink* RootHandle = NullLink;
  COuterLink* GrandHandle = NullLink;
  HandleAssign(RootHandle, Root);
  HandleAssign(GrandHandle, Grandchild);
  auto* Parent = new CTestBlock("parent");
  Parent->AddChild(Root);

  Free(Root);
  EXPECT_EQ(Parent->ChildHead, nullptr);
  EXPECT_EQ(RootHandle->Target.load(), nullptr);
  EXPECT_EQ(GrandHandle->Target.load(), nullptr);
  HandleRelease(RootHandle);
  HandleRelease(GrandHandle);
  Free(Parent);
}

TEST_F(BasicBTest, ContainerFactories) {
  CESubB* Node = CESubB::Create();
  EXPECT_EQ(ESubClassNode, Node);
  EXPECT_EQ(Node->Name, "ESubB");
  EXPECT_EQ(Node->Level, 0);
  EXPECT_EQ(Node->Owner, nullptr);
  CESubB1* Sub = NewESub(Node, "IconLine0");
  EXPECT_EQ(Sub->Owner, Node);
  EXPECT_EQ(Sub->Level, 1);
  EXPECT_EQ(Sub->Parent, nullptr);  // the caller links it

  CShelfB* ShelfNode = CreateShelfB();
  EXPECT_EQ(ShelfClassNode, ShelfNode);
  EXPECT_EQ(ShelfNode->Name, "CShelfB");
  EXPECT_EQ(ShelfNode->Level, 0);
  CShelfB1* Shelf = NewShelf(ShelfNode, "DStack0");
  EXPECT_EQ(Shelf->Owner, ShelfNode);
  EXPECT_EQ(Shelf->Level, 1);
  EXPECT_EQ(Shelf->Name, "DStack0");

  Sub->AddChild(Shelf);
  Free(Sub);
  Free(Node);
  Free(ShelfNode);
  EXPECT_EQ(ESubClassNode, nullptr);
  EXPECT_EQ(ShelfClassNode, nullptr);
}

TEST_F(BasicBTest, PlainIterationReturnsAHiddenFirstChildAndSkipsLaterHiddenOnes) {
  CTestBlock P("p");
  auto Kids = AddChildren(P, 4);
  Kids[0]->Hidden = 1;
  Kids[2]->Hidden = 1;
  Kids[0]->Ordinal = 7;
  EXPECT_EQ(Pass(P), "c0 c1 c3");
  EXPECT_EQ(Kids[0]->Ordinal, 0);

  CTestBlock Empty("e");
  CBasicB* C = &P;
  EXPECT_EQ(Empty.FirstChild(&Empty, C), nullptr);
  EXPECT_EQ(C, nullptr);
}

TEST_F(BasicBTest, OrderedPassStartsAtTheSmallestOrdinalAndNumbersAroundTheCircle) {
  CTestBlock P("p");
  P.Ordered = 1;
  auto Kids = AddChildren(P, 4);
  Kids[0]->Hidden = 1;
  // Fresh children all carry the largest ordinal: the first visible starts.
  EXPECT_EQ(Pass(P), "c1 c2 c3");
  EXPECT_EQ(P.StartChild, Kids[1]);
  EXPECT_EQ(Kids[1]->Ordinal, 0);
  EXPECT_EQ(Kids[3]->Ordinal, 2);

  // A child brought to the front starts the next pass; the others follow it
  // around the circle, hidden ones left out.
  Kids[2]->Ordinal = -1;
  EXPECT_EQ(Pass(P), "c2 c3 c1");
  EXPECT_EQ(Kids[2]->Ordinal, 0);
  EXPECT_EQ(Kids[3]->Ordinal, 1);
  EXPECT_EQ(Kids[1]->Ordinal, 2);
  // Equal smallest ordinals: the earlier sibling.
  Kids[1]->Ordinal = 0;
  Kids[3]->Ordinal = 0;
  Kids[2]->Ordinal = 5;
  EXPECT_EQ(Pass(P), "c1 c2 c3");
}

TEST_F(BasicBTest, OrderedPassWhoseStartChildWasFreedEndsAtTheListEnd) {
  CTestBlock P("p");
  P.Ordered = 1;
  auto Kids = AddChildren(P, 4);
  Kids[2]->Ordinal = -1;
  CBasicB* C = nullptr;
  P.FirstChild(&P, C);
  ASSERT_EQ(C, Kids[2]);
  Free(Kids[2]);
  C = Kids[1];
  std::string Rest;
  while (P.NextChild(&P, C) != nullptr) Rest += C->Name + " ";
  EXPECT_EQ(Rest, "c3 ");
  C = Kids[1];
  EXPECT_EQ(P.PrevChild(&P, C), Kids[0]);
  EXPECT_EQ(P.PrevChild(&P, C), nullptr);
}

TEST_F(BasicBTest, FocusOrderedPassStartsAtTheFocusPathChildOfThisFrame) {
  CTestBlock P("p");
  P.FocusOrdered = 1;
  auto Kids = AddChildren(P, 5);
  Kids[2]->Hidden = 1;
  P.FocusPathChild = Kids[2];  // moved forward over the hidden sibling
  P.FocusFrame = Frame.FrameNumber;
  EXPECT_EQ(Pass(P), "c3 c4 c0 c1");
  EXPECT_EQ(Kids[3]->Ordinal, 0);
  EXPECT_EQ(Kids[1]->Ordinal, 3);

  // A stamp of an earlier frame no longer counts: ordinals decide.
  NextFrame();
  EXPECT_EQ(Pass(P), "c3 c4 c0 c1");
  Kids[0]->Ordinal = -1;
  EXPECT_EQ(Pass(P), "c0 c1 c3 c4");
}

TEST_F(BasicBTest, PrevChildPlainStopsAtTheFirstOrderedWrapsToStartChild) {
  CTestBlock P("p");
  auto Kids = AddChildren(P, 4);
  CBasicB* C = Kids[1];
  EXPECT_EQ(P.PrevChild(&P, C), Kids[0]);
  EXPECT_EQ(P.PrevChild(&P, C), nullptr);

  P.Ordered = 1;
  Kids[2]->Ordinal = -1;
  P.FirstChild(&P, C);
  ASSERT_EQ(C, Kids[2]);
  const int32_t Ordinal3 = Kids[3]->Ordinal;
  std::string Back;
  while (P.PrevChild(&P, C) != nullptr) Back += C->Name + " ";
  EXPECT_EQ(Back, "c1 c0 c3 ");
  EXPECT_EQ(Kids[3]->Ordinal, Ordinal3);  // ordinals untouched going back
}

TEST_F(BasicBTest, MeasureTextIndexesGlyphsByTheUnsignedByte) {
  CTestBlock B("b");
  TVec3 Size{9, 9, 9};
  B.MeasureText("", 0, Size);
  EXPECT_EQ(Size, (TVec3{0, 0, 0.1}));

  const auto Saved = GlyphMetrics;
  GlyphMetrics[1]['A'] = {.Advance = 7, .Height = 12};
  GlyphMetrics[1][133] = {.Advance = 10, .Height = 14};  // the ellipsis of the ANSI code page
  GlyphMetrics[1][255] = {.Advance = 3, .Height = 20};
  GlyphMetrics[0]['A'] = {.Advance = 0.5, .Height = 0.25};
  B.MeasureText("A\x85\xff" "A", 1, Size);
  EXPECT_EQ(Size, (TVec3{27, 20, 0.1}));
  B.MeasureText("A", 0, Size);
  EXPECT_EQ(Size, (TVec3{0.5, 0.25, 0.1}));
  GlyphMetrics = Saved;
}

TEST_F(BasicBTest, PointInPolygonEvenOddWithInclusiveEdges) {
  const TVec3 Square[4] = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
  EXPECT_TRUE(PointInPolygon(4, Square, 5, 5));
  EXPECT_FALSE(PointInPolygon(4, Square, 15, 5));
  EXPECT_FALSE(PointInPolygon(4, Square, 5, 11));
  const TVec3 Diamond[4] = {{5, 0, 0}, {10, 5, 0}, {5, 10, 0}, {0, 5, 0}};
  EXPECT_TRUE(PointInPolygon(4, Diamond, 5, 4));
  EXPECT_FALSE(PointInPolygon(4, Diamond, 1, 1));  // inside the box, outside the diamond
  // Both ends of every y-range count, so on the level of the left corner that
  // corner is crossed twice and the centre reads as outside.
  EXPECT_FALSE(PointInPolygon(4, Diamond, 5, 5));
}

class PickTest : public BasicBTest {
 protected:
  void SetUp() override {
    BasicBTest::SetUp();
    SimpleProjection();
    DrawingFold = Fold.AsFold();
    for (TPickProbe& P : Frame.PickProbes) P = {.HitLink = NullLink, .Depth = 0, .Fold = nullptr, .PointX = -1000, .PointY = -1000, .Time = 0};
  }
  void Probe(int I, int X, int Y) {
    Frame.PickProbes[static_cast<size_t>(I)].PointX = X;
    Frame.PickProbes[static_cast<size_t>(I)].PointY = Y;
  }
  static CLightB* Hit(const TPickProbe& P) { return P.HitLink->Target.load(); }

  // A pickable 0.5 x 0.5 block whose quad spans window x and y 100..150 at
  // depth (1 + Z) / 2.
  void Project(CTestBlock& B, double Z, double X = 0.5) {
    uint8_t Highlighted = 0;
    TColor3f Colour{};
    B.ProjectAndPick(&B, Highlighted, Colour, {0.5, 0.5, 0}, Translation(X, 0.5, Z));
  }
};

TEST_F(PickTest, NearestBlockWinsAProbeAndATieKeepsTheFirst) {
  CTestBlock Far("far"), Near("near"), Same("same");
  Far.Pickable = Near.Pickable = Same.Pickable = 1;
  Probe(0, 125, 125);
  Probe(1, 140, 110);
  Probe(19, 300, 300);  // off the quad
  Project(Far, 0.4);
  EXPECT_EQ(Hit(Frame.PickProbes[0]), &Far);
  EXPECT_NEAR(Frame.PickProbes[0].Depth, 0.7, 1e-7);
  EXPECT_EQ(Frame.PickProbes[0].Fold, DrawingFold);
  Project(Near, 0.2);
  EXPECT_EQ(Hit(Frame.PickProbes[0]), &Near);
  EXPECT_EQ(Hit(Frame.PickProbes[1]), &Near);
  Project(Same, 0.2);
  EXPECT_EQ(Hit(Frame.PickProbes[0]), &Near);
  EXPECT_EQ(Hit(Frame.PickProbes[19]), nullptr);
  EXPECT_EQ(Near.OnScreen, 1);
}

TEST_F(PickTest, APointOutsideTheQuadRegistersNothing) {
  CTestBlock B("b");
  B.Pickable = 1;
  // Turned by 45 degrees about z the quad is a diamond; a corner of its
  // screen box is inside the box test but outside the quad.
  TMatrix M = Translation(0.5, 0.5, 0);
  TJoint Turn = ZeroJoint;
  Turn.Axis = {0, 0, 1};
  Turn.Angle = 45;
  ApplyJoint(M, Turn, {0, 0, 0});
  Probe(0, 126, 148);  // inside the box, outside the diamond
  Probe(1, 150, 110);  // inside the diamond
  uint8_t Highlighted = 0;
  TColor3f Colour{};
  B.ProjectAndPick(&B, Highlighted, Colour, {0.5, 0.5, 0}, M);
  EXPECT_EQ(Hit(Frame.PickProbes[0]), nullptr);
  EXPECT_EQ(Hit(Frame.PickProbes[1]), &B);
}

TEST_F(PickTest, AQuadWhosePlaneHoldsTheRayTakesOnlyFreeProbes) {
  CTestBlock Flat("flat"), Edge("edge");
  Flat.Pickable = Edge.Pickable = 1;
  Probe(0, 140, 120);  // on both quads
  Probe(1, 170, 110);  // on the edge-on quad only
  Project(Flat, 0.9);
  // Corners 0, 1 and 3 span a plane with a horizontal normal, so the vertical
  // ray through any point lies in it or never meets it.
  const TQuadCorners Corners{{{100, 100, 0.1}, {150, 100, 0.5}, {150, 150, 0.5}, {200, 100, 0.2}}};
  CBasicB* Block = &Edge;
  Edge.RegisterPick(Block, {100, 100, 0}, {200, 150, 0}, Corners);
  EXPECT_EQ(Hit(Frame.PickProbes[0]), &Flat);
  EXPECT_EQ(Hit(Frame.PickProbes[1]), &Edge);
  EXPECT_EQ(Frame.PickProbes[1].Depth, 1000000.0);
}

TEST_F(PickTest, OnScreenAndFocusHighlight) {
  CTestBlock B("b");
  uint8_t Highlighted = 0;
  TColor3f Colour{};
  B.ProjectAndPick(&B, Highlighted, Colour, {0.5, 0.5, 0}, Translation(3, 3, 0));
  EXPECT_EQ(B.OnScreen, 0);
  // Touching the view rectangle counts as overlapping.
  B.ProjectAndPick(&B, Highlighted, Colour, {0.5, 0.5, 0}, Translation(-1, 0, 0));
  EXPECT_EQ(B.OnScreen, 1);
  EXPECT_EQ(Highlighted, 0);
  Fold.Focus = &B;
  B.ProjectAndPick(&B, Highlighted, Colour, {0.5, 0.5, 0}, Translation(0.5, 0.5, 0));
  EXPECT_EQ(Highlighted, 1);
  EXPECT_FLOAT_EQ(Colour.G, 198.0f / 255);
  // Between frames nothing is projected at all.
  DrawingFold = nullptr;
  Highlighted = 0;
  B.ProjectAndPick(&B, Highlighted, Colour, {0.5, 0.5, 0}, Translation(0.5, 0.5, 0));
  EXPECT_EQ(B.OnScreen, 0);
  EXPECT_EQ(Highlighted, 0);
}

TEST_F(BasicBTest, FrameSyncRegrowsThenSnapsTheReturningBlock) {
  CTestBlock B("b");
  B.LayoutSize.From = B.LayoutSize.Current = B.LayoutSize.Target = {1, 1, 1};
  B.PlacementJoint.Current.Angle = 30;
  B.FrameSync(&B);  // never visited
  EXPECT_EQ(B.LayoutSize.Current, (TVec3{0, 0, 0}));
  EXPECT_EQ(B.ResetPending, 1);
  EXPECT_EQ(B.LastFrame, Frame.FrameNumber);
  NextFrame();
  B.FrameSync(&B);
  EXPECT_EQ(B.ResetPending, 0);
  EXPECT_EQ(B.PlacementJoint.Current.Angle, 0);
  EXPECT_EQ(B.PlacementJoint.Target.Angle, 0);
  NextFrame();
  B.LayoutSize.Current = {2, 2, 2};
  B.FrameSync(&B);  // visited last frame: nothing to reset
  EXPECT_EQ(B.LayoutSize.Current, (TVec3{2, 2, 2}));
}

TEST_F(BasicBTest, LeftPressFocusesThroughTheActiveFoldExceptOnControlShelves) {
  ActiveFold = Fold.AsFold();
  Frame.ViewRect = {0, 0, 800, 600};
  CTestBlock B("b");
  B.HandleLeftDown(nullptr, 10, 100);
  EXPECT_EQ(Fold.Focus, &B);
  EXPECT_EQ(Fold.PressFocused, 1);
  EXPECT_EQ(Frame.PointerX, 10);
  EXPECT_EQ(Frame.PointerY, 500);

  CTestBlock Up("ControlsUp");
  auto* Shelf = new CTestBlock("ORIENT");
  Up.AddChild(Shelf);
  FoldAccess.ControlsUp = &Up;
  Shelf->HandleLeftDown(nullptr, 1, 1);
  EXPECT_EQ(Fold.Focus, &B);
  EXPECT_EQ(Frame.PointerX, 10);
}

}  // namespace
