// The desktop provider's scene half under Wine: the grid from the work area
// and the icon spacing, the arrangements by id and by double click, and the
// empty-slot test the renderer asks.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "desktop/Desktop.h"
#include "desktop/LeafDeskIcon.h"
#include "desktop/LeafDeskIconSlotB.h"
#include "desktop/win/DesktopProvider.h"
#include "render/FrameState.h"
#include "render/Texture.h"
#include "scene/DBTiming.h"
#include "scene/ESubB.h"
#include "scene/OGLFold.h"

namespace {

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
  EXPECT_EQ(GridColumns, (Work.right - Work.left) / SX);
  EXPECT_EQ(GridRows, (Work.bottom - Work.top) / SY);
  std::printf("work area %ld x %ld, spacing %d x %d: grid %d x %d\n", Work.right - Work.left,
              Work.bottom - Work.top, SX, SY, GridColumns, GridRows);
  if (Work.right - Work.left == 1280 && Work.bottom - Work.top == 1024 && SX == 75 && SY == 75) {
    EXPECT_EQ(GridColumns, 17);
    EXPECT_EQ(GridRows, 13);
  }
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
  DesktopProvider.CycleArrangement();
  EXPECT_EQ(DesktopProvider.CurrentArrangement(), 6);
  DesktopProvider.Arrange(42);
  EXPECT_EQ(DesktopProvider.CurrentArrangement(), 6);
  DesktopProvider.CycleArrangement();
  EXPECT_EQ(DesktopProvider.CurrentArrangement(), 7);
  EXPECT_EQ(DesktopRoot->ArrangementMode, 1);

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

}  // namespace
