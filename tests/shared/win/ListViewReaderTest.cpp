// The list-view reader against the stand-in desktop in a process of its own,
// as the helper reads Explorer, and against list views on a thread of the
// test's own where a case needs a view the stand-in cannot give (empty, long
// texts, many items, a thread that stops answering).
#include "shared/win/ListViewReader.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "StandInDesktop.h"

namespace {

// Fills records before a read. A record that still has this value in all its bytes was not written
// to.
constexpr unsigned char Poison = 0xA5;

std::vector<TDesktopListItem> PoisonedRecords(size_t Count) {
  std::vector<TDesktopListItem> Records(Count);
  std::memset(Records.data(), Poison, Count * sizeof(TDesktopListItem));
  return Records;
}

bool Untouched(const TDesktopListItem& Record) {
  const auto* Bytes = reinterpret_cast<const unsigned char*>(&Record);
  return std::all_of(Bytes, Bytes + sizeof Record, [](unsigned char Byte) { return Byte == Poison; });
}

// The name up to its terminator; empty when anything after it is not zero.
std::wstring NameOf(const TDesktopListItem& Record) {
  const char16_t* End = std::find(Record.Name, Record.Name + ListItemNameUnits, u'\0');
  // The bracketed texts are returned in place of a name, so the comparison with the expected name
  // fails and its message shows which rule was broken.
  if (End == Record.Name + ListItemNameUnits) return L"<no terminator>";
  if (!std::all_of(End, Record.Name + ListItemNameUnits, [](char16_t Unit) { return Unit == 0; })) {
    return L"<not zeroed>";
  }
  // char16_t and wchar_t are both 16 bits wide on Windows, so the units are taken over unchanged.
  return std::wstring(reinterpret_cast<const wchar_t*>(Record.Name),
                      reinterpret_cast<const wchar_t*>(End));
}

std::wstring DesktopFolder() {
  wchar_t Folder[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, Folder))) {
    return {};
  }
  return Folder;
}

// The names the desktop is expected to show, sorted so that they can be compared whatever order
// the view has its items in. A folder that cannot be searched gives an empty list.
std::vector<std::wstring> VisibleEntries(const std::wstring& Folder) {
  std::vector<std::wstring> Names;
  WIN32_FIND_DATAW Entry;
  HANDLE Search = FindFirstFileW((Folder + L"\\*").c_str(), &Entry);
  if (Search == INVALID_HANDLE_VALUE) return Names;
  do {
    const std::wstring Name = Entry.cFileName;
    // In a do-while loop continue goes to the condition, so FindNextFileW still moves on to the
    // next entry.
    if (Name == L"." || Name == L"..") continue;
    if (Entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
    Names.push_back(Name);
  } while (FindNextFileW(Search, &Entry));
  FindClose(Search);
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Files of the test's own in the Desktop folder while the object lives.
class CDesktopFiles {
 public:
  explicit CDesktopFiles(std::vector<std::wstring> FileNames) : Names(std::move(FileNames)) {
    for (const std::wstring& Name : Names) {
      HANDLE File = CreateFileW((Folder + L"\\" + Name).c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
    }
  }
  ~CDesktopFiles() {
    for (const std::wstring& Name : Names) DeleteFileW((Folder + L"\\" + Name).c_str());
  }
  CDesktopFiles(const CDesktopFiles&) = delete;
  CDesktopFiles& operator=(const CDesktopFiles&) = delete;

  // Declared before Names and set by its initializer, so the constructor's body can already build
  // paths from it.
  const std::wstring Folder = DesktopFolder();
  const std::vector<std::wstring> Names;
};

HWND StandInFolderView() {
  // Without this check a null DefView would make FindWindowExW search the top-level windows
  // instead.
  HWND DefView = CStandInDesktop::DefView();
  return DefView ? FindWindowExW(DefView, nullptr, L"SysListView32", L"FolderView") : nullptr;
}

// A list view on a thread of its own that pumps messages until it is told to
// stop answering (Block) or to end.
class CLocalListView {
 public:
  explicit CLocalListView(std::vector<std::wstring> Texts) : Texts(std::move(Texts)) {
    // The thread starts in the body, when the texts and the three events are already initialized.
    // View and Other are written before Ready is set, so the creating thread may read them after
    // this wait.
    Thread = std::thread([this] { Run(); });
    WaitForSingleObject(Ready, 10000);
  }
  ~CLocalListView() {
    // Stop ends both the pumping loop and the blocked wait. The events are closed only after the
    // join, since Run waits on them until it ends.
    SetEvent(Stop);
    Thread.join();
    CloseHandle(Ready);
    CloseHandle(Blocked);
    CloseHandle(Stop);
  }
  CLocalListView(const CLocalListView&) = delete;
  CLocalListView& operator=(const CLocalListView&) = delete;

  // There is no way back: from here on the thread answers no message, and only the destructor ends
  // it.
  void Block() { SetEvent(Blocked); }

  HWND View = nullptr;
  HWND Other = nullptr;

 private:
  void Run() {
    INITCOMMONCONTROLSEX Controls{sizeof Controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&Controls);
    Other = CreateWindowExW(0, L"STATIC", L"not a list view", WS_POPUP, 0, 0, 400, 400, nullptr,
                            nullptr, nullptr, nullptr);
    // A child of Other, so destroying Other at the end of Run takes the list view with it.
    View = CreateWindowExW(0, WC_LISTVIEWW, L"FolderView", WS_CHILD | LVS_ICON, 0, 0, 400, 400,
                           Other, nullptr, nullptr, nullptr);
    for (size_t i = 0; i < Texts.size(); ++i) {
      LVITEMW Item{};
      Item.mask = LVIF_TEXT;
      Item.iItem = static_cast<int>(i);
      Item.pszText = Texts[i].data();
      SendMessageW(View, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&Item));
    }
    SetEvent(Ready);
    // The order gives the wait's results: 0 is Stop, 1 is Blocked, and 2, one past the array,
    // means that messages have arrived.
    HANDLE Objects[] = {Stop, Blocked};
    for (;;) {
      const DWORD Woken = MsgWaitForMultipleObjects(2, Objects, FALSE, INFINITE, QS_ALLINPUT);
      if (Woken == WAIT_OBJECT_0 + 1) {
        // The view still exists, but its thread no longer fetches messages, so anything sent to it
        // from another thread stays unanswered.
        WaitForSingleObject(Stop, INFINITE);
        break;
      }
      // Stop or a failed wait ends the loop.
      if (Woken != WAIT_OBJECT_0 + 2) break;
      // The queue is emptied completely, because the next wait wakes only for new input.
      // PeekMessageW also delivers the messages other threads send, which is how a reader's
      // requests get answered.
      MSG Message;
      while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&Message);
    }
    // Only the thread that created a window can destroy it, so this is done here and not in the
    // destructor.
    DestroyWindow(Other);
  }

  std::vector<std::wstring> Texts;
  HANDLE Ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE Blocked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE Stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread Thread;
};

std::vector<std::wstring> NumberedTexts(int Count) {
  std::vector<std::wstring> Texts;
  for (int i = 0; i < Count; ++i) Texts.push_back(L"Item " + std::to_wstring(i));
  return Texts;
}

class ListViewReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Files.Folder.empty());
    // With a second Progman window about, a search could find the wrong desktop.
    ASSERT_EQ(FindWindowW(L"Progman", nullptr), nullptr) << "another desktop is running";
  }

  // Names outside ASCII and outside the code page must come through exactly.
  CDesktopFiles Files{{L"\u00C4rger.txt", L"\u65E5\u672C\u8A9E.txt", L"Notes.txt"}};
};

TEST_F(ListViewReaderTest, ReadsTheStandInsItemsAsItPlacedThem) {
  const std::vector<std::wstring> Expected = VisibleEntries(Files.Folder);
  CStandInDesktop Desktop;
  ASSERT_TRUE(Desktop.WaitReady());
  HWND View = StandInFolderView();
  ASSERT_NE(View, nullptr);

  // One record more than expected: it leaves room for a surplus item to show in the count, and
  // otherwise has to stay poisoned.
  std::vector<TDesktopListItem> Records = PoisonedRecords(Expected.size() + 1);
  // Starts as the opposite of the expected result, so the read itself has to clear it. The failure
  // tests start from false for the same reason.
  bool Failed = true;
  const int32_t Count = ReadListViewItems(View, Records.data(), static_cast<int32_t>(Records.size()), Failed);
  EXPECT_FALSE(Failed);
  ASSERT_EQ(Count, static_cast<int32_t>(Expected.size()));
  EXPECT_TRUE(Untouched(Records[Count]));

  // The stand-in's layout: item i in the 100 x 100 cell (i / Rows, i % Rows).
  const int Rows = GetSystemMetrics(SM_CYSCREEN) / 100;
  std::vector<std::wstring> Names;
  for (int32_t i = 0; i < Count; ++i) {
    SCOPED_TRACE(i);
    const TDesktopListItem& Record = Records[i];
    Names.push_back(NameOf(Record));
    EXPECT_EQ(Record.Kind, 0);
    EXPECT_EQ(Record.Match, -1);
    // With a screen 1080 high Rows is 10, so item 13 belongs in column 1, row 3: its left edge is
    // in 100 to 199, its top in 300 to 399, and its horizontal centre within 2 of 150.
    EXPECT_EQ(Record.IconLeft / 100, i / Rows);
    EXPECT_EQ(Record.IconTop / 100, i % Rows);
    EXPECT_LT(Record.IconLeft, Record.IconRight);
    EXPECT_LT(Record.IconTop, Record.IconBottom);
    EXPECT_NEAR((Record.IconLeft + Record.IconRight) / 2, (i / Rows) * 100 + 50, 2);
  }
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, Expected);

  // Less room than items: the room bounds the records.
  std::vector<TDesktopListItem> Two = PoisonedRecords(2);
  // The buffer has two records but the read is told of one; the second shows whether it kept to
  // that.
  EXPECT_EQ(ReadListViewItems(View, Two.data(), 1, Failed), 1);
  EXPECT_FALSE(Failed);
  EXPECT_EQ(NameOf(Two[0]), NameOf(Records[0]));
  EXPECT_TRUE(Untouched(Two[1]));
}

TEST_F(ListViewReaderTest, RefusesAViewOfTheOtherBitness) {
  const std::string Other = VORLANE_OTHER_DESKTOP_PROGRAM;
  // The program comes from the other bitness's build, which need not be there; the test is then
  // skipped, not failed.
  if (GetFileAttributesA(Other.c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "the other bitness's tree is not built: " << Other;
  }
  CStandInDesktop Desktop("", Other);
  ASSERT_TRUE(Desktop.WaitReady());
  HWND View = StandInFolderView();
  ASSERT_NE(View, nullptr);
  std::vector<TDesktopListItem> Records = PoisonedRecords(MaxListItems);
  bool Failed = false;
  EXPECT_EQ(ReadListViewItems(View, Records.data(), MaxListItems, Failed), 0);
  EXPECT_TRUE(Failed);
  EXPECT_TRUE(Untouched(Records[0]));
}

TEST(ListViewReader, CountsAndTextsAreBounded) {
  const std::wstring Long(300, L'x');
  struct TCase {
    const char* What;
    std::vector<std::wstring> Texts;
    int32_t Expected;
  };
  // The 700 items are cut to MaxListItems. The 300 characters are cut to ListViewTextMaxLength,
  // and the short text behind them shows that the item after a cut one still comes through whole.
  const TCase Cases[] = {
      {"empty view", {}, 0},
      {"700 items", NumberedTexts(700), MaxListItems},
      {"300-character text", {Long, L"after"}, 2},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    CLocalListView Local(Case.Texts);
    ASSERT_NE(Local.View, nullptr);
    std::vector<TDesktopListItem> Records = PoisonedRecords(MaxListItems + 1);
    bool Failed = true;
    // More room than the shared block has: still no more than 625 records.
    EXPECT_EQ(ReadListViewItems(Local.View, Records.data(), MaxListItems + 1, Failed), Case.Expected);
    EXPECT_FALSE(Failed);
    // The first record past the result: index 0 for the empty view, and the extra one at
    // MaxListItems for the 700 items.
    EXPECT_TRUE(Untouched(Records[Case.Expected]));
    for (int32_t i = 0; i < Case.Expected; ++i) {
      const std::wstring& Text = Case.Texts[i];
      // ASSERT ends the test at the first wrong name, where EXPECT could print hundreds. substr
      // leaves texts below the limit as they are.
      ASSERT_EQ(NameOf(Records[i]), Text.substr(0, ListViewTextMaxLength)) << i;
    }
  }
}

TEST(ListViewReader, FailsWithoutTouchingTheRecords) {
  CLocalListView Local(NumberedTexts(3));
  ASSERT_NE(Local.View, nullptr);
  std::vector<TDesktopListItem> Records = PoisonedRecords(1);
  bool Failed = false;

  // No window at all, and a live window that is not a list view.
  for (HWND Window : {static_cast<HWND>(nullptr), Local.Other}) {
    Failed = false;
    EXPECT_EQ(ReadListViewItems(Window, Records.data(), 1, Failed), 0);
    EXPECT_TRUE(Failed);
  }

  // A thread that stops answering fails the read instead of holding it.
  Local.Block();
  const ULONGLONG Start = GetTickCount64();
  Failed = false;
  EXPECT_EQ(ReadListViewItems(Local.View, Records.data(), 1, Failed, 200), 0);
  EXPECT_TRUE(Failed);
  // The blocked thread ends only in Local's destructor, after this line, so a read without a bound
  // would hang the test. The limit is far above the 200 passed in, to allow for a slow machine.
  EXPECT_LT(GetTickCount64() - Start, 5000u);
  // The same record was passed to all three reads, so this covers each of them.
  EXPECT_TRUE(Untouched(Records[0]));
}

TEST(ListViewReader, FailsForAViewThatIsGone) {
  HWND Gone = nullptr;
  {
    CLocalListView Local(NumberedTexts(3));
    // The handle's value is kept past the block. The destructor has joined the thread by then, so
    // the window is already destroyed when the read begins.
    Gone = Local.View;
  }
  std::vector<TDesktopListItem> Records = PoisonedRecords(1);
  bool Failed = false;
  EXPECT_EQ(ReadListViewItems(Gone, Records.data(), 1, Failed), 0);
  EXPECT_TRUE(Failed);
  EXPECT_TRUE(Untouched(Records[0]));
}

}  // namespace
