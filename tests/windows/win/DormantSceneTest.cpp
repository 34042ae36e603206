// After the start-up, none of the dormant boxes is part of the scene tree.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/Settings.h"
#include "app/win/VorlaneMain.h"
#include "render/win/OGLRenderer.h"
#include "render/win/Providers.h"
#include "scene/DBJoint.h"
#include "scene/DBTiming.h"
#include "scene/ESubB.h"
#include "windows/LeafFile.h"
#include "windows/SFilebox.h"
#include "windows/SLiveWinbox.h"

namespace {

// Builds the scene without tray, GL or ticker and checks that the dormant boxes were created yet
// cannot be reached from the root. This provider keeps the two window boxes it creates, so the
// test can prove they exist before looking for their names in the tree.
struct TDormantWindowBox final : TWindowBoxProvider {
  CSFileboxB* Filebox = nullptr;
  CSLiveWinboxB1* Live = nullptr;
  void CreateClassNodes() override {
    CLeafFile::Create();
    Filebox = CreateSFilebox();
  }
  void CreateLiveWinbox() override { Live = ::CreateLiveWinbox(); }
};

// Depth first through ChildHead and NextSibling. Node must not be null; equal names collapse into
// one entry, which is enough for a presence check.
void CollectNames(const CLightB* Node, std::set<std::string>& Names) {
  Names.insert(Node->Name);
  for (const CLightB* Child = Node->ChildHead; Child != nullptr; Child = Child->NextSibling) {
    CollectNames(Child, Names);
  }
}

TEST(DormantBoxes, NoneIsBelowRoot) {
  InitTiming();
  BuildJointTable();
  TDormantWindowBox WindowBox;
  // Must precede BuildScene: the test never calls the provider's create methods itself.
  InstallProviders({nullptr, &WindowBox, nullptr, nullptr, nullptr, nullptr});
  CRendererB::TOptions Options;
  Options.Tray = false;
  Options.GL = false;
  Options.Ticker = false;
  new CRendererB(Options);
  const TSceneTree Tree = BuildScene(0);
  ASSERT_NE(Tree.Root, nullptr);
  // Without these checks, a box that was never created would also pass as absent from the tree.
  ASSERT_NE(LeafFileNode, nullptr);
  ASSERT_NE(WindowBox.Filebox, nullptr);
  ASSERT_NE(WindowBox.Live, nullptr);

  std::set<std::string> Names;
  CollectNames(Tree.Root, Names);
  EXPECT_TRUE(Names.count("OGLRenderer") != 0 && Names.count("FoldTemp") != 0);  // the walk reaches the folds
  for (const char* Dormant : {"LeafFile", "SFilebox", "SFilebox1", "SLiveWinboxB", "Live"}) {
    EXPECT_EQ(Names.count(Dormant), 0u) << Dormant;
  }
  ResetProviders();
  // The tree lives to the end of the process, as in the program.
}

}  // namespace
