// The scene tree the start-up builds, and the order in which it asks the
// providers for their parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Settings.h"
#include "app/win/VorlaneMain.h"
#include "render/win/OGLRenderer.h"
#include "render/win/Providers.h"
#include "scene/DBJoint.h"
#include "scene/DBTiming.h"
#include "scene/ESubB.h"
#include "scene/OGLFold.h"

namespace {

// Both recording providers append to this one log, so a single comparison covers the order of
// calls across the two as well as within each.
std::vector<std::string> Calls;

// Passes a null parent, so a box starts detached; a parent found on it later was set by the code
// under test.
class CBoxBlock : public CBasicB {
 public:
  explicit CBoxBlock(const std::string& Name) : CBasicB(nullptr, Name) {}
};

// Made keeps the block handed out, so the test can compare by pointer what the scene ended up
// holding.
struct TRecordingDesktop final : TDesktopProvider {
  CBoxBlock* Made = nullptr;
  void CreateClassNodes() override { Calls.push_back("Desktop.CreateClassNodes"); }
  void DefaultIconPicture() override { Calls.push_back("Desktop.DefaultIconPicture"); }
  CBasicB* CreateDesktop() override {
    Calls.push_back("Desktop.CreateDesktop");
    return Made = new CBoxBlock("Desktop");
  }
  void RequestRefresh() override { Calls.push_back("Desktop.RequestRefresh"); }
  // The argument becomes part of the entry: preset 7 is logged as "Desktop.Arrange 7", so a wrong
  // value fails like a wrong call.
  void Arrange(int32_t Preset) override { Calls.push_back("Desktop.Arrange " + std::to_string(Preset)); }
};

struct TRecordingWindowBox final : TWindowBoxProvider {
  CBoxBlock* Made = nullptr;
  void CreateClassNodes() override { Calls.push_back("WindowBox.CreateClassNodes"); }
  CBasicB* CreateWindowBox() override {
    Calls.push_back("WindowBox.CreateWindowBox");
    return Made = new CBoxBlock("SWinbox1");
  }
  void CreateLiveWinbox() override { Calls.push_back("WindowBox.CreateLiveWinbox"); }
  void SetFlat() override { Calls.push_back("WindowBox.SetFlat"); }
};

// Follows the sibling links from ChildHead, so names come out in list order, newest child first. A
// parent without children gives an empty vector; Parent itself must not be null.
std::vector<std::string> ChildNames(const CLightB* Parent) {
  std::vector<std::string> Names;
  for (const CLightB* Child = Parent->ChildHead; Child != nullptr; Child = Child->NextSibling) {
    Names.push_back(Child->Name);
  }
  return Names;
}

TEST(SceneTree, StartUpBuildsTheTreeAndAsksTheProvidersInOrder) {
  InitTiming();
  BuildJointTable();
  TRecordingDesktop Desktop;
  TRecordingWindowBox WindowBox;
  // The providers are locals passed by address, so they must stay alive while the scene is being
  // built.
  InstallProviders({&Desktop, &WindowBox, nullptr, nullptr, nullptr, nullptr});
  // Drops whatever was logged so far; the expected list starts with the calls made after this
  // point.
  Calls.clear();
  // Set before BuildScene, because the last expected call carries this number.
  ArrangementPreset = 7;
  CRendererB::TOptions Options;
  Options.Tray = false;
  Options.GL = false;
  Options.Ticker = false;
  // The pointer is not kept; the checks below reach the renderer through Renderer.
  new CRendererB(Options);
  const TSceneTree Tree = BuildScene(0);
  ASSERT_NE(Tree.Root, nullptr);

  // Comparing the whole vector makes a missing, repeated, extra or swapped call fail.
  EXPECT_EQ(Calls, (std::vector<std::string>{
                       "WindowBox.CreateClassNodes", "Desktop.CreateClassNodes",
                       "Desktop.DefaultIconPicture", "Desktop.CreateDesktop", "Desktop.RequestRefresh",
                       "WindowBox.CreateWindowBox", "WindowBox.CreateLiveWinbox", "WindowBox.SetFlat",
                       "Desktop.Arrange 7"}));

  // Children are added at the head: the last added comes first.
  EXPECT_EQ(Tree.Root->Name, "Root");
  // Read from the right for the order of adding: RSpin went in first, EffectDataRoot last.
  EXPECT_EQ(ChildNames(Tree.Root),
            (std::vector<std::string>{"EffectDataRoot", "SUB0", "ESubB", "FoldTempB", "FoldCenterB", "FoldB",
                                      "OGLRenderer", "RSpin"}));
  // Looked up by name; the loop ends on null if there is no such child, hence the assertion before
  // its use.
  const CLightB* RSpin = Tree.Root->ChildHead;
  while (RSpin != nullptr && RSpin->Name != "RSpin") RSpin = RSpin->NextSibling;
  ASSERT_NE(RSpin, nullptr);
  EXPECT_EQ(ChildNames(RSpin), (std::vector<std::string>{"DStack2", "DStack1", "DStack0"}));
  // Eleven children per stack, added from "0" up to "10", so "10" is at the head.
  for (const CLightB* Stack = RSpin->ChildHead; Stack != nullptr; Stack = Stack->NextSibling) {
    EXPECT_EQ(ChildNames(Stack), (std::vector<std::string>{"10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "0"}))
        << Stack->Name;
  }
  // Relies on the order checked above: EffectDataRoot is the head and SUB0 its next sibling.
  const CLightB* Sub0 = Tree.Root->ChildHead->NextSibling;
  EXPECT_EQ(ChildNames(Sub0), (std::vector<std::string>{"SUB1________"}));

  EXPECT_EQ(ChildNames(Renderer), (std::vector<std::string>{"FoldTemp", "FoldWindow", "FoldDesktop"}));
  // Pointer equality: the fold must hold the very block the provider returned, not another of the
  // same name.
  EXPECT_EQ(FoldDesktop->Content(), Desktop.Made);
  EXPECT_EQ(FoldWindow->Content(), WindowBox.Made);
  EXPECT_EQ(ActiveFold, FoldDesktop);

  // SUB2 holds the window box and is attached nowhere.
  ASSERT_NE(WindowBox.Made->Parent, nullptr);
  // The cast is unchecked and needs the parent to be a CBasicB, whose layout fields are read
  // below.
  auto* Sub2 = static_cast<CBasicB*>(WindowBox.Made->Parent);
  EXPECT_EQ(Sub2->Name, "SUB2");
  // With no parent, SUB2 can't be found by walking down from Root, so the test climbs to it from
  // the window box.
  EXPECT_EQ(Sub2->Parent, nullptr);
  EXPECT_EQ(Sub2->DefaultExtent, (TVec3{4, 8, 4}));
  EXPECT_EQ(Sub2->NoBody, 1);

  // FileOp's fold is drawn by nobody: it is no child of the renderer.
  ASSERT_NE(FoldFileOp, nullptr);
  EXPECT_EQ(FoldFileOp->Parent, nullptr);
  CBasicB* FileOp = FoldFileOp->Content();
  ASSERT_NE(FileOp, nullptr);
  EXPECT_EQ(FileOp->Name, "FileOp");
  EXPECT_EQ(FileOp->LayoutMode, 0);
  EXPECT_EQ(FileOp->Align, (TAxisBytes{1, 0, 1}));
  EXPECT_EQ(FileOp->GrowToFit, (TAxisBytes{0, 0, 1}));
  EXPECT_EQ(FileOp->NoBody, 1);
  EXPECT_EQ(FileOp->NoLabel, 1);
  ResetProviders();
  // The tree lives to the end of the process, as in the program.
}

}  // namespace
