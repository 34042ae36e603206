// Vorlane.exe beside the stand-in desktop, driven the way a user drives it:
// files dropped from another program onto empty cells, and icons dragged by
// the (injected) mouse onto icons, empty cells and another program. The
// cells come from the "IconPos.ini" of the normal shut-down.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "StandInDesktop.h"
#include "VorlaneRun.h"

namespace {

std::wstring Wide(const std::string& Text) { return std::wstring(Text.begin(), Text.end()); }

bool ExistsW(const std::wstring& Path) { return GetFileAttributesW(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteText(const std::wstring& Path, const char* Text) {
  HANDLE File = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  DWORD Written = 0;
  WriteFile(File, Text, static_cast<DWORD>(strlen(Text)), &Written, nullptr);
  CloseHandle(File);
}

// Sleeps in short steps until Done or the time is up.
template <typename Condition>
bool WaitUntil(Condition Done, DWORD Milliseconds) {
  const DWORD Start = GetTickCount();
  while (!Done()) {
    if (GetTickCount() - Start > Milliseconds) return false;
    Sleep(50);
  }
  return true;
}

// A process of the drop helper; the exit code or -1 when it did not end.
class CHelperRun {
 public:
  explicit CHelperRun(const std::wstring& Arguments) {
    std::wstring CommandLine = L"\"" + std::wstring(VORLANE_DROP_SOURCE_HELPER) + L"\" " + Arguments;
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    CreateProcessW(nullptr, CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Info);
  }
  ~CHelperRun() {
    if (Info.hProcess == nullptr) return;
    if (WaitForSingleObject(Info.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(Info.hProcess, 9);
    CloseHandle(Info.hProcess);
    CloseHandle(Info.hThread);
  }
  CHelperRun(const CHelperRun&) = delete;
  CHelperRun& operator=(const CHelperRun&) = delete;
  int ExitCode(DWORD Milliseconds) const {
    DWORD Code = static_cast<DWORD>(-1);
    if (Info.hProcess == nullptr || WaitForSingleObject(Info.hProcess, Milliseconds) != WAIT_OBJECT_0) return -1;
    GetExitCodeProcess(Info.hProcess, &Code);
    return static_cast<int>(Code);
  }
  PROCESS_INFORMATION Info{};
};

// Injected mouse input. Wine's injected moves leave the X pointer where it
// was, and the next X event of the pointer puts the cursor back there
// (measured): the pointer is warped first, then the move is injected.
void MouseTo(POINT At) {
  SetCursorPos(At.x, At.y);
  INPUT Move{};
  Move.type = INPUT_MOUSE;
  Move.mi.dx = MulDiv(At.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  Move.mi.dy = MulDiv(At.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  Move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &Move, sizeof Move);
}

void LeftButton(bool Down) {
  INPUT Press{};
  Press.type = INPUT_MOUSE;
  Press.mi.dwFlags = Down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  SendInput(1, &Press, sizeof Press);
}

// Press on From, past the drag threshold, over to Onto in steps, release.
void DragWithTheMouse(POINT From, POINT Onto) {
  MouseTo(From);
  // The pick that the press reads comes from the frames under the pointer.
  Sleep(400);
  LeftButton(true);
  Sleep(200);
  MouseTo({From.x + 6, From.y + 6});
  Sleep(200);
  for (int Step = 1; Step <= 5; ++Step) {
    MouseTo({From.x + (Onto.x - From.x) * Step / 5, From.y + (Onto.y - From.y) * Step / 5});
    Sleep(100);
  }
  Sleep(400);
  LeftButton(false);
  Sleep(600);
}

// The screen's pixels in a square of Size around At.
std::vector<uint32_t> GrabAround(POINT At, int Size = 40) {
  return GrabScreen({At.x - Size / 2, At.y - Size / 2, At.x + Size / 2, At.y + Size / 2});
}

// How many pixels of two grabs differ.
int Changed(const std::vector<uint32_t>& Before, const std::vector<uint32_t>& After) {
  int Count = 0;
  for (size_t I = 0; I < Before.size() && I < After.size(); ++I) Count += Before[I] != After[I];
  return Count;
}

bool SameCell(SavedCell A, SavedCell B) { return A.Column == B.Column && A.Row == B.Row; }

class VorlaneShellDrags : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveFolder(AppDataVorlane());
    ASSERT_TRUE(Exists(Copy.Program())) << "no " << Copy.Program();
    ASSERT_TRUE(Desktop.WaitReady());
    ASSERT_NE(Desktop.DefView(), nullptr);
    char Temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, Temp);
    Sources = Wide(Temp) + L"VorlaneDragSources" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(Sources.c_str(), nullptr);
    HWND FolderView = FindWindowExA(Desktop.DefView(), nullptr, "SysListView32", nullptr);
    ASSERT_NE(FolderView, nullptr);
    View = CellsOfItems(ReadStandInItems(Desktop.Info.hProcess, FolderView));
    ASSERT_EQ(View.Cells.count("alpha.txt"), 1u);
    ASSERT_EQ(View.Cells.count("beta.txt"), 1u);
  }
  void TearDown() override {
    for (const std::wstring& Name : Made) {
      DeleteFileW((Files.Folder + Name).c_str());
      DeleteFileW((Sources + Name).c_str());
    }
    RemoveDirectoryW(Sources.c_str());
    RemoveFolder(AppDataVorlane());
  }

  // One run from start to a normal exit, with While done once docked and the
  // first refresh applied.
  template <typename Action>
  void RunOnce(Action While) {
    Vorlane Run(Copy);
    ASSERT_TRUE(Run.Started());
    HWND Main = Run.FindMainWindow(20000);
    ASSERT_NE(Main, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return GetAncestor(Main, GA_PARENT) == Desktop.DefView(); }, 30000));
    Sleep(4000);
    While(Main);
    PostMessageA(Main, WM_CLOSE, 0, 0);
    ASSERT_EQ(Run.ExitCode(20000), 0u);
  }

  // Points of the docked window, in screen coordinates, away from the
  // stand-in's items: the middle, two cells' widths right of it, and down
  // to the left.
  static POINT Spot(HWND Main, int Which) {
    RECT Window{};
    GetWindowRect(Main, &Window);
    const POINT Middle{(Window.left + Window.right) / 2, (Window.top + Window.bottom) / 2};
    const POINT Offsets[] = {{0, 0}, {150, 0}, {-150, 150}};
    return {Middle.x + Offsets[Which].x, Middle.y + Offsets[Which].y};
  }

  // The first cell in reading order that no item of the stand-in's takes:
  // where the refresh would put a new icon of its own.
  SavedCell FirstFreeCell() const {
    for (int Row = 0; Row < View.Rows; ++Row)
      for (int Column = 0; Column < View.Columns; ++Column) {
        const SavedCell Cell{Column, Row};
        if (std::none_of(View.Cells.begin(), View.Cells.end(),
                         [&](const auto& Entry) { return SameCell(Entry.second, Cell); }))
          return Cell;
      }
    return {-1, -1};
  }

  // From the helper, "copied.txt" onto the middle spot and, with Shift,
  // "moved.txt" onto the one right of it: both land in the Desktop folder
  // and their icons are drawn under the pointer.
  void DropTwoFiles(HWND Main) {
    WriteText(Sources + L"copied.txt", "copied");
    WriteText(Sources + L"moved.txt", "moved");
    const POINT CopyAt = Spot(Main, 0), MoveAt = Spot(Main, 1);
    ASSERT_EQ(WindowFromPoint(CopyAt), Main);
    ASSERT_EQ(WindowFromPoint(MoveAt), Main);
    const std::vector<uint32_t> CopyBefore = GrabAround(CopyAt), MoveBefore = GrabAround(MoveAt);
    {
      CHelperRun Helper(std::to_wstring(CopyAt.x) + L" " + std::to_wstring(CopyAt.y) + L" \"" + Sources +
                        L"copied.txt\"");
      EXPECT_EQ(Helper.ExitCode(20000), DROPEFFECT_COPY);
    }
    EXPECT_TRUE(WaitUntil([&] { return ExistsW(Files.Folder + L"copied.txt"); }, 10000));
    EXPECT_TRUE(ExistsW(Sources + L"copied.txt"));
    {
      CHelperRun Helper(std::to_wstring(MoveAt.x) + L" " + std::to_wstring(MoveAt.y) + L" \"" + Sources +
                        L"moved.txt\" --shift");
      // The move is the target's own work: the source is told none.
      EXPECT_EQ(Helper.ExitCode(20000), DROPEFFECT_NONE);
    }
    EXPECT_TRUE(WaitUntil([&] { return ExistsW(Files.Folder + L"moved.txt"); }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return !ExistsW(Sources + L"moved.txt"); }, 10000));
    // The watcher's note, the refresh and a frame that applies it. Away from
    // the spots, the pointer's hover leaves their pixels alone.
    MouseTo({5, GetSystemMetrics(SM_CYSCREEN) - 5});
    const int Enough = 40 * 40 / 10;
    EXPECT_TRUE(WaitUntil([&] { return Changed(CopyBefore, GrabAround(CopyAt)) > Enough; }, 10000))
        << "no icon drawn where copied.txt was dropped";
    EXPECT_TRUE(WaitUntil([&] { return Changed(MoveBefore, GrabAround(MoveAt)) > Enough; }, 10000))
        << "no icon drawn where moved.txt was dropped";
    Sleep(500);
  }

  std::map<std::string, SavedCell> SavedCells() const {
    return ReadIconPositions(ReadWhole(Copy.Folder + "IconPos.ini"));
  }

  ProgramCopy Copy;
  DesktopFiles Files{{L"alpha.txt", L"beta.txt"}};
  CStandInDesktop Desktop;
  ViewCells View;
  std::wstring Sources;
  std::vector<std::wstring> Made;
};

// A file dropped from another program onto an empty cell is copied into the
// Desktop folder (with Shift moved there), and its icon, which arrives
// through the directory watcher and the refresh, takes that cell rather than
// the first free one.
TEST_F(VorlaneShellDrags, DropFromAnotherProgramOntoAnEmptyCellPutsTheIconThere) {
  Made = {L"copied.txt", L"moved.txt"};
  ASSERT_NO_FATAL_FAILURE(RunOnce([&](HWND Main) { DropTwoFiles(Main); }));
  const std::map<std::string, SavedCell> Saved = SavedCells();
  ASSERT_EQ(Saved.count("copied.txt"), 1u) << "no valid IconPos.ini with copied.txt in " << Copy.Folder;
  ASSERT_EQ(Saved.count("moved.txt"), 1u);
  const SavedCell Copied = Saved.at("copied.txt"), Moved = Saved.at("moved.txt");
  std::printf("copied.txt in %d,%d, moved.txt in %d,%d\n", Copied.Column, Copied.Row, Moved.Column, Moved.Row);
  EXPECT_FALSE(SameCell(Copied, FirstFreeCell()));
  EXPECT_EQ(Copied.Row, Moved.Row);
  EXPECT_GT(Moved.Column, Copied.Column);
  for (const char* Name : {"alpha.txt", "beta.txt"}) {
    ASSERT_EQ(Saved.count(Name), 1u) << Name;
    EXPECT_TRUE(SameCell(Saved.at(Name), View.Cells.at(Name))) << Name;
  }
}

// The program's own drags, by the mouse, of the icons the first run's drops
// left: one onto the other swaps them, then onto an empty cell moves it there,
// then onto another program gives that program its path; the left button
// reads up after each.
TEST_F(VorlaneShellDrags, OwnDragsByTheMouseSwapMoveAndDropOutside) {
  Made = {L"copied.txt", L"moved.txt", L"received.txt"};
  ASSERT_NO_FATAL_FAILURE(RunOnce([&](HWND Main) { DropTwoFiles(Main); }));
  const std::map<std::string, SavedCell> First = SavedCells();
  ASSERT_EQ(First.count("copied.txt"), 1u);
  ASSERT_EQ(First.count("moved.txt"), 1u);
  ASSERT_FALSE(SameCell(First.at("copied.txt"), First.at("moved.txt")));

  const std::wstring Received = Sources + L"received.txt";
  ASSERT_NO_FATAL_FAILURE(RunOnce([&](HWND Main) {
    DragWithTheMouse(Spot(Main, 0), Spot(Main, 1));
    EXPECT_GE(GetAsyncKeyState(VK_LBUTTON), 0) << "after the swap";
    // moved.txt now sits on the middle spot.
    DragWithTheMouse(Spot(Main, 0), Spot(Main, 2));
    EXPECT_GE(GetAsyncKeyState(VK_LBUTTON), 0) << "after the move to an empty cell";

    CHelperRun Receiver(L"--target \"" + Received + L"\"");
    ASSERT_TRUE(WaitUntil([] { return FindWindowW(L"VorlaneDropHelper", L"VorlaneDropHelper") != nullptr; }, 10000));
    Sleep(300);
    // copied.txt, on the right spot now, onto the helper's window at
    // (600, 100), 200 x 200.
    DragWithTheMouse(Spot(Main, 1), {700, 200});
    EXPECT_EQ(Receiver.ExitCode(10000), 0);
    EXPECT_GE(GetAsyncKeyState(VK_LBUTTON), 0) << "after the drop on another program";

    // Quick flicks of copied.txt, still on the right spot: the release is
    // queued before the drag has begun.
    int Stuck = 0;
    for (int Flick = 0; Flick < 10; ++Flick) {
      MouseTo(Spot(Main, 1));
      Sleep(300);
      LeftButton(true);
      MouseTo({Spot(Main, 1).x + 6, Spot(Main, 1).y + 6});
      LeftButton(false);
      Sleep(300);
      if (GetAsyncKeyState(VK_LBUTTON) < 0) {
        ++Stuck;
        LeftButton(false);
        Sleep(300);
      }
    }
    EXPECT_EQ(Stuck, 0) << "flicks that left the left button down";
  }));
  HANDLE File = CreateFileW(Received.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  wchar_t Text[MAX_PATH * 2]{};
  DWORD Read = 0;
  if (File != INVALID_HANDLE_VALUE) {
    ReadFile(File, Text, sizeof Text - sizeof(wchar_t), &Read, nullptr);
    CloseHandle(File);
  }
  EXPECT_EQ(std::wstring(Text), Files.Folder + L"copied.txt\n");

  const std::map<std::string, SavedCell> Saved = SavedCells();
  ASSERT_EQ(Saved.count("copied.txt"), 1u);
  ASSERT_EQ(Saved.count("moved.txt"), 1u);
  EXPECT_TRUE(SameCell(Saved.at("copied.txt"), First.at("moved.txt"))) << "swapped";
  const SavedCell Moved = Saved.at("moved.txt");
  EXPECT_FALSE(SameCell(Moved, First.at("copied.txt"))) << "moved on to the empty cell";
  EXPECT_FALSE(SameCell(Moved, First.at("moved.txt")));
  EXPECT_GT(Moved.Row, First.at("copied.txt").Row);
  EXPECT_LT(Moved.Column, First.at("copied.txt").Column);
  for (const char* Name : {"alpha.txt", "beta.txt"}) {
    ASSERT_EQ(Saved.count(Name), 1u) << Name;
    EXPECT_TRUE(SameCell(Saved.at(Name), View.Cells.at(Name))) << Name;
  }
}

}  // namespace
