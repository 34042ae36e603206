// The desktop provider's scene half under Wine: the grid from the work area
// and the icon spacing, the arrangements by id and by double click, and the
// empty-slot test the renderer asks.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "app/Settings.h"
#include "desktop/SDesktop.h"
#include "desktop/DirectoryWatch.h"
#include "desktop/LeafDeskIcon.h"
#include "desktop/LeafDeskIconSlot.h"
#include "desktop/win/DesktopProvider.h"
#include "render/FrameState.h"
#include "render/Texture.h"
#include "scene/DBTiming.h"
#include "scene/ESubB.h"
#include "scene/OGLFold.h"

namespace {

// Uses the global provider in start-up order: the class nodes come first because the default
// picture is kept in DeskIconNode, and the desktop is created last.
TEST(DesktopProviderTest, BuildsTheGridAndArrangesIt) {
  CFrameState Frame;
  InitTiming();
  CESubB::Create();
  DesktopProvider.CreateClassNodes();
  DesktopProvider.DefaultIconPicture();
  ASSERT_NE(DeskIconNode, nullptr);
  ASSERT_NE(DeskIconNode->DefaultPicture, nullptr);
  CBasicB* Desktop = DesktopProvider.CreateDesktop();
  ASSERT_EQ(Desktop, DesktopRoot);

  RECT Work{};
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &Work, 0));
  int SX = 0, SY = 0;
  SystemParametersInfoA(SPI_ICONHORIZONTALSPACING, 0, &SX, 0);
  SystemParametersInfoA(SPI_ICONVERTICALSPACING, 0, &SY, 0);
  ASSERT_GT(SX, 0);
  ASSERT_GT(SY, 0);
  // Whole cells only: 1280 / 75 gives 17 columns with 5 pixels left over, and 1024 / 75 gives 13
  // rows with 49 left over.
  EXPECT_EQ(GridColumns, (Work.right - Work.left) / SX);
  EXPECT_EQ(GridRows, (Work.bottom - Work.top) / SY);
  std::printf("work area %ld x %ld, spacing %d x %d: grid %d x %d\n", Work.right - Work.left,
              Work.bottom - Work.top, SX, SY, GridColumns, GridRows);
  if (Work.right - Work.left == 1280 && Work.bottom - Work.top == 1024 && SX == 75 && SY == 75) {
    EXPECT_EQ(GridColumns, 17);
    EXPECT_EQ(GridRows, 13);
  }
  // The tree has two levels below the desktop, and each second-level node has its icon leaf as
  // first child. A grid of 17 x 13 must count 221 cells, all empty at first.
  int Cells = 0;
  for (CLightB* R = Desktop->ChildHead; R != nullptr; R = R->NextSibling)
    for (CLightB* S = R->ChildHead; S != nullptr; S = S->NextSibling, ++Cells)
      EXPECT_TRUE(DesktopProvider.IsEmptySlot(static_cast<CBasicB*>(S->ChildHead)));
  EXPECT_EQ(Cells, GridColumns * GridRows);
  EXPECT_FALSE(DesktopProvider.IsEmptySlot(Desktop));
  EXPECT_EQ(Desktop->LayoutSize.StartTime, 0);

  EXPECT_EQ(DesktopProvider.CurrentArrangement(), -1) << "no fold yet";
  FoldDesktop = NewFold(nullptr, "FoldDesktop");
  DesktopProvider.Arrange(8);
  EXPECT_EQ(DesktopProvider.CurrentArrangement(), 8);
  // Cycling wraps from 8 to 6 and then goes on to 7. The unknown id 42 in between changes nothing.
  DesktopProvider.CycleArrangement();
  EXPECT_EQ(DesktopProvider.CurrentArrangement(), 6);
  DesktopProvider.Arrange(42);
  EXPECT_EQ(DesktopProvider.CurrentArrangement(), 6);
  DesktopProvider.CycleArrangement();
  EXPECT_EQ(DesktopProvider.CurrentArrangement(), 7);
  EXPECT_EQ(DesktopRoot->ArrangementMode, 1);

  // The scene objects go before the class nodes they were created from, and the default picture
  // before the node that holds the pointer to it.
  Free(FoldDesktop);
  Free(Desktop);
  delete DeskIconNode->DefaultPicture;
  delete DeskIconNode;
  delete IconSlotNode;
  delete DesktopNode;
  delete ESubClassNode;
  InstallDeskIconShell(nullptr);
  InstallDeskIconActions(nullptr);
}

// Counts the gathers and collects nothing. The counter is atomic because Gather runs on the
// refresh worker's thread while the test has its own.
class CCountingSteps : public CDesktopRefreshSteps {
 public:
  std::atomic<int> Gathered{0};
  void Gather(CDesktop1&) override { ++Gathered; }
};

// Finds no item for a name or a list, so a change on the real desktop during the test cannot put
// an icon into the grid.
class CNoWatchShell : public CWatchShell {
 public:
  std::string ToCodePage(const std::u16string&) override { return {}; }
  bool ItemFromName(const std::string&, TWatchItem&) override { return false; }
  bool ItemFromList(TItemIdList, TWatchItem&) override { return false; }
  void ReleaseItem(TWatchItem&) override {}
};

// A file that cannot be opened reads as an empty string, which differs from "stored" as well.
std::string ReadAll(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// Without the refresh steps nothing runs and nothing is saved; with them the
// frame's apply fills the grid, the threads stop, and the save follows.
TEST(DesktopProviderTest, SavesOnlyAGridARefreshFilled) {
  CFrameState Frame;
  InitTiming();
  CESubB::Create();
  char Temp[MAX_PATH];
  ASSERT_NE(GetTempPathA(MAX_PATH, Temp), 0u);
  DataFolder = std::string(Temp) + "vorlane-provider-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(DataFolder.c_str(), nullptr);
  const std::string File = DataFolder + "IconPos.ini";
  {
    // The block closes the stream, so the text is on disk before the first round reads it.
    std::ofstream Old(File, std::ios::binary);
    Old << "stored";
  }
  // The round without steps has to come first: it expects the old text still in the file, which
  // the other round overwrites.
  for (const bool WithSteps : {false, true}) {
    SCOPED_TRACE(WithSteps ? "with the refresh steps" : "without them");
    CDesktopProvider Provider;
    // Steps and Watch are destroyed before Provider because they are declared after it, so
    // StopThreads below must end the threads that use them within this round.
    CCountingSteps Steps;
    CNoWatchShell Watch;
    if (WithSteps) {
      Provider.RefreshSteps = &Steps;
      Provider.WatchShell = &Watch;
    }
    Provider.CreateClassNodes();
    Provider.DefaultIconPicture();
    CBasicB* Desktop = Provider.CreateDesktop();
    Provider.RequestRefresh();
    bool Applied = false;
    // Plays the frame for up to 500 rounds of 10 ms, about 5 s. The result is applied under the
    // scene lock, as it changes the grid.
    for (int I = 0; I < 500 && WithSteps && !Applied; ++I) {
      if (Provider.ResultsReady()) {
        const std::lock_guard Lock(SceneLock);
        Provider.ApplyRefresh();
        Applied = true;
      }
      Sleep(10);
    }
    EXPECT_EQ(Applied, WithSteps);
    Provider.StopThreads();
    Provider.SaveIconPositions();
    EXPECT_EQ(ReadAll(File) == "stored", !WithSteps);
    if (WithSteps) {
      EXPECT_EQ(ReadAll(File), IconPositionsBytes(Desktop));
    }
    // One request gives one gather. The count is final here because the threads have stopped.
    EXPECT_EQ(Steps.Gathered, WithSteps ? 1 : 0);
    Free(Desktop);
    delete DeskIconNode->DefaultPicture;
    delete DeskIconNode;
    delete IconSlotNode;
    delete DesktopNode;
  }
  DeleteFileA(File.c_str());
  RemoveDirectoryA(DataFolder.c_str());
  // Created once before the loop, so it is deleted once after it, unlike the nodes that each round
  // makes anew.
  delete ESubClassNode;
  InstallDeskIconShell(nullptr);
  InstallDeskIconActions(nullptr);
}

}  // namespace
