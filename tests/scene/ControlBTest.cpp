/*
 * Builds the real shelf blocks for each test and checks how they are linked, how they answer a
 * left press and what they draw. The fixture creates the class node first, then the shelves, then
 * the fold access that holds pointers to them. The tests share this state through globals, so the
 * fixture clears the pointers after each test. The press test adds an active fold, and the drawing
 * test a recording kit.
 */
#include <memory>

#include "scene/BlockTestKit.h"
#include "scene/ControlB.h"
#include "scene/OGLFold.h"

namespace {

// The shelves made as the start-up makes them, with the real folds installed;
// they and the class node are freed again afterwards.
class ControlTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    Node = CreateSControl();
    CreateControlBlocks();
    InstallFoldAccess();
  }
  void TearDown() override {
    // Controls2Shelf and OrientShelf are children of ControlsUp, so the tree is handed to Free by
    // its root alone.
    Free(ControlsUp);
    Free(Node);
    ControlsUp = OrientShelf = Controls2Shelf = nullptr;
    SControlClassNode = nullptr;
    BlockTest::TearDown();
  }

  CSControlB* Node = nullptr;
};

TEST_F(ControlTest, CreateControlBlocksMakesTheShelfTree) {
  ASSERT_EQ(Node, SControlClassNode);
  EXPECT_EQ(Node->Name, "SControlB");
  EXPECT_EQ(Node->Level, 0);
  EXPECT_EQ(Node->Owner, nullptr);

  ASSERT_NE(ControlsUp, nullptr);
  EXPECT_EQ(ControlsUp->Name, "ControlsUp");
  EXPECT_EQ(ControlsUp->Parent, nullptr);
  EXPECT_EQ(ControlsUp->ChildHead, Controls2Shelf);
  EXPECT_EQ(Controls2Shelf->Name, "Controls2");
  EXPECT_EQ(Controls2Shelf->NextSibling, OrientShelf);
  EXPECT_EQ(OrientShelf->Name, "ORIENT");
  EXPECT_EQ(OrientShelf->NextSibling, nullptr);
  for (CSControlB1* S : {ControlsUp, OrientShelf, Controls2Shelf}) {
    EXPECT_EQ(S->Owner, Node) << S->Name;
    EXPECT_EQ(S->Level, 1) << S->Name;
  }
  EXPECT_EQ(FoldAccess.ControlsUp, ControlsUp);
  EXPECT_EQ(FoldAccess.OrientShelf, OrientShelf);
  EXPECT_EQ(FoldAccess.Controls2Shelf, Controls2Shelf);
}

TEST_F(ControlTest, APressOnAShelfFocusesNothing) {
  CFoldB FoldNode("FoldB");
  // Fold is built on FoldNode and declared after it, so it is destroyed first.
  std::unique_ptr<CFoldB1> Fold(NewFold(&FoldNode, "Fold"));
  ActiveFold = Fold.get();
  for (CSControlB1* S : {OrientShelf, Controls2Shelf}) {
    S->HandleLeftDown(nullptr, 5, 5);
    EXPECT_EQ(Fold->Focus(), nullptr) << S->Name;
    EXPECT_EQ(Fold->PressFocused, 0) << S->Name;
    EXPECT_EQ(Fold->RepeatCount, 0) << S->Name;
  }
  // The parent itself is no child of "ControlsUp".
  ControlsUp->HandleLeftDown(nullptr, 5, 5);
  EXPECT_EQ(Fold->Focus(), ControlsUp);
}

TEST_F(ControlTest, ShelvesDrawNoShelvesBesideThemselves) {
  CRecordingKit Kit;
  DrawKit = &Kit;
  for (CSControlB1* S : {ControlsUp, OrientShelf, Controls2Shelf}) S->DrawControls({1, 1, 1}, IdentityMatrix);
  EXPECT_TRUE(Kit.Calls.empty());
  // A LastFrame of 0 means that the shelf was not drawn; drawing sets it to the current frame
  // number.
  EXPECT_EQ(OrientShelf->LastFrame, 0);
  EXPECT_EQ(Controls2Shelf->LastFrame, 0);

  // A plain block draws the two real shelves beside itself.
  CTestBlock Plain("Plain");
  Plain.DrawControls({1, 1, 1}, IdentityMatrix);
  EXPECT_EQ(OrientShelf->LastFrame, Frame.FrameNumber);
  EXPECT_EQ(Controls2Shelf->LastFrame, Frame.FrameNumber);
  EXPECT_EQ(ControlsUp->LastFrame, 0);
}

}  // namespace
