#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "scene/BlockTestKit.h"
#include "scene/DBGLMatrix.h"
#include "scene/OGLFold.h"
#include "scene/OGLFoldTemp.h"

namespace {

struct TFreeNode {
  void operator()(CLightB* Node) const { Free(Node); }
};
template <class T>
using TOwned = std::unique_ptr<T, TFreeNode>;

void ExpectMatrixNear(const TMatrix& A, const TMatrix& B, double Tolerance = 1e-9) {
  for (int I = 0; I < 16; ++I) EXPECT_NEAR(A[I], B[I], Tolerance) << "element " << I;
}

// A block that counts the focus it lost.
class CFocusBlock : public CTestBlock {
 public:
  using CTestBlock::CTestBlock;
  int Lost = 0;
  void HandleFocusLost() override { ++Lost; }
};

// The real folds over a 1280 x 1024 view with the anchor tables built.
class FoldTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    InstallFoldAccess();
    TDepthFrame F;
    F.Viewport = F.ViewRect = {0, 0, 1280, 1024};
    ASSERT_TRUE(FrameProjection(1280, 1024, F.Projection));
    ASSERT_TRUE(BuildDepthTable(F, CMathProjector()));
    Frame.Viewport = F.Viewport;
    Frame.ViewRect = F.ViewRect;
    Frame.Projection = F.Projection;
  }

  TOwned<CFoldB1> MakeFold(CBasicB* Content, const char* Name = "Fold") {
    TOwned<CFoldB1> F(NewFold(&Node, Name));
    AttachFoldContent(F.get(), Content, Content, 6);
    return F;
  }

  // One frame of the folds' own step: advance the clock, then draw.
  void DrawAt(CFoldB1* F, int64_t Step) {
    NextFrame(Step);
    F->DrawFold({}, 0, 0);
  }

  static const TMatrix& Anchor(int I) { return AnchorMatrices[static_cast<size_t>(I)]; }

  CFoldB Node{"FoldB"};
};

TEST_F(FoldTest, FoldGlidesAlongItsAnchorsForwardWhenActiveAndBackWhenNot) {
  CTestBlock Content("Content");
  auto F = MakeFold(&Content);
  CFoldB1* Fold = F.get();
  // The stage was switched backward when the fold was made: activated sooner
  // than a whole run later, it would take up that run's mirror image. The
  // program activates its folds long after making them.
  NextFrame(400000);

  // At rest on the first anchor from the first frame: no glide from zero.
  Fold->DrawFold({}, 0, 0);
  EXPECT_EQ(Fold->FoldMatrix.Current, Anchor(2));
  DrawAt(Fold, 50000);
  EXPECT_EQ(Fold->FoldMatrix.Current, Anchor(2));

  const int64_t Activated = Frame.FrameTime;
  SetActiveFold(Fold);
  DrawAt(Fold, 50000);
  EXPECT_EQ(Fold->FoldMatrix.Target, Anchor(3));
  EXPECT_EQ(Fold->FoldMatrix.Duration, 200000);
  DrawAt(Fold, 50000);  // half of the 200,000 us move
  for (int I = 0; I < 16; ++I)
    EXPECT_NEAR(Fold->FoldMatrix.Current[I], (Anchor(2)[I] + Anchor(3)[I]) / 2, 1e-9) << I;
  DrawAt(Fold, 50000);
  EXPECT_EQ(Fold->FoldMatrix.Target, Anchor(3));
  DrawAt(Fold, 50000);  // 200,000 us after activation the next step begins
  ASSERT_EQ(Frame.FrameTime - Activated, 200000);
  EXPECT_EQ(Fold->FoldMatrix.Target, Anchor(4));
  EXPECT_EQ(Fold->FoldMatrix.Duration, 200000);
  const int64_t Start = Fold->FoldMatrix.StartTime;
  while (Frame.FrameTime < Start + 150000) DrawAt(Fold, 50000);
  EXPECT_NE(Fold->FoldMatrix.Current, Anchor(4));
  DrawAt(Fold, 50000);
  EXPECT_EQ(Fold->FoldMatrix.Current, Anchor(4));
  // The content is processed with the fold matrix itself (AlignMask 0).
  EXPECT_EQ(Content.LastMatrix, Anchor(4));

  // Made inactive 350,000 us into its 400,000 us run, it runs back from
  // there: the 50,000 us it was in step 2 are mirrored, so step 1's way back
  // has 150,000 us left.
  CTestBlock Other("Other");
  auto G = MakeFold(&Other, "Other");
  SetActiveFold(G.get());
  EXPECT_EQ(Fold->FoldStage.Direction, 1);
  Fold->DrawFold({}, 0, 0);
  EXPECT_EQ(Fold->FoldMatrix.Target, Anchor(3));
  EXPECT_EQ(Fold->FoldMatrix.Duration, 150000);
  DrawAt(Fold, 100000);
  EXPECT_EQ(Fold->FoldMatrix.Target, Anchor(3));
  DrawAt(Fold, 50000);
  EXPECT_EQ(Fold->FoldMatrix.Target, Anchor(2));
  EXPECT_EQ(Fold->FoldMatrix.Duration, 200000);
}

TEST_F(FoldTest, PresetsFollowTheirAnchorSequences) {
  struct TCase {
    const char* Name;
    CFoldB1* (*Apply)(CFoldB1*);
    int32_t Preset, Steps, Variant;
    int64_t StepLength;
    int32_t FoldMode, AlignMask;
    std::vector<int> Anchors;
  };
  const TCase Cases[] = {
      {"0", SetFoldState0, 0, 2, 0, 200000, 0, 9, {2, 3, 4}},
      {"3", SetFoldState3, 3, 2, 1, 200000, 1, 9, {5, 6, 7}},
      {"7", SetFoldState7, 7, 0, 0, 0, 2, 4, {11}},
      {"5 flat", [](CFoldB1* F) { return SetFoldPreset5(F, false); }, 5, 1, 0, 400000, 3, 4, {14, 15}},
      {"5 curved", [](CFoldB1* F) { return SetFoldPreset5(F, true); }, 5, 1, 0, 400000, 4, 4, {14, 16}},
      {"6", [](CFoldB1* F) { return SetFoldPresetDesktop(F, 6); }, 6, 1, 0, 400000, 5, 2, {17, 18}},
      {"7 desktop", [](CFoldB1* F) { return SetFoldPresetDesktop(F, 7); }, 7, 1, 0, 400000, 6, 2, {17, 19}},
      {"8", [](CFoldB1* F) { return SetFoldPresetDesktop(F, 8); }, 8, 1, 0, 400000, 7, 2, {17, 20}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto F = MakeFold(nullptr);
    F->AlignMask = 9;  // presets without a mask leave it alone
    EXPECT_EQ(C.Apply(F.get()), F.get());
    EXPECT_EQ(F->Preset, C.Preset);
    EXPECT_EQ(F->FoldStage.Steps, C.Steps);
    EXPECT_EQ(F->FoldStage.Variant, C.Variant);
    EXPECT_EQ(F->FoldStage.StepLength, C.StepLength);
    EXPECT_EQ(F->FoldMode, C.FoldMode);
    EXPECT_EQ(F->AlignMask, C.AlignMask);
    ASSERT_EQ(static_cast<int32_t>(C.Anchors.size()), C.Steps + 1);
    for (int32_t S = 0; S <= C.Steps; ++S)
      EXPECT_EQ(AnchorMatrixAt(C.Steps, C.FoldMode, S), &Anchor(C.Anchors[static_cast<size_t>(S)])) << S;
  }
  auto F = MakeFold(nullptr);
  SetFoldPresetDesktop(F.get(), 9);
  EXPECT_EQ(F->Preset, 0);
  EXPECT_EQ(F->FoldMode, 0);
  EXPECT_EQ(SetFoldState3(nullptr), nullptr);
}

TEST_F(FoldTest, AnEntryTheTableLacksKeepsTheCurrentTarget) {
  CTestBlock Content("Content");
  auto F = MakeFold(&Content);
  F->DrawFold({}, 0, 0);
  SetActiveFold(F.get());
  for (const int32_t Mode : {99, -1, 8}) {
    F->FoldMode = Mode;
    DrawAt(F.get(), 50000);
    EXPECT_EQ(F->FoldMatrix.Target, Anchor(2)) << Mode;
    EXPECT_EQ(Content.LastMatrix, Anchor(2)) << Mode;
  }
  // A stage row beyond the table stands still and finds no anchor either.
  F->FoldMode = 0;
  F->FoldStage.Steps = 7;
  DrawAt(F.get(), 50000);
  EXPECT_EQ(F->FoldMatrix.Target, Anchor(2));
}

TEST_F(FoldTest, AlignMaskMovesTheMatrixByTheContentsShownSize) {
  struct TCase {
    uint8_t Mask;
    TVec3 Move;
  };
  for (const TCase C : {TCase{0, {0, 0, 0}}, TCase{1, {3, 0, 0}}, TCase{2, {0, 5, 0}}, TCase{4, {0, 0, 1}},
                        TCase{7, {3, 5, 1}}}) {
    SCOPED_TRACE(static_cast<int>(C.Mask));
    CTestBlock Content("Content");
    Content.Layout.Shown = {3, 5, 1};
    auto F = MakeFold(&Content);
    F->AlignMask = C.Mask;
    F->DrawFold({}, 0, 0);
    const TMatrix& A = Anchor(2);
    TMatrix Expected = A;
    for (int R = 0; R < 3; ++R) Expected[12 + R] += A[R] * C.Move[0] + A[4 + R] * C.Move[1] + A[8 + R] * C.Move[2];
    ExpectMatrixNear(Content.LastMatrix, Expected);
    EXPECT_EQ(F->FoldMatrix.Current, A);  // the fold's own matrix is not moved
  }
}

TEST_F(FoldTest, LightsCircleTheViewAxisWithTheFrameNumber) {
  struct TCase {
    int32_t FrameNumber;
    double Degrees;  // NaN: no rotation at all
  };
  const double None = std::nan("");
  const TCase Cases[] = {
      {4, 1},
      {1440, 360},
      {0, None},
      // Frame x 10 wraps at 2^32 as an unsigned count.
      {INT_MAX, 4294967286.0 / 40},
      {INT_MIN, None},
      {-4, 4294967256.0 / 40},
  };
  const TTheme Saved = Theme;
  Theme.Light0Position = {1, 2, 3, 0};
  Theme.Light1Position = {-4, 5, -6, 1};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.FrameNumber);
    CRecordingKit Kit;
    DrawKit = &Kit;
    CTestBlock Content("Content");
    Content.NoBody = Content.NoLabel = 1;
    auto F = MakeFold(&Content);
    Frame.FrameNumber = C.FrameNumber;
    F->DrawFold({}, 0, 0);
    DrawKit = nullptr;

    ASSERT_GE(Kit.Calls.size(), 3u);
    const auto& Load = Kit.Calls[0];
    ASSERT_EQ(Load.Kind, CRecordingKit::ECall::LoadMatrix);
    const TMatrix& M = Anchor(2);
    if (std::isnan(C.Degrees))
      EXPECT_EQ(Load.Matrix, M);
    else
      ExpectMatrixNear(Load.Matrix, MatrixMultiply(M, MatrixRotation(C.Degrees, {0, 0, -1})), 1e-7);
    for (int L = 0; L < 2; ++L) {
      const auto& Light = Kit.Calls[1 + static_cast<size_t>(L)];
      ASSERT_EQ(Light.Kind, CRecordingKit::ECall::LightPosition);
      EXPECT_EQ(Light.Matrix[0], L);
      const auto& P = L == 0 ? Theme.Light0Position : Theme.Light1Position;
      for (int I = 0; I < 4; ++I) EXPECT_EQ(Light.V[I], P[static_cast<size_t>(I)]);
    }
    EXPECT_EQ(Kit.Count(CRecordingKit::ECall::LightPosition), 2);
    // The rotation moves only the lights.
    EXPECT_EQ(Content.LastMatrix, M);
  }
  Theme = Saved;
}

TEST_F(FoldTest, StampFocusChainMarksThePathToTheTop) {
  CTestBlock Top("Top");
  auto* Mid = new CTestBlock("Mid");
  auto* Focused = new CTestBlock("Focused");
  auto* Leaf1 = new CTestBlock("Leaf1");
  auto* Leaf2 = new CTestBlock("Leaf2");
  Top.AddChild(Mid);
  Mid->AddChild(Focused);
  Focused->AddChild(Leaf1);
  Focused->AddChild(Leaf2);  // now the first child
  Leaf2->Hidden = 1;         // hidden or not
  auto F = MakeFold(&Top);
  AttachFoldContent(F.get(), &Top, Focused, 6);
  Frame.FrameNumber = 77;

  StampFocusChain(F.get());
  EXPECT_EQ(Focused->FocusPathChild, Leaf2);
  EXPECT_EQ(Mid->FocusPathChild, Focused);
  EXPECT_EQ(Top.FocusPathChild, Mid);
  for (CBasicB* B : {static_cast<CBasicB*>(&Top), static_cast<CBasicB*>(Mid), static_cast<CBasicB*>(Focused)})
    EXPECT_EQ(B->FocusFrame, 77) << B->Name;
  EXPECT_EQ(Leaf1->FocusFrame, 0);
  EXPECT_EQ(Leaf2->FocusFrame, 0);

  // A focused leaf holds no path child.
  FocusChild(F.get(), Leaf1);
  Frame.FrameNumber = 78;
  StampFocusChain(F.get());
  EXPECT_EQ(Leaf1->FocusPathChild, nullptr);
  EXPECT_EQ(Focused->FocusPathChild, Leaf1);
  EXPECT_EQ(Top.FocusFrame, 78);

  // A focused block freed elsewhere leaves the fold without focus.
  Free(Leaf1);
  EXPECT_EQ(F->Focus(), nullptr);
  Frame.FrameNumber = 79;
  StampFocusChain(F.get());
  EXPECT_EQ(Top.FocusFrame, 78);
  StampFocusChain(nullptr);
}

TEST_F(FoldTest, SetActiveFoldMovesActivityAndMarksTheNewFoldBusyOnce) {
  auto A = MakeFold(nullptr, "A");
  auto B = MakeFold(nullptr, "B");
  SetActiveFold(nullptr);
  EXPECT_EQ(ActiveFold, nullptr);

  SetActiveFold(A.get());
  EXPECT_EQ(ActiveFold, A.get());
  EXPECT_EQ(A->Busy, 1);
  EXPECT_EQ(A->FoldStage.Direction, 0);
  A->Busy = 0;  // as the window procedure does at the next button message
  SetActiveFold(A.get());
  EXPECT_EQ(A->Busy, 0);

  SetActiveFold(B.get());
  EXPECT_EQ(ActiveFold, B.get());
  EXPECT_EQ(A->FoldStage.Direction, 1);
  EXPECT_EQ(B->FoldStage.Direction, 0);
  EXPECT_EQ(B->Busy, 1);
  EXPECT_EQ(A->Busy, 0);
  SetActiveFold(nullptr);
  EXPECT_EQ(ActiveFold, B.get());

  // A fold that dies stops being active.
  B.reset();
  EXPECT_EQ(ActiveFold, nullptr);
}

TEST_F(FoldTest, FocusChildCountsRepeatsAndTellsTheOldBlock) {
  CFocusBlock X("X"), Y("Y");
  auto F = MakeFold(nullptr);
  FocusChild(F.get(), &X);
  EXPECT_EQ(F->Focus(), &X);
  EXPECT_EQ(F->RepeatCount, 1);
  EXPECT_EQ(X.Lost, 0);
  FocusChild(F.get(), &X);
  EXPECT_EQ(F->RepeatCount, 2);
  EXPECT_EQ(X.Lost, 1);  // also when it is focused again
  EXPECT_EQ(F->Focus(), &X);

  F->Busy = 1;
  FocusChild(F.get(), &Y);
  EXPECT_EQ(F->Focus(), &X);
  EXPECT_EQ(F->RepeatCount, 2);
  EXPECT_EQ(X.Lost, 1);
  F->Busy = 0;

  FocusChild(F.get(), &Y);
  EXPECT_EQ(F->RepeatCount, 1);
  EXPECT_EQ(X.Lost, 2);
  FocusChild(F.get(), nullptr);
  EXPECT_EQ(F->Focus(), nullptr);
  EXPECT_EQ(Y.Lost, 1);
  EXPECT_EQ(F->FocusLink, NullLink);

  // Nothing is told to a focused block that has died.
  auto* Z = new CFocusBlock("Z");
  FocusChild(F.get(), Z);
  Free(Z);
  FocusChild(F.get(), &Y);
  EXPECT_EQ(F->RepeatCount, 1);
  EXPECT_EQ(F->Focus(), &Y);
  FocusChild(nullptr, &Y);
}

TEST_F(FoldTest, PressFocusesThroughTheActiveFold) {
  CFocusBlock X("X");
  auto F = MakeFold(nullptr);
  ActiveFold = F.get();
  X.HandleLeftDown(nullptr, 10, 20);
  EXPECT_EQ(F->Focus(), &X);
  EXPECT_EQ(F->PressFocused, 1);
  EXPECT_EQ(F->RepeatCount, 1);
}

TEST_F(FoldTest, BringChildToFrontClearsFocusAndStartsTheNextOrderedPass) {
  CTestBlock Parent("Parent");
  Parent.Ordered = 1;
  std::vector<CTestBlock*> Kids;
  for (int I = 0; I < 4; ++I) {
    Kids.push_back(new CTestBlock("K" + std::to_string(I)));
    Parent.AddChild(Kids.back());
  }
  CBasicB* C = nullptr;
  for (Parent.FirstChild(&Parent, C); C != nullptr; Parent.NextChild(&Parent, C)) {
  }
  auto F = MakeFold(&Parent);
  CFocusBlock Focused("Focused");
  FocusChild(F.get(), &Focused);

  BringChildToFront(F.get(), Kids[1]);
  EXPECT_EQ(F->Focus(), nullptr);
  EXPECT_EQ(Focused.Lost, 1);
  EXPECT_EQ(Kids[1]->Ordinal, -1);
  EXPECT_EQ(Parent.FirstChild(&Parent, C), Kids[1]);

  // A busy fold keeps its focus; the child still comes to the front.
  FocusChild(F.get(), &Focused);
  F->Busy = 1;
  BringChildToFront(F.get(), Kids[2]);
  EXPECT_EQ(F->Focus(), &Focused);
  EXPECT_EQ(Kids[2]->Ordinal, -1);
  EXPECT_EQ(Parent.FirstChild(&Parent, C), Kids[2]);
}

TEST_F(FoldTest, F5SwitchesPresetsZeroAndThreeOnly) {
  struct TCase {
    int32_t Preset;
    uintptr_t Key;
    int32_t PresetAfter, FoldModeAfter;
  };
  const TCase Cases[] = {
      {0, 116, 3, 1},
      {3, 116, 0, 0},
      {0, 0x70000 | 116, 3, 1},  // only the low 16 bits count
      {5, 116, 5, 3},
      {7, 116, 7, 2},
      {0, 117, 0, 0},
      {0, 116 + 0x100, 0, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Preset << " key " << C.Key);
    auto F = MakeFold(nullptr);
    if (C.Preset == 3) SetFoldState3(F.get());
    if (C.Preset == 5) SetFoldPreset5(F.get(), false);
    if (C.Preset == 7) SetFoldState7(F.get());
    F->HandleKeyDown(nullptr, C.Key);
    EXPECT_EQ(F->Preset, C.PresetAfter);
    EXPECT_EQ(F->FoldMode, C.FoldModeAfter);
  }
  auto F = MakeFold(nullptr);
  F->HandleKeyDown(nullptr, 116);
  F->HandleKeyDown(nullptr, 116);
  EXPECT_EQ(F->Preset, 0);
  EXPECT_EQ(F->FoldStage.Variant, 0);
}

TEST_F(FoldTest, ContentFreedElsewhereIsSkippedAndTheFocusedContentIsHighlighted) {
  CRecordingKit Kit;
  DrawKit = &Kit;
  auto* Content = new CTestBlock("Content");
  auto F = MakeFold(Content);
  DrawingFold = ActiveFold = F.get();
  // A block new to the scene shows from its third frame.
  for (int I = 0; I < 3; ++I) {
    NextFrame();
    EXPECT_TRUE(F->DrawFold({}, 0, 0));
  }
  EXPECT_EQ(Content->Bodies, 1);
  EXPECT_NEAR(Content->LastColour.R, 90.0 / 255, 1e-6);
  EXPECT_NEAR(Content->LastColour.G, 198.0 / 255, 1e-6);
  EXPECT_NEAR(Content->LastColour.B, 79.0 / 255, 1e-6);
  EXPECT_EQ(Content->LastDepth, 6);

  Free(Content);
  Kit.Calls.clear();
  EXPECT_EQ(FoldContent(F.get()), nullptr);
  EXPECT_EQ(FoldFocus(F.get()), nullptr);
  NextFrame();
  StampFocusChain(F.get());
  EXPECT_FALSE(F->DrawFold({}, 0, 0));
  EXPECT_TRUE(Kit.Calls.empty());
  F->DrawContent(IdentityMatrix);
  EXPECT_TRUE(Kit.Calls.empty());
  EXPECT_EQ(F->FoldMatrix.Current, Anchor(2));  // the fold still moves
}

// A ghost that frees itself, or the ghost after it, while it is processed.
class CGhost : public CTestBlock {
 public:
  using CTestBlock::CTestBlock;
  bool FreeSelf = false;
  bool FreeNext = false;
  void ProcessBlock(CBasicB* Block, const TVec3& Extent, const TVec3& GrowTo, int32_t Depth,
                    const TColor3f& Colour, double D, const TMatrix& Matrix) override {
    CTestBlock::ProcessBlock(Block, Extent, GrowTo, Depth, Colour, D, Matrix);
    if (FreeNext) Free(NextSibling);
    if (FreeSelf) Free(this);
  }
};

TEST_F(FoldTest, FoldTempWalksOnPastAGhostThatFreesItself) {
  CFoldTempB TempNode("FoldTempB");
  TOwned<CFoldTempB1> Temp(NewFoldTemp(&TempNode, "FoldTemp"));
  EXPECT_FALSE(Temp->DrawFold({}, 0, 0));

  std::vector<std::string> Log;
  CTestBlock Root("EffectDataRoot");
  auto* G3 = new CGhost("G3", &Log);
  auto* G2 = new CGhost("G2", &Log);
  auto* G1 = new CGhost("G1", &Log);
  Root.AddChild(G3);
  Root.AddChild(G2);
  Root.AddChild(G1);
  G1->Hidden = 1;  // hidden children are walked too
  G2->FreeSelf = true;
  G3->WorldMatrix.Current = Translation(1, 2, 3);
  AttachFoldContent(Temp.get(), &Root, &Root, 5);

  EXPECT_TRUE(Temp->DrawFold({}, 0, 0));
  EXPECT_EQ(Log, (std::vector<std::string>{"G1", "G2", "G3"}));
  EXPECT_EQ(G3->LastMatrix, Translation(1, 2, 3));
  EXPECT_EQ(G3->LastDepth, 5);
  EXPECT_EQ(Root.ChildHead, G1);
  EXPECT_EQ(G1->NextSibling, G3);
  EXPECT_EQ(Temp->FoldStage.Steps, 0);  // no preset

  // A ghost that takes the next one with it ends the walk there.
  Log.clear();
  G1->FreeNext = true;
  NextFrame();
  Temp->DrawFold({}, 0, 0);
  EXPECT_EQ(Log, (std::vector<std::string>{"G1"}));
  EXPECT_EQ(G1->NextSibling, nullptr);
}

}  // namespace
