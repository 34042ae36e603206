// Renaming an icon in place renames its file on disk, through the item's
// parent folder; what must not rename leaves the file as it was.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "desktop/LeafDeskIcon.h"
#include "desktop/win/LeafDeskIconWin.h"
#include "render/FrameState.h"
#include "render/Texture.h"

namespace {

// Win32 virtual-key codes, passed to HandleKeyDown as a key message would carry them.
constexpr uintptr_t Enter = 13, Escape = 27, End = 35, Home = 36, Delete = 46;

std::string Narrow(const std::wstring& Wide) {
  // A length of -1 counts the terminator too: Report.txt gives 11, and the last resize brings it
  // back to 10. Characters the code page lacks are replaced by a near match or a default.
  const int N = WideCharToMultiByte(CP_ACP, 0, Wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string Out(static_cast<size_t>(N), '\0');
  WideCharToMultiByte(CP_ACP, 0, Wide.c_str(), -1, Out.data(), N, nullptr, nullptr);
  Out.resize(static_cast<size_t>(N - 1));
  return Out;
}

class RenameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    wchar_t Temp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, Temp), 0u);
    // The process id keeps runs at the same time apart; the closing backslash lets file names be
    // appended directly.
    Folder = std::wstring(Temp) + L"vorlane-rename-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(Folder.c_str(), nullptr);
    // Create has to come first, as the node it sets up is used by the lines below and is the
    // parent of the new leaf.
    CLeafDeskIcon::Create();
    DeskIconNode->DefaultPicture = &DefaultPicture;
    InstallDeskIconShell(&WinDeskIconShell);
    Leaf = NewDeskIcon(DeskIconNode, "");
    Leaf->Picture = &DefaultPicture;
  }
  void TearDown() override {
    // The leaf goes before its node, and the files before the folder, since RemoveDirectoryW
    // removes only an empty one.
    Free(Leaf);
    InstallDeskIconShell(nullptr);
    delete DeskIconNode;
    for (const std::wstring& Name : Files()) DeleteFileW((Folder + Name).c_str());
    RemoveDirectoryW(Folder.c_str());
    OleUninitialize();
  }

  void MakeFile(const std::wstring& Name) {
    // CREATE_NEW fails on an existing file, so a leftover shows up instead of being overwritten.
    HANDLE H = CreateFileW((Folder + Name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(H, INVALID_HANDLE_VALUE);
    CloseHandle(H);
  }

  // The file as a desktop item: its names in the code page, its list.
  void Show(const std::wstring& Name) {
    MakeFile(Name);
    LPITEMIDLIST List = nullptr;
    // Parsing needs an item that exists, so the file is made first.
    ASSERT_TRUE(SUCCEEDED(SHParseDisplayName((Folder + Name).c_str(), nullptr, &List, 0, nullptr)));
    const std::string Ansi = Narrow(Name);
    SetDeskIconData(Leaf, Ansi, Ansi, nullptr, List, Narrow(Folder + Name));
  }

  std::set<std::wstring> Files() const {
    std::set<std::wstring> Names;
    WIN32_FIND_DATAW Data;
    HANDLE Find = FindFirstFileW((Folder + L"*").c_str(), &Data);
    if (Find == INVALID_HANDLE_VALUE) return Names;
    do {
      const std::wstring N = Data.cFileName;
      if (N != L"." && N != L"..") Names.insert(N);
    } while (FindNextFileW(Find, &Data));
    FindClose(Find);
    return Names;
  }

  void Key(uintptr_t K, int Times = 1) {
    for (int I = 0; I < Times; ++I) Leaf->HandleKeyDown(nullptr, K);
  }
  void Type(const std::string& Text) {
    // The cast keeps a byte above 127 from being sign-extended into a huge character value.
    for (char C : Text) Leaf->HandleChar(nullptr, static_cast<unsigned char>(C));
  }

  CFrameState Frame;
  TTexture DefaultPicture{};
  CLeafDeskIcon1* Leaf = nullptr;
  std::wstring Folder;
};

TEST_F(RenameTest, EnterTypingAndEnterRenameTheFile) {
  Show(L"Report.txt");
  // The first Enter opens the name for editing and the last one commits it. Six Deletes from the
  // start remove "Report" and leave ".txt", in front of which the new name is typed.
  Key(Enter);
  Key(Home);
  Key(Delete, 6);
  Type("Renamed");
  Key(Enter);
  EXPECT_FALSE(Leaf->Renaming());
  EXPECT_EQ(Files(), (std::set<std::wstring>{L"Renamed.txt"}));
}

TEST_F(RenameTest, EscapeAndARefusedNameLeaveTheFile) {
  Show(L"Report.txt");
  MakeFile(L"Other.txt");
  const std::set<std::wstring> Before = Files();
  Key(Enter);
  Type("x");
  Key(Escape);
  EXPECT_EQ(Files(), Before);

  // The name of a file that is there already.
  Key(Enter);
  Key(Home);
  Key(Delete, 6);
  Type("Other");
  Key(Enter);
  EXPECT_EQ(Files(), Before);
  // The refused rename must also put the old name back on the icon, not just leave the disk alone.
  EXPECT_EQ(Leaf->Name, "Report.txt");
}

TEST_F(RenameTest, ANameOutsideTheCodePageIsNotRenamedInPlace) {
  const std::wstring Name = L"\x0142\x00F3\x0064\x017A.txt";  // łódź.txt
  // A code page that holds all these letters makes the name an ordinary one, with nothing to
  // refuse.
  if (RoundTripsThroughCodePage(Name)) GTEST_SKIP() << "the code page holds every character";
  EXPECT_TRUE(RoundTripsThroughCodePage(L"Report.txt"));
  Show(Name);
  const std::set<std::wstring> Before = Files();
  // Unchanged: nothing to commit.
  Key(Enter);
  Key(Enter);
  EXPECT_EQ(Files(), Before);
  // Changed: the best-fit form would replace characters never typed.
  const std::string Shown = Leaf->Name;
  Key(Enter);
  Key(End);
  Type("x");
  Key(Enter);
  EXPECT_EQ(Files(), Before);
  EXPECT_EQ(Leaf->Name, Shown);
}

}  // namespace
