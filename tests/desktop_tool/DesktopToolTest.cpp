// The stand-in desktop seen from another process, the way the main program and
// its helper see Explorer: window classes and names, the shell window, and the
// list view read through buffers in the stand-in's memory.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "StandInDesktop.h"

namespace {

// The layout the stand-in documents: item i in cell (i / Rows, i % Rows) of
// 100 x 100 pixels, the icon centred horizontally near the cell's top.
constexpr int CellWidth = 100;
constexpr int CellHeight = 100;

constexpr wchar_t WholeWindowProperty[] = L"__wine_x11_whole_window";

bool RunningUnderWine() {
  // Wine's ntdll exports this function and Windows' own does not. The module handle needs no
  // check, as ntdll is loaded in every Windows process.
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

std::wstring DesktopFolder() {
  wchar_t Folder[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT,
                              Folder))) {
    // An empty string stands for failure; the fixture's SetUp stops the test on it.
    return {};
  }
  return Folder;
}

// Lists folders as well as files, in whatever order the file system gives them, so callers sort
// before they compare. A folder that can't be searched gives an empty list.
std::vector<std::wstring> VisibleEntries(const std::wstring& Folder) {
  std::vector<std::wstring> Names;
  WIN32_FIND_DATAW Entry;
  HANDLE Search = FindFirstFileW((Folder + L"\\*").c_str(), &Entry);
  if (Search == INVALID_HANDLE_VALUE) return Names;
  do {
    const std::wstring Name = Entry.cFileName;
    // In a do-while loop, continue jumps to the condition, so the search still moves on to the
    // next entry.
    if (Name == L"." || Name == L"..") continue;
    if (Entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
    Names.push_back(Name);
  } while (FindNextFileW(Search, &Entry));
  FindClose(Search);
  return Names;
}

std::string ToAnsi(const std::wstring& Text) {
  const int Length = WideCharToMultiByte(CP_ACP, 0, Text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  // With -1 as the input length, the returned count includes the terminating null: "Ab" gives 3,
  // and the string gets 2 characters. The second call writes its null onto the string's own
  // terminator.
  std::string Result(Length > 0 ? Length - 1 : 0, '\0');
  WideCharToMultiByte(CP_ACP, 0, Text.c_str(), -1, Result.data(), Length, nullptr, nullptr);
  return Result;
}

// Files of the test's own in the Desktop folder, there while the object lives.
class DesktopFiles {
 public:
  // Folder and Names are both set before this body runs. A file that can't be created is passed
  // over here and shows up later only as a missing name.
  explicit DesktopFiles(std::vector<std::wstring> FileNames) : Names(std::move(FileNames)) {
    for (const std::wstring& Name : Names) {
      HANDLE File = CreateFileW((Folder + L"\\" + Name).c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (File == INVALID_HANDLE_VALUE) continue;
      DWORD Written;
      WriteFile(File, "Vorlane\r\n", 9, &Written, nullptr);
      CloseHandle(File);
    }
  }
  ~DesktopFiles() {
    for (const std::wstring& Name : Names) DeleteFileW((Folder + L"\\" + Name).c_str());
  }
  DesktopFiles(const DesktopFiles&) = delete;
  DesktopFiles& operator=(const DesktopFiles&) = delete;

  const std::wstring Folder = DesktopFolder();
  const std::vector<std::wstring> Names;
};

using StandIn = CStandInDesktop;

std::wstring ClassOf(HWND Window) {
  wchar_t Name[256] = {};
  GetClassNameW(Window, Name, 256);
  return Name;
}

// The main program's search: the first top-level "Progman" or "WorkerW", in
// enumeration order, that has a SHELLDLL_DefView child.
struct DefViewSearch {
  HWND TopLevel = nullptr;
  HWND DefView = nullptr;
};

// Param carries the DefViewSearch through the enumeration. Returning FALSE stops at the first
// match, so a later view can't replace it.
BOOL CALLBACK FindDefViewChild(HWND Child, LPARAM Param) {
  if (ClassOf(Child) != L"SHELLDLL_DefView") return TRUE;
  reinterpret_cast<DefViewSearch*>(Param)->DefView = Child;
  return FALSE;
}

BOOL CALLBACK FindDefViewTop(HWND Window, LPARAM Param) {
  auto* Found = reinterpret_cast<DefViewSearch*>(Param);
  const std::wstring Class = ClassOf(Window);
  if (Class != L"Progman" && Class != L"WorkerW") return TRUE;
  EnumChildWindows(Window, FindDefViewChild, Param);
  // A candidate without the view is passed over. That is what leads the search past an empty
  // Progman to the WorkerW that holds the view.
  if (Found->DefView == nullptr) return TRUE;
  Found->TopLevel = Window;
  return FALSE;
}

HWND FindDefView(DefViewSearch& Search) {
  // EnumWindows also returns FALSE when the callback ends it early, so success is read from Search
  // and not from its result.
  EnumWindows(FindDefViewTop, reinterpret_cast<LPARAM>(&Search));
  return Search.DefView;
}

struct ListItem {
  std::string TextA;
  std::wstring TextW;
  RECT Icon{};
};

// Reads the list view through buffers in its own process, as the main
// program's reader (ANSI) and its helper (UTF-16) do.
bool ReadListView(HWND ListView, std::vector<ListItem>& Items) {
  DWORD ProcessId = 0;
  GetWindowThreadProcessId(ListView, &ProcessId);
  HANDLE Process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, ProcessId);
  if (Process == nullptr) return false;
  constexpr SIZE_T TextBytes = 512;
  // One block in the list view's process: 512 bytes of text, then the item, then the rectangle.
  // The list view messages pass bare pointers, which mean something only in the process that
  // receives them. LVITEMA and LVITEMW have the same size, so one slot serves both.
  const SIZE_T Bytes = TextBytes + sizeof(LVITEMW) + sizeof(RECT);
  auto* Remote = static_cast<char*>(
      VirtualAllocEx(Process, nullptr, Bytes, MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE));
  // Without the block the loop never runs, and the addresses computed from it below are not used.
  bool Complete = Remote != nullptr;
  char* RemoteText = Remote;
  char* RemoteItem = Remote + TextBytes;
  char* RemoteRect = RemoteItem + sizeof(LVITEMW);
  const int Count = static_cast<int>(SendMessageW(ListView, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; Complete && i < Count; ++i) {
    ListItem Item;
    LVITEMA ItemA{};
    ItemA.mask = LVIF_TEXT;
    // An address in the other process, never to be read through here. The item is copied over as
    // raw bytes, so both processes need the same pointer size.
    ItemA.pszText = RemoteText;
    ItemA.cchTextMax = TextBytes;
    char TextA[TextBytes] = {};
    Complete = WriteProcessMemory(Process, RemoteItem, &ItemA, sizeof ItemA, nullptr);
    const auto LengthA = SendMessageW(ListView, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(RemoteItem));
    // The message returns the number of characters without the null, which for ANSI text is also
    // the number of bytes. The text has to be fetched now, because the UTF-16 request below reuses
    // the buffer.
    Complete = Complete && ReadProcessMemory(Process, RemoteText, TextA, LengthA, nullptr);
    Item.TextA.assign(TextA, LengthA);

    LVITEMW ItemW{};
    ItemW.mask = LVIF_TEXT;
    ItemW.pszText = reinterpret_cast<wchar_t*>(RemoteText);
    // The limit counts characters, not bytes: 512 bytes hold 256 of them.
    ItemW.cchTextMax = TextBytes / sizeof(wchar_t);
    wchar_t TextW[TextBytes / sizeof(wchar_t)] = {};
    Complete = Complete && WriteProcessMemory(Process, RemoteItem, &ItemW, sizeof ItemW, nullptr);
    const auto LengthW = SendMessageW(ListView, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(RemoteItem));
    Complete = Complete && ReadProcessMemory(Process, RemoteText, TextW, LengthW * sizeof(wchar_t), nullptr);
    Item.TextW.assign(TextW, LengthW);

    // On the way in, left names the part whose rectangle is wanted; on the way out the same
    // structure holds the answer. It is therefore written anew for each item.
    RECT Icon{LVIR_ICON, 0, 0, 0};
    Complete = Complete && WriteProcessMemory(Process, RemoteRect, &Icon, sizeof Icon, nullptr);
    SendMessageW(ListView, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(RemoteRect));
    Complete = Complete && ReadProcessMemory(Process, RemoteRect, &Item.Icon, sizeof Item.Icon, nullptr);
    Items.push_back(Item);
  }
  // MEM_RELEASE requires a size of 0 and frees the whole block.
  if (Remote != nullptr) VirtualFreeEx(Process, Remote, 0, MEM_RELEASE);
  CloseHandle(Process);
  return Complete;
}

class DesktopToolTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Files.Folder.empty());
    ASSERT_EQ(FindWindowW(L"Progman", nullptr), nullptr) << "another desktop is running";
  }

  // The files of the Desktop folder, with the ones of the test.
  std::vector<std::wstring> Expected() const {
    std::vector<std::wstring> Names = VisibleEntries(Files.Folder);
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  // "f\xFCr" keeps a name outside ASCII on the reads' code-page path.
  DesktopFiles Files{{L"Notes.txt", L"Brief f\xFCr Anna.txt", L"Zeichnung.bmp"}};
};

void ExpectDesktopView(const StandIn& Desktop, HWND ExpectedTop, const std::wstring& TopClass,
                       const std::vector<std::wstring>& Names) {
  DefViewSearch Search;
  ASSERT_NE(FindDefView(Search), nullptr);
  EXPECT_EQ(Search.TopLevel, ExpectedTop);
  EXPECT_EQ(ClassOf(Search.TopLevel), TopClass);
  EXPECT_EQ(GetParent(Search.DefView), Search.TopLevel);

  RECT Screen;
  GetWindowRect(Search.TopLevel, &Screen);
  EXPECT_EQ(Screen.left, 0);
  EXPECT_EQ(Screen.top, 0);
  EXPECT_EQ(Screen.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(Screen.bottom, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_TRUE(IsWindowVisible(Search.TopLevel));

  HWND ListView = FindWindowExW(Search.DefView, nullptr, L"SysListView32", L"FolderView");
  ASSERT_NE(ListView, nullptr);
  EXPECT_TRUE(IsWindowVisible(ListView));
  DWORD Owner = 0;
  GetWindowThreadProcessId(ListView, &Owner);
  EXPECT_EQ(Owner, Desktop.Info.dwProcessId);

  HANDLE WholeWindow = GetPropW(Search.TopLevel, WholeWindowProperty);
  // Outside Wine the property may be missing; the two comparisons below then hold with null on
  // both sides.
  if (RunningUnderWine()) {
    EXPECT_NE(WholeWindow, nullptr);
  }
  EXPECT_EQ(GetPropW(Search.DefView, WholeWindowProperty), WholeWindow);
  EXPECT_EQ(GetPropW(ListView, WholeWindowProperty), WholeWindow);

  std::vector<ListItem> Items;
  ASSERT_TRUE(ReadListView(ListView, Items));
  ASSERT_EQ(Items.size(), Names.size());
  std::vector<std::wstring> Read;
  // Only whole cells count. A screen 1080 pixels high has 10 rows, which puts item 23 in column 2,
  // row 3.
  const int Rows = GetSystemMetrics(SM_CYSCREEN) / CellHeight;
  for (size_t i = 0; i < Items.size(); ++i) {
    const ListItem& Item = Items[i];
    SCOPED_TRACE(i);
    Read.push_back(Item.TextW);
    EXPECT_EQ(Item.TextA, ToAnsi(Item.TextW));
    const RECT& Icon = Item.Icon;
    ASSERT_LT(Icon.left, Icon.right);
    ASSERT_LT(Icon.top, Icon.bottom);
    // The cell the main program derives from the icon's rectangle is the one the stand-in chose.
    const int Column = static_cast<int>(i) / Rows;
    const int Row = static_cast<int>(i) % Rows;
    EXPECT_EQ(Icon.left / CellWidth, Column);
    EXPECT_EQ(Icon.top / CellHeight, Row);
    // Right and bottom are exclusive, so they may equal the cell's border. In column 2 an icon
    // starts at 200 or later, ends at 300 at most and is centred within 2 pixels of 250.
    EXPECT_LE(Icon.right, (Column + 1) * CellWidth);
    EXPECT_LE(Icon.bottom, (Row + 1) * CellHeight);
    EXPECT_NEAR((Icon.left + Icon.right) / 2, Column * CellWidth + CellWidth / 2, 2);
  }
  // The order of the items is left open; only the set of names has to match the folder.
  std::sort(Read.begin(), Read.end());
  EXPECT_EQ(Read, Names);
}

TEST_F(DesktopToolTest, ProgmanHoldsTheDesktopFolderView) {
  const std::vector<std::wstring> Names = Expected();
  StandIn Desktop;
  ASSERT_TRUE(Desktop.WaitReady());
  HWND Progman = FindWindowW(L"Progman", nullptr);
  ASSERT_NE(Progman, nullptr);
  EXPECT_EQ(GetShellWindow(), Progman);
  EXPECT_EQ(FindWindowW(L"WorkerW", nullptr), nullptr);
  ExpectDesktopView(Desktop, Progman, L"Progman", Names);
  SetEvent(Desktop.Quit);
  EXPECT_EQ(Desktop.ExitCode(10000), 0u);
}

TEST_F(DesktopToolTest, WorkerWHoldsTheViewAndProgmanStays) {
  const std::vector<std::wstring> Names = Expected();
  StandIn Desktop("--workerw");
  ASSERT_TRUE(Desktop.WaitReady());
  HWND WorkerW = FindWindowW(L"WorkerW", nullptr);
  HWND Progman = FindWindowW(L"Progman", nullptr);
  ASSERT_NE(WorkerW, nullptr);
  ASSERT_NE(Progman, nullptr);
  // Progman exists but is empty, so the search can succeed only by going on to the WorkerW.
  EXPECT_EQ(FindWindowExW(Progman, nullptr, L"SHELLDLL_DefView", nullptr), nullptr);
  // As on Windows, the shell window stays Progman.
  EXPECT_EQ(GetShellWindow(), Progman);
  ExpectDesktopView(Desktop, WorkerW, L"WorkerW", Names);
  SetEvent(Desktop.Quit);
  EXPECT_EQ(Desktop.ExitCode(10000), 0u);
}

TEST_F(DesktopToolTest, EndsCleanlyByEitherPath) {
  for (bool ByClose : {false, true}) {
    SCOPED_TRACE(ByClose ? "WM_CLOSE" : "quit event");
    StandIn Desktop;
    ASSERT_TRUE(Desktop.WaitReady());
    HWND Progman = FindWindowW(L"Progman", nullptr);
    ASSERT_NE(Progman, nullptr);
    if (ByClose) {
      PostMessageW(Progman, WM_CLOSE, 0, 0);
    } else {
      SetEvent(Desktop.Quit);
    }
    EXPECT_EQ(Desktop.ExitCode(10000), 0u);
    EXPECT_FALSE(IsWindow(Progman));
    EXPECT_EQ(GetShellWindow(), nullptr);
    // A wait of 0 only polls. The event must be unset by now, or a later run could pass for ready
    // before it is.
    EXPECT_EQ(WaitForSingleObject(Desktop.Ready, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  }
}

TEST_F(DesktopToolTest, SecondDesktopExitsWithOne) {
  StandIn First;
  ASSERT_TRUE(First.WaitReady());
  // Started while the first is up: it has to give up with 1 and leave the first one's ready event
  // set.
  StandIn Second;
  EXPECT_EQ(Second.ExitCode(10000), 1u);
  EXPECT_EQ(WaitForSingleObject(First.Ready, 0), WAIT_OBJECT_0) << "the second run touched the first";
}

}  // namespace
