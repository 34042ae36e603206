#include "desktop/win/DesktopGateWin.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/win/IconPictures.h"
#include "render/FakeCaptureLeaf.h"

namespace {

std::u16string DesktopDirectory() {
  wchar_t Path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, Path);
  return FromWide(Path);
}

// Files and a folder on the test's desktop, removed again at the end.
class ShellItemsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  static void TearDownTestSuite() {
    ReleaseDesktopGate();
    CoUninitialize();
  }
  void SetUp() override {
    Desktop = DesktopDirectory();
    ASSERT_FALSE(Desktop.empty());
    for (const std::u16string& Name : Files) {
      HANDLE File = CreateFileW(AsWide(Desktop + u"\\" + Name), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(File, INVALID_HANDLE_VALUE);
      CloseHandle(File);
    }
    ASSERT_TRUE(CreateDirectoryW(AsWide(Desktop + u"\\" + FolderName), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
  }
  void TearDown() override {
    ShellObjs.clear();
    for (const std::u16string& Name : Files) DeleteFileW(AsWide(Desktop + u"\\" + Name));
    DeleteFileW(AsWide(Desktop + u"\\" + NewName));
    RemoveDirectoryW(AsWide(Desktop + u"\\" + FolderName));
  }

  const TShellObj* Find(const std::u16string& ParsingName) const {
    for (const TShellObj& Obj : ShellObjs) {
      if (Obj.ParsingName == ParsingName) return &Obj;
    }
    return nullptr;
  }

  std::u16string Desktop;
  const std::vector<std::u16string> Files = {u"vorlane caf\u00e9.txt", u"vorlane \u0416.txt",
                                             u"vorlane a\u0416b.txt", u"vorlane a1b.txt"};
  const std::u16string FolderName = u"vorlane folder";
  const std::u16string NewName = u"vorlane new \u0416.txt";
};

TEST_F(ShellItemsTest, EnumerationKeepsUnicodeNamesAndPathsAndFindsTheVirtualItems) {
  ASSERT_TRUE(EnumDesktopItems());
  for (const std::u16string& Name : Files) {
    const TShellObj* Obj = Find(Name);
    ASSERT_NE(Obj, nullptr) << "missing: " << std::string(Name.begin(), Name.end());
    EXPECT_EQ(Obj->Path, Desktop + u"\\" + Name);
    EXPECT_FALSE(Obj->DisplayName.empty());
    // The display name is the file name, with or without its extension.
    EXPECT_EQ(Name.rfind(Obj->DisplayName, 0), 0u);
    EXPECT_NE(Obj->ItemIdList, nullptr);
    EXPECT_EQ(Obj->ListIndex, -1);
    EXPECT_EQ(Obj->Column, -1);
  }
  // The 8-bit path of aЖb would be the wildcard "a?b", which a1b matches.
  EXPECT_NE(Find(u"vorlane a\u0416b.txt"), Find(u"vorlane a1b.txt"));
  const TShellObj* Folder = Find(FolderName);
  ASSERT_NE(Folder, nullptr);
  EXPECT_EQ(Folder->Path, Desktop + u"\\" + FolderName);

  // Wine's virtual items (My Computer, Documents, Trash, "/") parse as
  // "::{" and a lower-case class id; their path is a file-system one where
  // they have one (Documents, "/" as Z:\), else the parsing name.
  int Virtual = 0;
  for (const TShellObj& Obj : ShellObjs) {
    if (Obj.ParsingName.rfind(u"::{", 0) != 0) continue;
    ++Virtual;
    EXPECT_TRUE(Obj.Path == Obj.ParsingName || Obj.Path.find(u":\\") == 1);
    EXPECT_FALSE(Obj.DisplayName.empty());
  }
  EXPECT_GE(Virtual, 3);

  // The matching tells them apart from the files.
  std::vector<TListItem> None;
  TIconGrid Grid;
  MatchDesktopItems(ShellObjs, None, CommonDesktopPath(), TGridGeometry{20, 20, 100, 100}, Grid);
  for (const TShellObj& Obj : ShellObjs) {
    EXPECT_EQ(Obj.Kind, Obj.ParsingName.rfind(u"::{", 0) == 0 ? KindVirtual : KindUserDesktop);
  }
}

TEST_F(ShellItemsTest, ShellObjFromPathOfANewFile) {
  const std::u16string Path = Desktop + u"\\" + NewName;
  TShellObj Obj;
  EXPECT_FALSE(ShellObjFromPath(DesktopFolder(), Path, Obj));
  EXPECT_EQ(Obj.ItemIdList, nullptr);
  HANDLE File = CreateFileW(AsWide(Path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  CloseHandle(File);
  ASSERT_TRUE(ShellObjFromPath(DesktopFolder(), Path, Obj));
  EXPECT_EQ(Obj.Path, Path);
  EXPECT_NE(Obj.ItemIdList, nullptr);
  // Refilled from the id list it holds (as a refresh of one item does), the
  // record keeps that list and reads the same names.
  void* Held = Obj.ItemIdList;
  FillShellObj(DesktopFolder(), static_cast<LPITEMIDLIST>(Held), Obj);
  EXPECT_EQ(Obj.ItemIdList, Held);
  EXPECT_EQ(Obj.Path, Path);
  // A leaf takes the id list; the record then frees nothing of it.
  void* Taken = Obj.TakeItemIdList();
  EXPECT_NE(Taken, nullptr);
  EXPECT_EQ(Obj.ItemIdList, nullptr);
  CoTaskMemFree(Taken);
}

TEST_F(ShellItemsTest, RealItemsIconsBecomeBuffersWithAlpha) {
  ASSERT_TRUE(EnumDesktopItems());
  int Converted = 0;
  for (TShellObj& Obj : ShellObjs) {
    if (Obj.Icon == nullptr) continue;
    CFakeCaptureLeaf Leaf;
    TTexture T;
    CQueueFIFO Queue;
    ASSERT_EQ(IconToRGBABuffer(&Leaf.Block, static_cast<HICON>(Obj.Icon), Obj.Path, T, Queue),
              TIconFailure::None);
    ASSERT_NE(T.Pixels, nullptr);
    EXPECT_LE(T.PotWidth, MaxIconSide);
    bool Opaque = false, Transparent = false;
    for (int i = 0; i < T.DibWidth * T.DibHeight; ++i) {
      Opaque = Opaque || T.Pixels[4 * i + 3] == 255;
      Transparent = Transparent || T.Pixels[4 * i + 3] == 0;
    }
    EXPECT_TRUE(Opaque && Transparent) << std::string(Obj.Path.begin(), Obj.Path.end());
    for (COuterLink* Link = QueuePop(Queue); Link != NullLink; Link = QueuePop(Queue)) HandleRelease(Link);
    FreePixelBuffer(T.Pixels);
    ++Converted;
  }
  EXPECT_GE(Converted, 3);
}

TEST(ShellItems, CodePageTextIsTheSystemsOwn) {
  EXPECT_EQ(ToSystemCodePage(u"abc"), "abc");
  EXPECT_EQ(ToSystemCodePage(u""), "");
  // The test prefix runs with code page 1252.
  if (GetACP() == 1252) {
    EXPECT_EQ(ToSystemCodePage(u"caf\u00e9"), "caf\xe9");
    EXPECT_EQ(ToSystemCodePage(u"a\u0416b"), "a?b");
  }
}

}  // namespace
