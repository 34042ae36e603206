// The window ghost's timeline, from the click on a picture to the restore.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "scene/BlockTestKit.h"
#include "scene/DBGLMatrix.h"
#include "scene/OGLFold.h"
#include "scene/OGLFoldTemp.h"
#include "windows/LeafWindowTemp.h"

namespace {

// Steps a window ghost through time and checks where it is drawn and when the window's restore is
// requested. SpawnWindowGhost hangs a ghost under EffectDataRoot, DrawAt moves the clock and draws
// the fold over that root, and the restore request lands in the recorder instead of a real window.
// Times are in microseconds, counted from the frame time at the click. The globals set up by the
// fixture have to be in place before a ghost is spawned.
class CRecordingRestorer final : public CWindowRestorer {
 public:
  std::vector<TWindowHandle> Requests;
  void RequestRestore(TWindowHandle Window) override { Requests.push_back(Window); }
};

TWindowHandle Handle(uintptr_t H) { return reinterpret_cast<TWindowHandle>(H); }

// FoldTemp over EffectDataRoot with the anchor tables built, as the start-up
// leaves them.
class GhostTest : public BlockTest {
 protected:
  // The projection and the depth table come first, and their viewport and projection are copied to
  // Frame so that drawing uses the same view the table was built for.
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
    CLeafWindowTemp::Create();
    EffectDataRoot = &Root;
    Temp = NewFoldTemp(&TempNode, "FoldTemp");
    AttachFoldContent(Temp, &Root, &Root, 5);
    SetWindowRestorer(&Restorer);
    Leaf.WorldMatrix.Current = Translation(3, 2, -10);
    Leaf.Layout.Size = {2, 1.5, 0.1};
    Placement.ShowCmd = SwShowNormal;
    Placement.NormalPosition = {256, 128, 656, 428};
  }
  // The ghosts go before the fold and before their class node, while what they refer to still
  // exists. The restorer is cleared because it is a member of this fixture and ends with it.
  void TearDown() override {
    SetWindowRestorer(nullptr);
    Root.FreeChildren();
    Free(Temp);
    EffectDataRoot = nullptr;
    Free(LeafWindowTempNode);
    BlockTest::TearDown();
  }

  // NextFrame takes a step, so the absolute time is turned into the distance from the current
  // frame; calls in a test therefore go forward in time. DrawingFold is set only for the length of
  // the draw.
  void DrawAt(int64_t Time) {
    NextFrame(Time - Frame.FrameTime);
    DrawingFold = Temp;
    Temp->DrawFold({}, 0, 0);
    DrawingFold = nullptr;
  }

  int Ghosts() const {
    int N = 0;
    for (CLightB* C = Root.ChildHead; C != nullptr; C = C->NextSibling) ++N;
    return N;
  }

  CTestBlock Root{"EffectDataRoot"};
  CFoldTempB TempNode{"FoldTempB"};
  CFoldTempB1* Temp = nullptr;
  CRecordingRestorer Restorer;
  CTestBlock Leaf{"W:Notepad"};
  TWindowPlacement Placement;
};

TEST_F(GhostTest, FliesToTheWindowInAFlightAndRestoresItHalfASecondAfterTheClick) {
  const int64_t T = Frame.FrameTime;
  CLeafWindowTemp1* Ghost = SpawnWindowGhost(Leaf, Handle(0x30ABC), Placement);
  ASSERT_NE(Ghost, nullptr);
  EXPECT_EQ(Ghost->Name, "W:Notepad");
  // The leaf hides its own picture while the ghost stands in for it; the restore puts BodyAlpha
  // back to 1.
  EXPECT_EQ(Leaf.BodyAlpha, 0);
  EXPECT_EQ(Ghost->RestoreAt, T + 500000);
  EXPECT_EQ(Ghost->GlideUntil, T + 800000);
  TMatrix Target{};
  PlacementToGhostMatrix(Placement, Target);
  EXPECT_EQ(Ghost->TargetMatrix, Target);

  DrawAt(T);
  for (int I = 0; I < 16; ++I) {
    EXPECT_NEAR(Ghost->WorldMatrix.Current[I], Leaf.WorldMatrix.Current[I], 1e-3) << "on the picture " << I;
  }
  // The flight takes 150000, so at 75000 the translation, elements 12 to 14, is halfway between
  // picture and target.
  DrawAt(T + 75000);
  for (int I : {12, 13, 14}) {
    EXPECT_NEAR(Ghost->WorldMatrix.Current[I], (Leaf.WorldMatrix.Current[I] + Target[I]) / 2, 1e-3) << I;
  }
  DrawAt(T + 150000);
  for (int I = 0; I < 16; ++I) EXPECT_NEAR(Ghost->WorldMatrix.Current[I], Target[I], 1e-9) << I;
  EXPECT_GT(Leaf.Bodies, 0);  // the ghost draws the leaf's picture
  EXPECT_NEAR(Leaf.LastBodyMatrix[12], Target[12], 1e-6);

  // The limit is inclusive: one microsecond before RestoreAt nothing happens, and at RestoreAt
  // itself the request is sent and the ghost is gone, well before GlideUntil.
  DrawAt(T + 499999);
  EXPECT_TRUE(Restorer.Requests.empty());
  EXPECT_EQ(Ghosts(), 1);
  DrawAt(T + 500000);
  EXPECT_EQ(Restorer.Requests, (std::vector<TWindowHandle>{Handle(0x30ABC)}));
  EXPECT_EQ(Leaf.BodyAlpha, 1.0);
  EXPECT_EQ(Ghosts(), 0);
  DrawAt(T + 525000);
  EXPECT_EQ(Restorer.Requests.size(), 1u);
}

TEST_F(GhostTest, FramesThatStopKeepTheGhostUntilTheNextFrame) {
  const int64_t T = Frame.FrameTime;
  SpawnWindowGhost(Leaf, Handle(1), Placement);
  DrawAt(T + 25000);
  // One step jumps over both RestoreAt and GlideUntil, and the restore must still be requested
  // exactly once.
  DrawAt(T + 3000000);
  EXPECT_EQ(Restorer.Requests.size(), 1u);
  EXPECT_EQ(Ghosts(), 0);
}

TEST_F(GhostTest, AWindowClosedWhileItsGhostFliesTakesTheGhostWithIt) {
  const int64_t T = Frame.FrameTime;
  auto* Closing = new CTestBlock("W:Closing");
  CTestBlock Other("W:Other");
  SpawnWindowGhost(*Closing, Handle(1), Placement);
  SpawnWindowGhost(Other, Handle(2), Placement);
  // The second ghost of the closing leaf comes after the other leaf's, so freeing must go on past
  // the first match: three ghosts become one.
  SpawnWindowGhost(*Closing, Handle(1), Placement);
  DrawAt(T + 50000);
  ASSERT_EQ(Ghosts(), 3);

  // What the leaf's destructor does before the leaf goes.
  FreeWindowGhosts(Closing);
  Free(Closing);
  EXPECT_EQ(Ghosts(), 1);
  DrawAt(T + 100000);
  DrawAt(T + 600000);
  // Handle 1 must not appear, as its ghosts went before their restore time.
  EXPECT_EQ(Restorer.Requests, (std::vector<TWindowHandle>{Handle(2)}));
}

TEST_F(GhostTest, WithoutTheEffectsRootTheClickRestoresAtOnce) {
  EffectDataRoot = nullptr;
  EXPECT_EQ(SpawnWindowGhost(Leaf, Handle(7), Placement), nullptr);
  EXPECT_EQ(Restorer.Requests, (std::vector<TWindowHandle>{Handle(7)}));
  // No ghost takes over the picture here, so the leaf must stay visible.
  EXPECT_NE(Leaf.BodyAlpha, 0);
}

}  // namespace
