// The desktop items as the grid gets them from the real shell: the watcher's
// shell parses a changed name in Unicode, and a refresh's fill hands every
// placed item to its cell's leaf with the shell's exact names.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "desktop/DeskIconTestKit.h"
#include "desktop/win/DesktopGateWin.h"
#include "desktop/win/DesktopItemsBridge.h"
#include "desktop/win/LeafDeskIconWin.h"

namespace {

int PicturesMade = 0;
void CountPicture(CLeafDeskIcon1&, HICON Icon, const std::string&, TTexture&) {
  if (Icon != nullptr) ++PicturesMade;
}

class BridgeTest : public DeskTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    DeskTest::SetUp();
    InstallDeskIconShell(&WinDeskIconShell);
    WinDeskIconShell.IconToPicture = CountPicture;
    PicturesMade = 0;
    Folder = UserDesktopFolder();
    ASSERT_FALSE(Folder.empty());
    for (const std::u16string& Name : Names) {
      HANDLE File = CreateFileW(AsWide(Folder + Name), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(File, INVALID_HANDLE_VALUE);
      CloseHandle(File);
    }
  }
  void TearDown() override {
    ShellObjs.clear();
    IconGrid.Clear();
    WinDeskIconShell.IconToPicture = nullptr;
    DeskTest::TearDown();
    for (const std::u16string& Name : Names) DeleteFileW(AsWide(Folder + Name));
    ReleaseDesktopGate();
    CoUninitialize();
  }

  std::u16string Folder;
  const std::u16string Names[2] = {u"\u0416uk.txt", u"plain.txt"};
};

// A name outside the code page parses from its change record's wide name; a
// leaf that takes the item holds the exact path the shell actions use, while
// its code-page texts serve the captions and "IconPos.ini".
TEST_F(BridgeTest, WatcherParsesWideNamesAndTheLeafKeepsThem) {
  TWatchItem Item;
  ASSERT_TRUE(ShellWatch.ItemFromWideName(Names[0], Item));
  EXPECT_EQ(Item.WidePath, Folder + Names[0]);
  EXPECT_EQ(Item.Path, ToSystemCodePage(Folder + Names[0]));
  EXPECT_NE(Item.ItemIdList, nullptr);
  BuildGrid(1, 2);
  {
    const std::lock_guard Lock(SceneLock);
    SetDeskIconData(Cell(1, 0), Item.DisplayName, Item.ParsingName, Item.Icon, Item.ItemIdList, Item.Path,
                    Item.WideParsingName, Item.WidePath);
  }
  EXPECT_EQ(Cell(1, 0)->WidePath, Folder + Names[0]);
  EXPECT_NE(Cell(1, 0)->ItemIdList, nullptr);
  {
    const std::lock_guard Lock(SceneLock);
    ClearDeskIconData(Cell(1, 0), true);
  }
  EXPECT_TRUE(Cell(1, 0)->WidePath.empty());

  // The code-page form of a name it holds works as well; a name that is gone
  // gives nothing to free.
  TWatchItem Plain;
  ASSERT_TRUE(ShellWatch.ItemFromName("plain.txt", Plain));
  EXPECT_EQ(Plain.WidePath, Folder + Names[1]);
  ShellWatch.ReleaseItem(Plain);
  EXPECT_EQ(Plain.ItemIdList, nullptr);
  TWatchItem Gone;
  EXPECT_FALSE(ShellWatch.ItemFromWideName(u"gone \u0416.txt", Gone));
  EXPECT_EQ(Gone.ItemIdList, nullptr);
  EXPECT_EQ(Gone.Icon, nullptr);
}

// Fill puts each placed item into its cell's leaf, list and icon taken, the
// picture made from the icon; an item without a cell stays out; the refresh's
// items and grid are gone afterwards.
TEST_F(BridgeTest, FillHandsPlacedItemsToTheirCells) {
  BuildGrid(2, 2);
  ShellObjs.clear();
  for (const std::u16string& Name : Names) {
    TShellObj Obj;
    ASSERT_TRUE(ShellObjFromPath(DesktopFolder(), Folder + Name, Obj));
    ShellObjs.push_back(std::move(Obj));
  }
  ShellObjs[0].Column = 1;
  ShellObjs[0].Row = 1;
  const bool HadIcon = ShellObjs[0].Icon != nullptr;
  IconGrid.Reset(2, 2);
  {
    const std::lock_guard Lock(SceneLock);
    ShellRefreshSteps.Fill(*Desktop);
  }
  CLeafDeskIcon1* Leaf = Cell(1, 1);
  EXPECT_FALSE(IsEmptyIcon(Leaf));
  EXPECT_EQ(Leaf->WidePath, Folder + Names[0]);
  EXPECT_EQ(Leaf->Path, ToSystemCodePage(Folder + Names[0]));
  EXPECT_NE(Leaf->ItemIdList, nullptr);
  EXPECT_EQ(PicturesMade, HadIcon ? 1 : 0);
  for (int C = 0; C < 2; ++C) {
    for (int R = 0; R < 2; ++R) {
      if (C != 1 || R != 1) {
        EXPECT_TRUE(IsEmptyIcon(Cell(C, R))) << C << "," << R;
      }
    }
  }
  EXPECT_TRUE(ShellObjs.empty());
  EXPECT_TRUE(IconGrid.Empty());
}

}  // namespace
