// The dormant boxes: made like the others, drawn by nobody.
#include <gtest/gtest.h>

#include "render/Colours.h"
#include "scene/BlockTestKit.h"
#include "scene/OGLFold.h"
#include "windows/LeafFile.h"
#include "windows/SFilebox.h"
#include "windows/SLiveWinbox.h"

namespace {

// Checks what CLeafFile::Create, CreateSFilebox and CreateLiveWinbox build, and when the live box
// shows its body. Class nodes also stay reachable through globals such as LiveWinboxNode, while an
// instance points back to its class node through Owner. Both tests free the live box before the
// node that owns it, and the second sets DrawingFold and Frame.HoverFold to null before it frees
// the fold they named.
class DormantTest : public BlockTest {};

TEST_F(DormantTest, ClassNodesAndInstancesAsTheStartUpMakesThem) {
  CLeafFile* LeafFile = CLeafFile::Create();
  CSFileboxB* Filebox = CreateSFilebox();
  CSLiveWinboxB1* Live = CreateLiveWinbox();

  EXPECT_EQ(LeafFileNode, LeafFile);
  EXPECT_EQ(LeafFile->Name, "LeafFile");
  EXPECT_EQ(Filebox->Name, "SFilebox");
  ASSERT_NE(Filebox->Instance, nullptr);
  EXPECT_EQ(Filebox->Instance->Name, "SFilebox1");
  EXPECT_EQ(Filebox->Instance->Owner, Filebox);
  EXPECT_EQ(Filebox->Instance->Level, 1);
  // The expected colour goes through the same conversion as 0, 150, 150, so the floats can be
  // compared exactly.
  TColor3f Teal;
  RGBToColor3f(0, 150, 150, Teal);
  EXPECT_EQ(Filebox->Instance->Colour.G, Teal.G);
  ASSERT_NE(LiveWinboxNode, nullptr);
  EXPECT_EQ(LiveWinboxNode->Name, "SLiveWinboxB");
  EXPECT_EQ(Live->Name, "Live");
  EXPECT_EQ(Live->Owner, LiveWinboxNode);
  EXPECT_EQ(Live->Pickable, 1);
  EXPECT_EQ(Live->Align, (TAxisBytes{0, 2, 1}));
  EXPECT_EQ(Live->GrowToFit, (TAxisBytes{0, 1, 1}));
  for (const CLightB* Node : {static_cast<CLightB*>(LeafFile), static_cast<CLightB*>(Filebox),
                              static_cast<CLightB*>(Filebox->Instance), static_cast<CLightB*>(LiveWinboxNode),
                              static_cast<CLightB*>(Live)}) {
    EXPECT_EQ(Node->Parent, nullptr) << Node->Name;
    EXPECT_EQ(Node->Level, Node->Owner == nullptr ? 0 : 1) << Node->Name;
  }

  Free(Live);
  Free(LiveWinboxNode);
  Free(Filebox);
  Free(LeafFile);
  // Freeing a class node has to clear its global too, or the next test would find a dangling
  // pointer.
  EXPECT_EQ(LeafFileNode, nullptr);
  EXPECT_EQ(LiveWinboxNode, nullptr);
}

TEST_F(DormantTest, TheLiveBoxShowsItsBodyOnlyWhileItsFoldLeaves) {
  CSLiveWinboxB1* Live = CreateLiveWinbox();
  CFoldB Node("FoldB");
  CFoldB1* Fold = NewFold(&Node, "Fold");
  struct TCase {
    bool Drawing, Hovered;
    uint8_t Direction;
    uint8_t NoBody;
  };
  // NoBody is 0 only when the fold is drawn, hovered and has Direction 1. In the last case both
  // pointers are null, so finding them equal is not enough to show the body.
  const TCase Cases[] = {{true, true, 1, 0}, {true, true, 0, 1}, {true, false, 1, 1}, {false, false, 1, 1}};
  for (const TCase& C : Cases) {
    DrawingFold = C.Drawing ? Fold : nullptr;
    Frame.HoverFold = C.Hovered ? Fold : nullptr;
    Fold->FoldStage.Direction = C.Direction;
    Live->ProcessBlock(Live, Unbounded, {}, 3, {}, 2.0, IdentityMatrix);
    EXPECT_EQ(Live->NoBody, C.NoBody) << C.Drawing << C.Hovered << int(C.Direction);
  }
  DrawingFold = nullptr;
  Frame.HoverFold = nullptr;
  Free(Fold);
  Free(Live);
  Free(LiveWinboxNode);
}

}  // namespace
