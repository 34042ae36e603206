// Shell actions under Wine, on a folder inside the test HOME's Desktop: file
// operations on their threads with the shell's dialogs, the shell's menus
// driven by keys, and drops from a helper process acting as OLE source.
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop/SDesktop.h"
#include "desktop/LeafDeskIcon.h"
#include "desktop/LeafDeskIconSlot.h"
#include "desktop/win/ContextMenus.h"
#include "desktop/win/DesktopProvider.h"
#include "desktop/win/DeskIconAccess.h"
#include "desktop/win/DragAndDrop.h"
#include "desktop/win/DragAndDropTarget.h"
#include "desktop/win/LeafFileProgress.h"
#include "desktop/win/ShellActionProviders.h"
#include "render/FrameState.h"
#include "render/Texture.h"
#include "scene/DBTiming.h"
#include "scene/ESubB.h"
#include "scene/OGLFold.h"

namespace {

// wchar_t has 16 bits on Windows, so copying unit by unit keeps the UTF-16 text as it is,
// surrogate pairs included.
std::u16string U16(const std::wstring& Text) { return std::u16string(Text.begin(), Text.end()); }

// True for folders as well as files. A failed query of whatever cause counts as absent.
bool Exists(const std::wstring& Path) { return GetFileAttributesW(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Replaces an existing file. A failed ASSERT here returns from this helper alone: the calling test
// runs on, though marked as failed.
void WriteFile(const std::wstring& Path, const char* Text = "x") {
  HANDLE File = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  DWORD Written = 0;
  ::WriteFile(File, Text, static_cast<DWORD>(strlen(Text)), &Written, nullptr);
  CloseHandle(File);
}

std::string ReadFile(const std::wstring& Path) {
  HANDLE File = CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (File == INVALID_HANDLE_VALUE) return "<none>";
  char Buffer[256]{};
  DWORD Read = 0;
  ::ReadFile(File, Buffer, sizeof Buffer - 1, &Read, nullptr);
  CloseHandle(File);
  return std::string(Buffer, Read);
}

// Empties the folder depth first, because RemoveDirectoryW takes only an empty one. A missing
// folder is fine: the search fails, and so does the removal, without a report.
void RemoveTree(const std::wstring& Folder) {
  WIN32_FIND_DATAW Found{};
  HANDLE Search = FindFirstFileW((Folder + L"\\*").c_str(), &Found);
  if (Search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring Name = Found.cFileName;
      // Following "." would recurse into the same folder without end, and ".." would delete beside
      // it.
      if (Name == L"." || Name == L"..") continue;
      const std::wstring Path = Folder + L"\\" + Name;
      if (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(Path);
      } else {
        DeleteFileW(Path.c_str());
      }
    } while (FindNextFileW(Search, &Found));
    // Closed before the folder is removed, since an open search can keep the directory in use.
    FindClose(Search);
  }
  RemoveDirectoryW(Folder.c_str());
}

// Pumps this thread's messages until Done or the time is up.
bool PumpUntil(const std::function<bool()>& Done, DWORD Milliseconds = 20000) {
  // A Done that always says false turns this into a timed wait that still serves messages; the
  // tests use it that way to let windows and programs settle.
  const DWORD Start = GetTickCount();
  while (!Done()) {
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 it gives
    // 0x20, 32 ms.
    if (GetTickCount() - Start > Milliseconds) return false;
    // Wakes on a message or after 20 ms, so Done is asked again even when no message arrives.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG Message;
    while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&Message);
      DispatchMessageW(&Message);
    }
  }
  return true;
}

std::wstring WindowText(HWND Window) {
  wchar_t Buffer[1024]{};
  GetWindowTextW(Window, Buffer, 1024);
  return Buffer;
}

// Answers the first visible window of this process whose caption holds
// Caption with the command Answer, on a thread of its own, and keeps the text
// of the box's message (a message box's static 0xFFFF).
class CDialogAnswerer {
 public:
  // The search begins at once, so the object is built before the call that opens the box. Worker
  // is the last member and thus initialized last: the flags and strings the lambda writes exist
  // before its thread starts.
  CDialogAnswerer(std::wstring Caption, WORD Answer)
      : Worker([this, Caption = std::move(Caption), Answer] {
          const DWORD Start = GetTickCount();
          while (!Stop && GetTickCount() - Start < 20000) {
            HWND Found = nullptr;
            // Borrows the caption and the address of Found. That holds because EnumWindows returns
            // only after its last callback.
            EnumSearch Search{Caption, &Found};
            EnumWindows(FindCaption,
                reinterpret_cast<LPARAM>(&Search));
            if (Found != nullptr) {
              wchar_t Text[2048]{};
              // Read before the answer is posted, as the box and its text are gone once it closes.
              GetDlgItemTextW(Found, 0xFFFF, Text, 2048);
              Message = Text;
              Title = WindowText(Found);
              // Same form as a click on the button: its id in the low word, notification 0
              // (BN_CLICKED) in the high one. Posting does not wait for the box to act on it.
              PostMessageW(Found, WM_COMMAND, Answer, 0);
              // Set last, so whoever sees Answered also finds Message and Title filled.
              Answered = true;
              return;
            }
            Sleep(50);
          }
        }) {}
  ~CDialogAnswerer() {
    // Without it, join would wait out the rest of the 20 seconds when no box came up.
    Stop = true;
    Worker.join();
  }
  std::atomic<bool> Stop{false}, Answered{false};
  std::wstring Message, Title;

 private:
  struct EnumSearch {
    const std::wstring& Caption;
    HWND* Found;
  };
  static BOOL CALLBACK FindCaption(HWND W, LPARAM P) {
    auto* S = reinterpret_cast<EnumSearch*>(P);
    DWORD Process = 0;
    GetWindowThreadProcessId(W, &Process);
    // The caption is asked for last. For a window of this process that sends a message to the
    // window's own thread, so foreign and hidden windows are ruled out first.
    if (Process == GetCurrentProcessId() && IsWindowVisible(W) && WindowText(W).find(S->Caption) != std::wstring::npos) {
      *S->Found = W;
      // FALSE ends the enumeration, so the first match is kept.
      return FALSE;
    }
    return TRUE;
  }
  std::thread Worker;
};

// Asks a plain TDeskIconAccess instead of the installed one, because the fixture needs the real
// folder before its fake can point anywhere. A name is appended directly, so the path has to end
// in a backslash.
std::wstring DesktopDirectory() { return TDeskIconAccess().DesktopFolder(); }

// The desk icons as the grid would give them: blocks with paths, some of
// them empty cells.
class CFakeIcons : public TDeskIconAccess {
 public:
  // A block with an entry here is a filled icon and one in Empty is a free cell; a block in
  // neither is no desk icon at all.
  std::map<CBasicB*, std::wstring> Paths;
  std::set<CBasicB*> Empty;
  std::map<CBasicB*, std::wstring> ParsingNames;
  std::vector<std::pair<CBasicB*, CBasicB*>> Swaps;
  std::map<CBasicB*, LPITEMIDLIST> Items;
  std::wstring Desktop;
  // Items owns its lists. CloneItemIdList hands out copies, so what a caller does with its copy
  // leaves these intact until here.
  ~CFakeIcons() override {
    for (auto& [Block, Item] : Items) ILFree(Item);
  }

  bool IsDeskIcon(CBasicB* B) override { return Paths.count(B) != 0 || Empty.count(B) != 0; }
  bool IsEmptyCell(CBasicB* B) override { return Empty.count(B) != 0; }
  std::wstring Path(CBasicB* B) override { return Paths[B]; }
  void SetParsingName(CBasicB* B, const std::wstring& Name) override { ParsingNames[B] = Name; }
  LPITEMIDLIST CloneItemIdList(CBasicB* B) override { return Items.count(B) ? ILClone(Items[B]) : nullptr; }
  // The swap is logged, not carried out. A is the dragged block and B the one it was dropped on,
  // which the tests check by position in the pair.
  void SwapLeaves(CBasicB* A, CBasicB* B) override { Swaps.emplace_back(A, B); }
  std::wstring DesktopFolder() override { return Desktop; }
};

// Gives each test its own folder, which also plays the desktop for the fake icons. A test starts
// operations, waits for them with WaitOperations and then compares what is on disk.
class ShellActions : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    // The global points into this fixture object, so TearDown has to clear it before the fixture
    // goes.
    FoldFileOp = &Fold;
    CreateFileProgressNode();
    const std::string Test = testing::UnitTest::GetInstance()->current_test_info()->name();
    // The test's name keeps the folders apart. It is a C++ identifier in ASCII, so widening it
    // char by char is enough.
    Root = DesktopDirectory() + L"VorlaneShellActions-" + std::wstring(Test.begin(), Test.end());
    // A run that was cut short leaves its folder behind, and CreateDirectoryW would fail on it.
    RemoveTree(Root);
    ASSERT_TRUE(CreateDirectoryW(Root.c_str(), nullptr));
    // With the trailing backslash, as the real desktop folder has it.
    Icons.Desktop = Root + L"\\";
    InstallDeskIconAccess(&Icons);
  }
  void TearDown() override {
    // Comes first: operations still at work would use the folder and the fake icons that are taken
    // away below.
    EXPECT_TRUE(PumpUntil([] { return RunningFileOperations() == 0; }));
    InstallDeskIconAccess(nullptr);
    RemoveTree(Root);
    FoldFileOp = nullptr;
    OleUninitialize();
  }
  std::wstring At(const std::wstring& Name) const { return Root + L"\\" + Name; }
  // Pumps until no operation runs, then looks once at the fold. False means either that 20 seconds
  // went by or that a child was left in Fold.
  bool WaitOperations() {
    return PumpUntil([] { return RunningFileOperations() == 0; }) && Fold.ChildHead == nullptr;
  }

  CFrameState Frame;
  CFoldB1 Fold{nullptr, "FoldFileOp"};
  CFakeIcons Icons;
  std::wstring Root;
};

// The Trash of the test HOME (Wine names it in WINEHOMEDIR as "\??\Z:\...").
// Wine deletes for good when the Trash folders are missing (measured), so
// they are made here as a desktop session would have them.
std::wstring TrashFiles() {
  wchar_t Home[MAX_PATH]{};
  if (GetEnvironmentVariableW(L"WINEHOMEDIR", Home, MAX_PATH) == 0) return L"<no WINEHOMEDIR>";
  std::wstring Path = Home;
  if (Path.rfind(L"\\??\\", 0) == 0) Path = Path.substr(4);
  // CreateDirectoryW makes one level at a time, hence part by part. Its failure on folders that
  // are already there is ignored.
  for (const wchar_t* Part : {L"\\.local", L"\\share", L"\\Trash"}) {
    Path += Part;
    CreateDirectoryW(Path.c_str(), nullptr);
  }
  CreateDirectoryW((Path + L"\\info").c_str(), nullptr);
  Path += L"\\files";
  CreateDirectoryW(Path.c_str(), nullptr);
  return Path + L"\\";
}

// Entries of the Trash named Name or, when that was taken, Name and a suffix.
int TrashedCount(const std::wstring& Name) {
  int Count = 0;
  WIN32_FIND_DATAW Found{};
  // The trailing * also finds suffixed names. Entries of earlier runs match too, so the tests
  // compare with a count taken beforehand instead of a fixed number.
  HANDLE Search = FindFirstFileW((TrashFiles() + Name + L"*").c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE) return 0;
  do ++Count;
  while (FindNextFileW(Search, &Found));
  FindClose(Search);
  return Count;
}

TEST_F(ShellActions, DeleteConfirmedGoesToTheTrashAndTakesOnlyThatFile) {
  // All three names fit the pattern a?b.txt, so a delete that lost the Cyrillic letter to a "?"
  // would show by the missing neighbours. The literal is split because "b" is a hex digit:
  // unsplit, the escape would read \x0416b.
  for (const wchar_t* Name : {L"a\x0416" L"b.txt", L"a1b.txt", L"aXb.txt"}) WriteFile(At(Name));
  const int TrashedBefore = TrashedCount(L"a\x0416" L"b.txt");
  {
    // Built before the delete starts, since the box can come up at any moment after that. The
    // block's end joins the answering thread.
    CDialogAnswerer Confirm(L"Confirm", IDYES);
    ASSERT_NE(StartDeleteFile(FileProgressNode, At(L"a\x0416" L"b.txt")), nullptr);
    EXPECT_TRUE(WaitOperations());
    EXPECT_TRUE(Confirm.Answered);
  }
  EXPECT_FALSE(Exists(At(L"a\x0416" L"b.txt")));
  EXPECT_TRUE(Exists(At(L"a1b.txt")));
  EXPECT_TRUE(Exists(At(L"aXb.txt")));
  EXPECT_EQ(TrashedCount(L"a\x0416" L"b.txt"), TrashedBefore + 1) << "HOME's Trash";

  // Virtual and relative paths are never handed to the shell.
  CBasicB Trash(nullptr, "trash");
  // A "::{...}" name stands for an item of the shell's namespace, not for a file on disk.
  Icons.Paths[&Trash] = L"::{645ff040-5081-101b-9f08-00aa002f954e}";
  StartIconDelete(&Trash);
  // Asked without pumping first: the delete must not even have been started.
  EXPECT_EQ(RunningFileOperations(), 0);
  // Unlike the virtual item above, a relative path still yields a non-null result here, so the
  // test waits for that operation to end as well.
  ASSERT_NE(StartCopyFiles(FileProgressNode, L"a1b.txt", Root), nullptr);
  EXPECT_TRUE(WaitOperations());
}

TEST_F(ShellActions, OpenWithoutAnAssociationShowsTheShellExecuteError) {
  const std::wstring File = At(L"x.zzq");
  // An extension without a registered program, so ShellExecute has nothing to open the file with.
  WriteFile(File);
  CDialogAnswerer Box(L"ShellExecute Error", IDOK);
  ASSERT_NE(StartOpenFile(FileProgressNode, L"", File), nullptr);
  EXPECT_TRUE(WaitOperations());
  ASSERT_TRUE(Box.Answered);
  EXPECT_EQ(Box.Title, L"ShellExecute Error");
  // 31 is SE_ERR_NOASSOC. The error number that follows is not pinned down: the text is compared
  // up to the colon, and the size check asks that something comes after it.
  const std::wstring Expected = File + L" code:31 GetLastError:";
  EXPECT_EQ(Box.Message.substr(0, Expected.size()), Expected) << std::string(Box.Message.begin(), Box.Message.end());
  EXPECT_GT(Box.Message.size(), Expected.size());
}

TEST_F(ShellActions, OpenStartsAProgram) {
  const std::wstring Program = At(L"helper.exe");
  // Run from a copy in the test's folder, so that the marker "helper.exe.ran" appears there and is
  // removed with it.
  ASSERT_TRUE(CopyFileW(VORLANE_DROP_SOURCE_HELPER, Program.c_str(), FALSE));
  CBasicB Icon(nullptr, "helper");
  Icons.Paths[&Icon] = Program;
  StartIconOpen(&Icon);
  EXPECT_TRUE(WaitOperations());
  // The end of the operation says only that the launch was made. The program runs on its own, so
  // its marker is waited for separately.
  EXPECT_TRUE(PumpUntil([&] { return Exists(Program + L".ran"); }, 10000));
  // Let the program end before its folder goes.
  PumpUntil([] { return false; }, 500);
}

TEST_F(ShellActions, CopyMoveAndShortcutsNeverReplaceAFile) {
  WriteFile(At(L"report.txt"), "report");
  // Takes the name the new shortcut would get first. It must keep its text "mine", and the
  // shortcut has to move on to "report (2).lnk".
  WriteFile(At(L"report.lnk"), "mine");
  ASSERT_NE(StartCreateShortcut(FileProgressNode, At(L"report.txt"), Root), nullptr);
  ASSERT_TRUE(CreateDirectoryW(At(L"made").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(At(L"moved").c_str(), nullptr));
  // Started while the shortcut may still be in the making, so two operations can run at once; the
  // single wait below covers both.
  ASSERT_NE(StartCopyFiles(FileProgressNode, At(L"report.txt"), At(L"made")), nullptr);
  EXPECT_TRUE(WaitOperations());
  EXPECT_EQ(ReadFile(At(L"report.lnk")), "mine");
  ASSERT_TRUE(Exists(At(L"report (2).lnk")));
  EXPECT_EQ(ReadShellLink(At(L"report (2).lnk")).value_or(L""), At(L"report.txt"));
  EXPECT_EQ(ReadFile(At(L"made\\report.txt")), "report");

  ASSERT_NE(StartMoveFiles(FileProgressNode, At(L"made\\report.txt"), At(L"moved")), nullptr);
  EXPECT_TRUE(WaitOperations());
  EXPECT_FALSE(Exists(At(L"made\\report.txt")));
  EXPECT_TRUE(Exists(At(L"moved\\report.txt")));

  // The real queries: shortcuts followed, folders, programs (Wine has no
  // perceived types: the PATHEXT extensions stand in).
  const TPathQueries Queries = SystemPathQueries();
  // OtherFile is the kind of report.txt, the link's target: the .lnk is resolved before it is
  // classified.
  EXPECT_EQ(ClassifyDropPath(ResolveShortcut(At(L"report (2).lnk"), ReadShellLink), Queries), TPathKind::OtherFile);
  EXPECT_EQ(ClassifyDropPath(At(L"moved"), Queries), TPathKind::Folder);
  EXPECT_EQ(ClassifyDropPath(At(L"gone"), Queries), TPathKind::None);
  // Holds just the text "x", so it can count as an application by its extension alone.
  WriteFile(At(L"tool.exe"));
  EXPECT_EQ(ClassifyDropPath(At(L"tool.exe"), Queries), TPathKind::Application);
  EXPECT_EQ(ResolveShortcut(At(L"report.lnk"), ReadShellLink), L"") << "not a shortcut inside";
}

// The open menu's entries, read by another thread, which then picks Pick by
// arrow keys (or closes the menu with Escape when Pick is empty).
class CMenuDriver {
 public:
  // Showing a menu blocks the calling thread until the menu closes, so the keys have to come from
  // here and the driver is built before the call. A Pick that matches no entry ends in Escape too.
  explicit CMenuDriver(std::wstring Pick)
      : Worker([this, Pick = std::move(Pick)] {
          const DWORD Start = GetTickCount();
          HWND Menu = nullptr;
          while (GetTickCount() - Start < 10000) {
            // "#32768" is the system's window class for popup menus.
            Menu = FindWindowA("#32768", nullptr);
            if (Menu != nullptr && IsWindowVisible(Menu)) break;
            // Forgets a menu window that is not visible, so running out of time leaves null and
            // nothing is sent.
            Menu = nullptr;
            Sleep(50);
          }
          if (Menu == nullptr) return;
          Sleep(200);
          HMENU Items = reinterpret_cast<HMENU>(SendMessageW(Menu, 0x01E1 /* MN_GETHMENU */, 0, 0));
          // Selectable counts the entries without separators, because the arrow keys skip those.
          // Nothing is highlighted at first, so one Down reaches the first entry: with Open, -,
          // Cut, Copy the pick Copy is the third selectable and takes three.
          int Downs = 0, Selectable = 0;
          for (int I = 0; I < GetMenuItemCount(Items); ++I) {
            MENUITEMINFOW Info{};
            Info.cbSize = sizeof Info;
            Info.fMask = MIIM_FTYPE;
            GetMenuItemInfoW(Items, I, TRUE, &Info);
            if (Info.fType & MFT_SEPARATOR) {
              Entries.push_back(L"-");
              continue;
            }
            wchar_t Text[256]{};
            GetMenuStringW(Items, I, Text, 256, MF_BYPOSITION);
            std::wstring Clean;
            // Leaves out the mnemonic marks, so "&Copy" is stored and compared as "Copy".
            for (const wchar_t* C = Text; *C; ++C)
              if (*C != L'&') Clean += *C;
            Entries.push_back(Clean);
            ++Selectable;
            // Downs still at 0 means no match so far; of two entries with the same text the first
            // is taken.
            if (!Pick.empty() && Clean == Pick && Downs == 0) Downs = Selectable;
          }
          // Set after Entries is complete and before the key that closes the menu, so both can be
          // read once the show call has returned.
          Shown = true;
          if (Downs == 0) {
            PostMessageW(Menu, WM_KEYDOWN, VK_ESCAPE, 0);
            return;
          }
          for (int I = 0; I < Downs; ++I) PostMessageW(Menu, WM_KEYDOWN, VK_DOWN, 0);
          PostMessageW(Menu, WM_KEYDOWN, VK_RETURN, 0);
        }) {}
  // Has no early stop: when no menu appears, this waits until the thread's 10 seconds are over.
  ~CMenuDriver() { Worker.join(); }
  std::vector<std::wstring> Entries;
  std::atomic<bool> Shown{false};

 private:
  std::thread Worker;
};

// Splits a path into its parent folder and the item inside it, as the menu functions take them.
// Child points into Absolute, so it is not freed by itself and is valid only while this object
// lives. After a failed parse all three stay null, which the tests check through Parent.
struct TParentAndChild {
  IShellFolder* Parent = nullptr;
  LPITEMIDLIST Absolute = nullptr;
  LPCITEMIDLIST Child = nullptr;
  explicit TParentAndChild(const std::wstring& Path) {
    if (SUCCEEDED(SHParseDisplayName(Path.c_str(), nullptr, &Absolute, 0, nullptr)))
      SHBindToParent(Absolute, IID_IShellFolder, reinterpret_cast<void**>(&Parent), &Child);
  }
  ~TParentAndChild() {
    if (Parent) Parent->Release();
    CoTaskMemFree(Absolute);
  }
};

// The first file on the clipboard, or an empty string when it holds none. A clipboard that cannot
// be opened gives a marker instead, so it cannot pass for an empty one.
std::wstring ClipboardFile() {
  std::wstring Name;
  if (!OpenClipboard(nullptr)) return L"<no clipboard>";
  // The handle belongs to the clipboard: it is not freed here, and the name is copied out before
  // CloseClipboard.
  if (HANDLE Data = GetClipboardData(CF_HDROP)) {
    wchar_t Buffer[MAX_PATH]{};
    if (DragQueryFileW(static_cast<HDROP>(Data), 0, Buffer, MAX_PATH) > 0) Name = Buffer;
  }
  CloseClipboard();
  return Name;
}

void EmptyTheClipboard() {
  // Lets OLE drop the data object an earlier copy may have put there; the plain calls below then
  // clear whatever else is left.
  OleSetClipboard(nullptr);
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

TEST_F(ShellActions, ItemMenuCopyPutsTheFileOnTheClipboardAndEscapeRunsNothing) {
  const std::wstring File = At(L"menu.txt");
  WriteFile(File);
  TParentAndChild Item(File);
  ASSERT_NE(Item.Parent, nullptr);
  // Starts from nothing, so the empty result after Escape shows that no command ran.
  EmptyTheClipboard();
  {
    CMenuDriver Driver(L"");
    // S_FALSE means closed without a choice, S_OK that a command was run. Shown is checked as
    // well, since S_FALSE alone would not prove that a menu came up.
    EXPECT_EQ(ShowItemContextMenu(Item.Parent, Item.Child, nullptr), S_FALSE);
    EXPECT_TRUE(Driver.Shown);
  }
  EXPECT_EQ(ClipboardFile(), L"");
  {
    CMenuDriver Driver(L"Copy");
    EXPECT_EQ(ShowItemContextMenu(Item.Parent, Item.Child, nullptr), S_OK);
  }
  EXPECT_EQ(ClipboardFile(), File);
  // Done before TearDown removes the file the clipboard names.
  EmptyTheClipboard();
}

TEST_F(ShellActions, BackgroundMenuAloneOverEmptySpaceAndAboveTheItemsWhenMerged) {
  IShellFolder* Desktop = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetDesktopFolder(&Desktop)));
  std::vector<std::wstring> Alone;
  {
    CMenuDriver Driver(L"");
    // Without an item the folder's background menu is shown by itself; its entries become the
    // yardstick for the merged menu below.
    EXPECT_EQ(ShowItemAndBackgroundMenu(Desktop, nullptr, nullptr), S_FALSE);
    ASSERT_TRUE(Driver.Shown);
    Alone = Driver.Entries;
  }
  ASSERT_FALSE(Alone.empty());
  // Entries that belong to an item; one of them here would mean an item's menu had been mixed in.
  for (const wchar_t* ItemVerb : {L"Delete", L"Cut", L"Explore", L"Create Link"})
    EXPECT_EQ(std::count(Alone.begin(), Alone.end(), ItemVerb), 0) << std::wstring(ItemVerb).size();

  const std::wstring File = At(L"merged.txt");
  WriteFile(File);
  TParentAndChild Item(File);
  ASSERT_NE(Item.Parent, nullptr);
  CMenuDriver Driver(L"");
  EXPECT_EQ(ShowItemAndBackgroundMenu(Item.Parent, Item.Child, nullptr), S_FALSE);
  // Also guards the copy below, which takes the first Alone.size() entries and would run past the
  // end of a shorter list.
  ASSERT_GT(Driver.Entries.size(), Alone.size());
  // Separators aside, the background's entries come first.
  std::vector<std::wstring> Head(Driver.Entries.begin(), Driver.Entries.begin() + Alone.size());
  EXPECT_EQ(Head, Alone);
  Desktop->Release();
}

// A window registered as the drop target, with the given block under the
// pointer.
class DropFromHelper : public ShellActions {
 protected:
  void SetUp() override {
    ShellActions::SetUp();
    WNDCLASSW Class{};
    Class.lpfnWndProc = DefWindowProcW;
    Class.hInstance = GetModuleHandleW(nullptr);
    Class.lpszClassName = L"VorlaneDropTest";
    // From the second test on the class already exists and this fails. The result is ignored, as
    // the first registration still serves.
    RegisterClassW(&Class);
    // Covers 100 to 400 in both directions, so a drop at 250,250 lands inside and a point such as
    // 700,200 lies outside. Topmost keeps other windows from covering it.
    Window = CreateWindowExW(WS_EX_TOPMOST, L"VorlaneDropTest", L"drop", WS_POPUP | WS_VISIBLE, 100, 100, 300, 300,
                             nullptr, nullptr, Class.hInstance, nullptr);
    ASSERT_NE(Window, nullptr);
    // The test holds a reference of its own beside the one RegisterDragDrop takes, and gives it
    // back in TearDown.
    Target = new TDragDropTarget();
    // Reads Under at the time of the call, so a test can move the "pointer" to another block
    // between drags.
    Target->BlockUnderPointer = [this] { return Under; };
    ASSERT_EQ(RegisterDragDrop(Window, Target), S_OK);
    PumpUntil([] { return false; }, 200);
    CreateDirectoryW(At(L"src").c_str(), nullptr);
  }
  void TearDown() override {
    // Goes first, while the window still exists: it makes OLE let go of the target, after which
    // the test's own reference is released.
    RevokeDragDrop(Window);
    Target->Release();
    DestroyWindow(Window);
    ShellActions::TearDown();
  }

  // The effect the helper's DoDragDrop got, or -1.
  int DragFromHelper(const std::wstring& File, bool Shift) {
    // Gives for example "helper.exe" 250 250 "C:\...\src\d1.txt" --shift, with the point in screen
    // coordinates. The quotes keep paths with spaces in one piece.
    std::wstring CommandLine = L"\"" + std::wstring(VORLANE_DROP_SOURCE_HELPER) + L"\" 250 250 \"" + File + L"\"" +
                               (Shift ? L" --shift" : L"");
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Info{};
    // CreateProcessW may write into the command line, hence the string's own buffer instead of a
    // constant.
    if (!CreateProcessW(nullptr, CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Info))
      return -1;
    // The cross-process calls reach the target through this thread's messages.
    const bool Ended = PumpUntil([&] { return WaitForSingleObject(Info.hProcess, 0) == WAIT_OBJECT_0; });
    // The helper's exit code carries the effect, 0 for none and 1 for copy. It stays -1 when the
    // helper has not ended within PumpUntil's 20 seconds.
    DWORD Code = static_cast<DWORD>(-1);
    if (Ended) GetExitCodeProcess(Info.hProcess, &Code);
    CloseHandle(Info.hProcess);
    CloseHandle(Info.hThread);
    return static_cast<int>(Code);
  }

  HWND Window = nullptr;
  TDragDropTarget* Target = nullptr;
  // The block the target is told lies under the pointer; null until a test sets it.
  CBasicB* Under = nullptr;
};

TEST_F(DropFromHelper, EmptyCellCopiesOrWithShiftMovesIntoTheDesktop) {
  CBasicB Cell(nullptr, "cell");
  Icons.Empty.insert(&Cell);
  Under = &Cell;
  WriteFile(At(L"src\\d1.txt"), "one");
  EXPECT_EQ(DragFromHelper(At(L"src\\d1.txt"), false), DROPEFFECT_COPY);
  EXPECT_TRUE(WaitOperations());
  // The cell is given the bare file name, not the full path. The file itself goes into
  // Icons.Desktop, which is the test's folder.
  EXPECT_EQ(Icons.ParsingNames[&Cell], L"d1.txt");
  EXPECT_EQ(ReadFile(At(L"d1.txt")), "one");
  EXPECT_TRUE(Exists(At(L"src\\d1.txt")));
  // Back to zero after the drop, so the target no longer takes a drag to be over the window.
  EXPECT_EQ(Target->DragInside, 0);

  // The same cell serves again: the fake only notes the parsing name and goes on calling the cell
  // empty.
  WriteFile(At(L"src\\d2.txt"), "two");
  // A move is the target's own work: the source is told none, or it would
  // delete the original itself.
  EXPECT_EQ(DragFromHelper(At(L"src\\d2.txt"), true), DROPEFFECT_NONE);
  EXPECT_TRUE(WaitOperations());
  EXPECT_EQ(Icons.ParsingNames[&Cell], L"d2.txt");
  EXPECT_EQ(ReadFile(At(L"d2.txt")), "two");
  EXPECT_FALSE(Exists(At(L"src\\d2.txt")));
}

TEST_F(DropFromHelper, FolderIconTakesTheFileAndTheTrashDeletesOnlyIt) {
  CBasicB Folder(nullptr, "folder"), Trash(nullptr, "trash"), Nowhere(nullptr, "virtual");
  CreateDirectoryW(At(L"Docs").c_str(), nullptr);
  Icons.Paths[&Folder] = At(L"Docs");
  Icons.Paths[&Trash] = L"::{645ff040-5081-101b-9f08-00aa002f954e}";
  Icons.Paths[&Nowhere] = L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
  WriteFile(At(L"src\\f.txt"), "f");
  Under = &Folder;
  EXPECT_EQ(DragFromHelper(At(L"src\\f.txt"), false), DROPEFFECT_COPY);
  EXPECT_TRUE(WaitOperations());
  EXPECT_EQ(ReadFile(At(L"Docs\\f.txt")), "f");
  // A drop on a folder icon puts nothing on the desktop, so no cell may be given a new name.
  EXPECT_TRUE(Icons.ParsingNames.empty());

  // Another virtual item is no target: nothing is copied to its "path".
  Under = &Nowhere;
  EXPECT_EQ(DragFromHelper(At(L"src\\f.txt"), false), DROPEFFECT_NONE);
  EXPECT_EQ(RunningFileOperations(), 0);

  for (const wchar_t* Name : {L"a\x0416" L"b.txt", L"a1b.txt", L"aXb.txt"}) WriteFile(At(std::wstring(L"src\\") + Name));
  const int TrashedBefore = TrashedCount(L"a\x0416" L"b.txt");
  Under = &Trash;
  {
    CDialogAnswerer Confirm(L"Confirm", IDYES);
    // As with a move, the target does the work itself and tells the source none.
    EXPECT_EQ(DragFromHelper(At(L"src\\a\x0416" L"b.txt"), false), DROPEFFECT_NONE);
    EXPECT_TRUE(WaitOperations());
    EXPECT_TRUE(Confirm.Answered);
  }
  EXPECT_FALSE(Exists(At(L"src\\a\x0416" L"b.txt")));
  EXPECT_TRUE(Exists(At(L"src\\a1b.txt")));
  EXPECT_TRUE(Exists(At(L"src\\aXb.txt")));
  EXPECT_EQ(TrashedCount(L"a\x0416" L"b.txt"), TrashedBefore + 1);
}

// The desktop folder's own item for Path (one level, as its enumeration
// gives the grid its items), or nullptr.
LPITEMIDLIST DesktopItem(const std::wstring& Path) {
  // The caller owns the returned list. The tests put it into Icons.Items, which frees it.
  IShellFolder* Desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&Desktop))) return nullptr;
  LPITEMIDLIST Result = nullptr;
  IEnumIDList* Items = nullptr;
  // Compared with S_OK instead of SUCCEEDED, because S_FALSE also counts as success but comes
  // without an enumerator.
  if (Desktop->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &Items) == S_OK && Items != nullptr) {
    LPITEMIDLIST Item = nullptr;
    // Each list from Next belongs to this function: it is either kept as the result, which ends
    // the loop, or freed at once.
    while (Result == nullptr && Items->Next(1, &Item, nullptr) == S_OK) {
      STRRET Name{};
      wchar_t Buffer[MAX_PATH]{};
      // Compared by full parsing path and without regard to case, as Windows file names are.
      if (SUCCEEDED(Desktop->GetDisplayNameOf(Item, SHGDN_FORPARSING, &Name)) &&
          SUCCEEDED(StrRetToBufW(&Name, Item, Buffer, MAX_PATH)) && lstrcmpiW(Buffer, Path.c_str()) == 0) {
        Result = Item;
      } else {
        ILFree(Item);
      }
    }
    Items->Release();
  }
  Desktop->Release();
  return Result;
}

// The program's own drag, with the button already up: OLE enters the window
// under the cursor and drops at once.
TEST_F(DropFromHelper, OwnIconDroppedOnAnotherSwapsAndLeavesTheButtonUp) {
  CBasicB Dragged(nullptr, "dragged"), Other(nullptr, "other"), Cell(nullptr, "cell");
  // The dragged icon is the test's own folder, which really lies on the desktop and so has an item
  // there.
  Icons.Paths[&Dragged] = Root;
  Icons.Items[&Dragged] = DesktopItem(Root);
  ASSERT_NE(Icons.Items[&Dragged], nullptr) << "the desktop folder lists its folders";
  WriteFile(At(L"plain.txt"));
  Icons.Paths[&Other] = At(L"plain.txt");
  Icons.Empty.insert(&Cell);

  // Starts with one reference held by the test. DragSource is a plain global beside it and is
  // cleared before that reference is released.
  auto* Source = new TDragDroper();
  DragSource = Source;
  // ArmDrag goes by the pressed block; the end of the test presses others to see it refuse.
  HandleAssign(Frame.PressedLink, &Dragged);
  // Inside the window made in SetUp, so the drag ends on this process's own target.
  SetCursorPos(250, 250);
  for (CBasicB* Onto : {&Other, &Cell, &Dragged}) {
    Under = Onto;
    Icons.Swaps.clear();
    Source->ArmDrag();
    ASSERT_EQ(Source->Armed, 1);
    // Returns only when the drag is over, so the swaps and flags can be checked right after it.
    Source->StartDrag();
    if (Onto == &Dragged) {
      // Onto itself: no target, nothing happens.
      EXPECT_TRUE(Icons.Swaps.empty());
    } else {
      ASSERT_EQ(Icons.Swaps.size(), 1u);
      EXPECT_EQ(Icons.Swaps[0].first, &Dragged);
      EXPECT_EQ(Icons.Swaps[0].second, Onto);
    }
    // After each of the three drops the source must be as before arming, or the next round would
    // start from a stale state.
    EXPECT_EQ(Source->Armed, 0);
    EXPECT_EQ(Source->Dragging, 0);
    EXPECT_EQ(Source->RePressRequest, 0);
    EXPECT_EQ(Source->DraggedLink, NullLink);
    EXPECT_FALSE(Source->TakeRePressRequest(true));
    // The high bit means the button is down and makes the value negative, so zero or more means it
    // is up.
    EXPECT_GE(GetAsyncKeyState(VK_LBUTTON), 0);
  }
  EXPECT_EQ(RunningFileOperations(), 0) << "a swap moves no file";
  EXPECT_TRUE(Icons.ParsingNames.empty());

  // Empty cells and icons without an item id list arm nothing.
  HandleAssign(Frame.PressedLink, &Cell);
  Source->ArmDrag();
  EXPECT_EQ(Source->Armed, 0);
  HandleAssign(Frame.PressedLink, &Other);
  Source->ArmDrag();
  EXPECT_EQ(Source->Armed, 0);
  // The blocks are locals of this test while Frame lives on in the fixture, so the link is let go
  // before they are destroyed.
  HandleRelease(Frame.PressedLink);
  DragSource = nullptr;
  Source->Release();
}

TEST_F(DropFromHelper, OwnIconDroppedOnAnotherProgramGivesItsPath) {
  CBasicB Dragged(nullptr, "dragged");
  Icons.Paths[&Dragged] = Root;
  Icons.Items[&Dragged] = DesktopItem(Root);
  ASSERT_NE(Icons.Items[&Dragged], nullptr);
  const std::wstring Out = At(L"received.txt");
  // Here the helper is the receiver: it opens a window and writes the path dropped on it to the
  // given file.
  std::wstring CommandLine = L"\"" + std::wstring(VORLANE_DROP_SOURCE_HELPER) + L"\" --target \"" + Out + L"\"";
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Info{};
  ASSERT_TRUE(CreateProcessW(nullptr, CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Info));
  // The drag may start only once the helper's window stands; the timed pump after it gives the
  // helper time to get ready.
  ASSERT_TRUE(PumpUntil([] { return FindWindowW(L"VorlaneDropHelper", L"VorlaneDropHelper") != nullptr; }));
  PumpUntil([] { return false; }, 300);

  auto* Source = new TDragDroper();
  DragSource = Source;
  HandleAssign(Frame.PressedLink, &Dragged);
  // Outside this test's own window, which ends at 400, so the drop goes to the helper.
  SetCursorPos(700, 200);
  Source->ArmDrag();
  Source->StartDrag();
  EXPECT_EQ(Source->DragEffect, static_cast<DWORD>(DROPEFFECT_COPY));
  const bool Ended = PumpUntil([&] { return WaitForSingleObject(Info.hProcess, 0) == WAIT_OBJECT_0; }, 10000);
  // A helper that got no drop would stay behind and hold its files. Ending it with 9 also makes
  // the check of the exit code fail.
  if (!Ended) TerminateProcess(Info.hProcess, 9);
  DWORD Code = 9;
  GetExitCodeProcess(Info.hProcess, &Code);
  CloseHandle(Info.hProcess);
  CloseHandle(Info.hThread);
  EXPECT_EQ(Code, 0u);
  HANDLE File = CreateFileW(Out.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // Filled with zeros and read one character short, so the text is terminated. With no file it
  // stays empty and the comparison below fails.
  wchar_t Text[MAX_PATH * 2]{};
  DWORD Read = 0;
  if (File != INVALID_HANDLE_VALUE) {
    ::ReadFile(File, Text, sizeof Text - sizeof(wchar_t), &Read, nullptr);
    CloseHandle(File);
  }
  EXPECT_EQ(std::wstring(Text), Root + L"\n");
  EXPECT_GE(GetAsyncKeyState(VK_LBUTTON), 0);
  HandleRelease(Frame.PressedLink);
  DragSource = nullptr;
  Source->Release();
}

// The desktop provider's own grid and leaves, with its icon actions and leaf
// access installed in place of the fakes.
class DeskIconWiring : public ShellActions {
 protected:
  void SetUp() override {
    // Comes first because it installs the fake access, which the provider's own then has to
    // replace.
    ShellActions::SetUp();
    InitTiming();
    CESubB::Create();
    DesktopProvider.CreateClassNodes();
    DesktopProvider.DefaultIconPicture();
    Desktop = DesktopProvider.CreateDesktop();
    ASSERT_NE(Desktop, nullptr);
  }
  void TearDown() override {
    // Null when SetUp stopped before the desktop was made. The blocks go before the class nodes,
    // and DefaultPicture before the node that points to it.
    if (Desktop != nullptr) Free(Desktop);
    delete DeskIconNode->DefaultPicture;
    delete DeskIconNode;
    delete IconSlotNode;
    delete DesktopNode;
    delete ESubClassNode;
    InstallDeskIconShell(nullptr);
    InstallDeskIconActions(nullptr);
    ShellActions::TearDown();
  }
  // The leaf of the grid's cell Index, in reading order.
  CLeafDeskIcon1* Cell(int Index) {
    // Goes through the slots row by row and counts Index down: for 1, the first slot takes it to 0
    // and the second is returned. Past the last slot, or for a child of another type, the result
    // is null.
    for (CLightB* Row = Desktop->ChildHead; Row != nullptr; Row = Row->NextSibling)
      for (CLightB* Slot = Row->ChildHead; Slot != nullptr; Slot = Slot->NextSibling)
        if (Index-- == 0) return dynamic_cast<CLeafDeskIcon1*>(Slot->ChildHead);
    return nullptr;
  }
  // Fills Leaf as the refresh would, with the code page's lossy names beside
  // the wide ones.
  static void Fill(CLeafDeskIcon1* Leaf, const std::wstring& Path) {
    // Released on return, so the handlers the tests call next do not run with SceneLock held by
    // this thread.
    const std::lock_guard Lock(SceneLock);
    char Narrow[MAX_PATH]{};
    WideCharToMultiByte(CP_ACP, 0, Path.c_str(), -1, Narrow, MAX_PATH, nullptr, nullptr);
    SetDeskIconData(Leaf, "item", Narrow, nullptr, nullptr, Narrow, U16(Path), U16(Path));
  }
  CBasicB* Desktop = nullptr;
};

// The code page turns "\x0416" into "?": a delete by that name would take
// a1b.txt and aXb.txt as well.
TEST_F(DeskIconWiring, DeleteKeyOnALeafTrashesItsWidePathOnly) {
  for (const wchar_t* Name : {L"a\x0416" L"b.txt", L"a1b.txt", L"aXb.txt"}) WriteFile(At(Name));
  CLeafDeskIcon1* Leaf = Cell(0);
  ASSERT_NE(Leaf, nullptr);
  Fill(Leaf, At(L"a\x0416" L"b.txt"));
  const int TrashedBefore = TrashedCount(L"a\x0416" L"b.txt");
  {
    CDialogAnswerer Confirm(L"Confirm", IDYES);
    // Enters by the leaf's own key handler, so the whole way from key to file operation is
    // covered, not just StartIconDelete.
    Leaf->HandleKeyDown(nullptr, VK_DELETE);
    EXPECT_TRUE(WaitOperations());
    EXPECT_TRUE(Confirm.Answered);
  }
  EXPECT_FALSE(Exists(At(L"a\x0416" L"b.txt")));
  EXPECT_TRUE(Exists(At(L"a1b.txt")));
  EXPECT_TRUE(Exists(At(L"aXb.txt")));
  EXPECT_EQ(TrashedCount(L"a\x0416" L"b.txt"), TrashedBefore + 1);

  // An empty cell and a virtual item start nothing.
  Cell(1)->HandleKeyDown(nullptr, VK_DELETE);
  {
    // Held for the change alone; the key handler below runs without it.
    const std::lock_guard Lock(SceneLock);
    SetDeskIconData(Leaf, "Trash", "::{645FF040-5081-101B-9F08-00AA002F954E}", nullptr, nullptr, "");
  }
  Leaf->HandleKeyDown(nullptr, VK_DELETE);
  EXPECT_EQ(RunningFileOperations(), 0);
}

TEST_F(DeskIconWiring, DoubleClickOnALeafWithoutAnAssociationShowsTheShellExecuteError) {
  const std::wstring File = At(L"x.zzq");
  WriteFile(File);
  CLeafDeskIcon1* Leaf = Cell(0);
  ASSERT_NE(Leaf, nullptr);
  Fill(Leaf, File);
  CDialogAnswerer Box(L"ShellExecute Error", IDOK);
  // Must end in the same box as StartOpenFile called directly: the handler has to pass on the
  // leaf's full path.
  Leaf->HandleLeftDblClick(nullptr, 0, 0);
  EXPECT_TRUE(WaitOperations());
  ASSERT_TRUE(Box.Answered);
  const std::wstring Expected = File + L" code:31 GetLastError:";
  EXPECT_EQ(Box.Message.substr(0, Expected.size()), Expected) << std::string(Box.Message.begin(), Box.Message.end());
}

// What the menus, drops and drags read of the leaves, and the grid changes
// they make.
TEST_F(DeskIconWiring, AccessReadsAndChangesTheRealLeaves) {
  CLeafDeskIcon1* Filled = Cell(0);
  CLeafDeskIcon1* Empty = Cell(1);
  ASSERT_NE(Empty, nullptr);
  const std::wstring Wide = At(L"a\x0416" L"b.txt");
  WriteFile(Wide);
  Fill(Filled, Wide);
  // Taken only after Fill, which locks SceneLock itself, and held to the end while the leaves are
  // read and changed.
  const std::lock_guard Lock(SceneLock);
  TDeskIconAccess& Access = DeskIcons();
  EXPECT_TRUE(Access.IsDeskIcon(Filled));
  EXPECT_TRUE(Access.IsDeskIcon(Empty));
  // The desktop block holds the grid but is no leaf of it.
  EXPECT_FALSE(Access.IsDeskIcon(Desktop));
  EXPECT_FALSE(Access.IsEmptyCell(Filled));
  EXPECT_TRUE(Access.IsEmptyCell(Empty));
  EXPECT_EQ(Access.Path(Filled), Wide);
  EXPECT_EQ(Access.Path(Empty), L"");
  EXPECT_EQ(Access.CloneItemIdList(Filled), nullptr) << "no item id list";

  // A new item replaces the wide names: the old file must not stay the
  // target of a delete.
  SetDeskIconData(Filled, "notes", "C:\\notes.txt", nullptr, nullptr, "C:\\notes.txt");
  EXPECT_EQ(Access.Path(Filled), L"C:\\notes.txt");
  // One wide name is given and the other left empty: the wide one still wins over the narrow
  // C:\notes.txt.
  SetDeskIconData(Filled, "notes", "C:\\notes.txt", nullptr, nullptr, "C:\\notes.txt", U16(Wide), u"");
  EXPECT_EQ(Access.Path(Filled), Wide) << "the parsing name stands in";
  ClearDeskIconData(Filled, true);
  EXPECT_TRUE(Filled->WidePath.empty());
  EXPECT_TRUE(Filled->WideParsingName.empty());

  LPITEMIDLIST Item = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHParseDisplayName(Wide.c_str(), nullptr, &Item, 0, nullptr)));
  SetDeskIconData(Filled, "item", "x", nullptr, Item, "x");
  // Must be equal in content but a list of its own, so that freeing the copy leaves the leaf's
  // list alone.
  LPITEMIDLIST Copy = Access.CloneItemIdList(Filled);
  ASSERT_NE(Copy, nullptr);
  EXPECT_NE(Copy, Filled->ItemIdList);
  EXPECT_TRUE(ILIsEqual(Copy, static_cast<LPCITEMIDLIST>(Filled->ItemIdList)));
  ILFree(Copy);

  // A drop's new file waits in the empty cell under both names.
  Access.SetParsingName(Empty, L"C:\\new.txt");
  EXPECT_EQ(Empty->WideParsingName, u"C:\\new.txt");
  EXPECT_EQ(Empty->ParsingName, "C:\\new.txt");
  // A waiting name does not fill the cell: it still counts as empty.
  EXPECT_TRUE(Access.IsEmptyCell(Empty));

  // Noted before the swap, since the leaves' Parent links are what changes.
  CLightB* const FilledSlot = Filled->Parent;
  CLightB* const EmptySlot = Empty->Parent;
  Access.SwapLeaves(Filled, Empty);
  EXPECT_EQ(Filled->Parent, EmptySlot);
  EXPECT_EQ(Empty->Parent, FilledSlot);
  // Looks from the slot down, where the checks above look from the leaf up, so both directions of
  // the links are covered.
  EXPECT_EQ(Cell(1), Filled);
}

}  // namespace
