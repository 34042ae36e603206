// Vorlane.exe run the way a user runs it, beside the stand-in desktop: start,
// docking, Win+D, a second start, power modes, the tray menu, both shut-down
// paths and the settings file they leave.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "StandInDesktop.h"
#include "VorlaneRun.h"
#include "app/LengthPrefixedFile.h"
#include "app/Settings.h"

namespace {

constexpr UINT WM_TRAYNOTIFY = WM_USER + 1;

// "0.6.0" from the program's version resource.
std::string ProductVersionOf(const std::string& Program) {
  DWORD Unused = 0;
  const DWORD Size = GetFileVersionInfoSizeA(Program.c_str(), &Unused);
  if (Size == 0) return {};
  std::vector<char> Data(Size);
  if (!GetFileVersionInfoA(Program.c_str(), 0, Size, Data.data())) return {};
  char* Text = nullptr;
  UINT Length = 0;
  if (!VerQueryValueA(Data.data(), "\\StringFileInfo\\040904B0\\ProductVersion",
                      reinterpret_cast<void**>(&Text), &Length) || Text == nullptr) {
    return {};
  }
  return Text;
}

using StandIn = CStandInDesktop;

// A colour of the stand-in's view that no frame of Vorlane's draws.
constexpr COLORREF StandInViewColour = RGB(0xA0, 0x3C, 0x28);
constexpr const char* StandInViewOption = "--view-colour=A03C28";

// Records the Win+D sequences that reach a low-level keyboard hook.
class KeyWatch {
 public:
  KeyWatch() {
    Self = this;
    Thread = std::thread([this] {
      MSG Message;
      PeekMessageA(&Message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
      ThreadId = GetCurrentThreadId();
      Hook = SetWindowsHookExA(WH_KEYBOARD_LL, Proc, GetModuleHandleA(nullptr), 0);
      Running = true;
      while (GetMessageA(&Message, nullptr, 0, 0) > 0) DispatchMessageA(&Message);
      if (Hook) UnhookWindowsHookEx(Hook);
    });
    while (!Running) Sleep(10);
  }
  ~KeyWatch() {
    PostThreadMessageA(ThreadId, WM_QUIT, 0, 0);
    Thread.join();
    Self = nullptr;
  }
  KeyWatch(const KeyWatch&) = delete;
  KeyWatch& operator=(const KeyWatch&) = delete;

  int WinD() const { return WinDCount.load(); }
  bool Installed() const { return Hook != nullptr; }

 private:
  static LRESULT CALLBACK Proc(int Code, WPARAM WParam, LPARAM LParam) {
    if (Code == HC_ACTION && Self != nullptr) {
      const auto* Key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(LParam);
      const bool Down = WParam == WM_KEYDOWN || WParam == WM_SYSKEYDOWN;
      if (Key->vkCode == VK_LWIN) Self->WinDown = Down;
      if (Key->vkCode == 'D' && Down && Self->WinDown) ++Self->WinDCount;
    }
    return CallNextHookEx(nullptr, Code, WParam, LParam);
  }

  static inline KeyWatch* Self = nullptr;
  std::thread Thread;
  DWORD ThreadId = 0;
  HHOOK Hook = nullptr;
  std::atomic<bool> Running{false};
  bool WinDown = false;
  std::atomic<int> WinDCount{0};
};

bool Near(uint32_t A, uint32_t B, int Tolerance) {
  for (int Shift = 0; Shift < 24; Shift += 8) {
    if (std::abs(static_cast<int>((A >> Shift) & 255) - static_cast<int>((B >> Shift) & 255)) > Tolerance) {
      return false;
    }
  }
  return true;
}

// Rectangles of the visible top-level windows above Main's top-level window
// (Wine's own system-tray window, for one): their pixels are not the program's.
struct AboveWalk {
  HWND Stop;
  std::vector<RECT> Rects;
};

BOOL CALLBACK CollectAbove(HWND Window, LPARAM Param) {
  auto* W = reinterpret_cast<AboveWalk*>(Param);
  if (Window == W->Stop) return FALSE;
  RECT R{};
  if (IsWindowVisible(Window) && GetWindowRect(Window, &R)) W->Rects.push_back(R);
  return TRUE;
}

std::vector<RECT> WindowsAbove(HWND Main) {
  AboveWalk State{GetAncestor(Main, GA_ROOT), {}};
  EnumWindows(CollectAbove, reinterpret_cast<LPARAM>(&State));
  return State.Rects;
}

bool RunningUnderWine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// Wine shows the notification icons in a window of its own while there are any.
bool WineTrayShown() {
  HWND Tray = FindWindowA(nullptr, "Wine System Tray");
  return Tray != nullptr && IsWindowVisible(Tray);
}

// The program's own pixels of Area, each tested by Keep(pixel).
template <typename Test>
std::pair<size_t, size_t> CountOwnPixels(HWND Main, const RECT& Area, Test Keep) {
  const std::vector<RECT> Above = WindowsAbove(Main);
  const std::vector<uint32_t> Pixels = GrabScreen(Area);
  const int W = Area.right - Area.left;
  size_t Own = 0, Hits = 0;
  for (size_t i = 0; i < Pixels.size(); ++i) {
    const POINT P{Area.left + static_cast<int>(i % W), Area.top + static_cast<int>(i / W)};
    if (std::any_of(Above.begin(), Above.end(), [&](const RECT& R) { return PtInRect(&R, P); })) continue;
    ++Own;
    Hits += Keep(Pixels[i]) ? 1 : 0;
  }
  return {Hits, Own};
}

// Pixels of the "LOADING! Please wait..." strip along the window's top edge
// that are white like the text.
int TextPixels(HWND Main, const RECT& Window) {
  const RECT Strip{Window.left, Window.top, Window.left + 400, Window.top + 60};
  return static_cast<int>(CountOwnPixels(Main, Strip, [](uint32_t P) { return Near(P, 0xFFFFFF, 40); }).first);
}

// Share of the window's pixels that hold the colour a frame clears to.
double ClearShare(HWND Main, const RECT& Window) {
  const COLORREF Desktop = GetSysColor(COLOR_BACKGROUND);
  const uint32_t Expected = (GetRValue(Desktop) << 16) | (GetGValue(Desktop) << 8) | GetBValue(Desktop);
  const auto [Hits, Own] = CountOwnPixels(Main, Window, [&](uint32_t P) { return Near(P, Expected, 3); });
  return Own == 0 ? 0 : static_cast<double>(Hits) / static_cast<double>(Own);
}

// CPU seconds the Linux process of the Wine program has used: under Wine,
// GetProcessTimes of another process reads 0, /proc does not.
class LinuxProcess {
 public:
  explicit LinuxProcess(const std::string& Marker) {
    WIN32_FIND_DATAA Entry;
    HANDLE Search = FindFirstFileA("Z:\\proc\\*", &Entry);
    if (Search == INVALID_HANDLE_VALUE) return;
    do {
      if (!std::isdigit(static_cast<unsigned char>(Entry.cFileName[0]))) continue;
      std::string CommandLine = ReadWhole(std::string("Z:\\proc\\") + Entry.cFileName + "\\cmdline");
      std::transform(CommandLine.begin(), CommandLine.end(), CommandLine.begin(),
                     [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
      if (CommandLine.find(Marker) != std::string::npos) {
        Stat = std::string("Z:\\proc\\") + Entry.cFileName + "\\stat";
        break;
      }
    } while (FindNextFileA(Search, &Entry));
    FindClose(Search);
  }
  bool Found() const { return !Stat.empty(); }
  // utime + stime, at 100 ticks a second.
  double CpuSeconds() const {
    // A figure once came out negative under load, which only a read without
    // the fields gives: such a read is tried again.
    std::string Text;
    size_t Close = std::string::npos;
    for (int Attempt = 0; Attempt < 5 && Close == std::string::npos; ++Attempt) {
      if (Attempt > 0) Sleep(20);
      Text = ReadWhole(Stat);
      Close = Text.rfind(')');
    }
    if (Close == std::string::npos) return -1;
    std::istringstream Fields(Text.substr(Close + 2));
    std::string Field;
    double Ticks = 0;
    for (int i = 3; i <= 15 && Fields >> Field; ++i) {
      if (i == 14 || i == 15) Ticks += std::stod(Field);
    }
    return Ticks / 100.0;
  }
  // CPU seconds per wall second over Milliseconds.
  double Load(DWORD Milliseconds) const {
    const double Before = CpuSeconds();
    const DWORD Start = GetTickCount();
    Sleep(Milliseconds);
    const double After = CpuSeconds();
    return (After - Before) / ((GetTickCount() - Start) / 1000.0);
  }

 private:
  std::string Stat;
};

// A window of the test's own over the whole screen.
class Cover {
 public:
  Cover() {
    WNDCLASSA Class{};
    Class.lpfnWndProc = DefWindowProcA;
    Class.hInstance = GetModuleHandleA(nullptr);
    Class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    Class.lpszClassName = "VorlaneE2ECover";
    RegisterClassA(&Class);
    Window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "VorlaneE2ECover", "", WS_POPUP | WS_VISIBLE,
                             0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                             nullptr, nullptr, Class.hInstance, nullptr);
    Pump(200);
  }
  ~Cover() { DestroyWindow(Window); }
  Cover(const Cover&) = delete;
  Cover& operator=(const Cover&) = delete;
  static void Pump(DWORD Milliseconds) {
    const DWORD Start = GetTickCount();
    while (GetTickCount() - Start < Milliseconds) {
      MSG Message;
      while (PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&Message);
      Sleep(10);
    }
  }
  HWND Window;
};

// Settings bytes as a file written by the program: Gold, arrangement 7.
std::string GoldSettings() {
  LoadSettingsFromBytes("");
  Theme = ThemePresets[1];
  ArrangementPreset = 7;
  IconTextOff = 1;
  return SaveSettingsToBytes();
}

struct TLoaded {
  TTheme Theme;
  int32_t IconTextOff;
  int32_t ArrangementPreset;
};

TLoaded Load(const std::string& Bytes) {
  LoadSettingsFromBytes(Bytes);
  return {Theme, IconTextOff.load(), ArrangementPreset};
}

class VorlaneE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveFolder(AppDataVorlane());
    ASSERT_TRUE(Exists(Copy.Program())) << "no " << Copy.Program();
    ASSERT_TRUE(Desktop.WaitReady());
    ASSERT_NE(Desktop.DefView(), nullptr);
    // The view shows its own colour before any Vorlane window stands over it.
    HDC Screen = GetDC(nullptr);
    const COLORREF Middle = GetPixel(Screen, GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2);
    ReleaseDC(nullptr, Screen);
    ASSERT_EQ(Middle, StandInViewColour);
  }
  void TearDown() override { RemoveFolder(AppDataVorlane()); }

  // Waits until the main window is a child of the stand-in's desktop view.
  bool WaitDocked(HWND Main, DWORD Milliseconds) {
    const DWORD Start = GetTickCount();
    while (GetTickCount() - Start < Milliseconds) {
      if (GetAncestor(Main, GA_PARENT) == Desktop.DefView()) return true;
      Sleep(100);
    }
    return false;
  }

  ProgramCopy Copy;
  StandIn Desktop{StandInViewOption};
};

// Start-up phase, docking and Win+D, then the tray menu's "Exit": the normal
// shut-down writes the settings into %APPDATA%\Vorlane\, Gold's fields and the
// stored arrangement intact.
TEST_F(VorlaneE2E, StartsDocksAndExitsFromTheTrayMenu) {
  const std::string DataFolder = AppDataVorlane();
  ASSERT_TRUE(CreateDirectoryA(DataFolder.c_str(), nullptr));
  const std::string Stored = GoldSettings();
  ASSERT_TRUE(WriteWhole(DataFolder + "settings.ini", Stored));
  const TLoaded Before = Load(Stored);

  KeyWatch Keys;
  ASSERT_TRUE(Keys.Installed());
  Vorlane Run(Copy);
  ASSERT_TRUE(Run.Started());
  HWND Main = Run.FindMainWindow(20000);
  ASSERT_NE(Main, nullptr);

  // The objects shared with the 64-bit helper; with no Vorlanesrv.exe to start
  // the mapping is dropped again before the window is made.
  HANDLE Mutex = OpenMutexA(SYNCHRONIZE, FALSE, "Vorlanex64HookRelease");
  HANDLE Event = OpenEventA(SYNCHRONIZE, FALSE, "VRLNCatchMutexEvent");
  HANDLE Mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, "VRLNSharedAViewObj");
  EXPECT_NE(Mutex, nullptr);
  EXPECT_NE(Event, nullptr);
  EXPECT_EQ(Mapping, nullptr);
  for (HANDLE H : {Mutex, Event, Mapping}) {
    if (H) CloseHandle(H);
  }

  char Title[256] = {};
  GetWindowTextA(Main, Title, sizeof Title);
  EXPECT_EQ(std::string(Title), "Vorlane " + ProductVersionOf(Copy.Program()));
  EXPECT_TRUE(GetWindowLongA(Main, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(GetWindowLongA(Main, GWL_STYLE) & WS_POPUP);
  RECT Work{}, Window{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &Work, 0);
  GetWindowRect(Main, &Window);
  EXPECT_TRUE(EqualRect(&Work, &Window));
  if (RunningUnderWine()) {
    bool Shown = false;
    for (int i = 0; i < 100 && !(Shown = WineTrayShown()); ++i) Sleep(50);
    EXPECT_TRUE(Shown) << "no notification icon";
  }

  // The loading text reaches the screen while the window is a topmost popup.
  int MostText = 0;
  const DWORD Start = GetTickCount();
  while (GetTickCount() - Start < 30000 && GetAncestor(Main, GA_PARENT) != Desktop.DefView()) {
    MostText = std::max(MostText, TextPixels(Main, Window));
    Sleep(250);
  }
  EXPECT_GT(MostText, 20) << "no \"LOADING! Please wait...\" pixels on the screen";
  ASSERT_TRUE(WaitDocked(Main, 1000));
  // The docking's Win+D follows the reparenting the test has just seen.
  for (int i = 0; i < 40 && Keys.WinD() < 2; ++i) Sleep(50);
  EXPECT_GE(Keys.WinD(), 2) << "Win+D at the end of start-up and at docking";

  // Docked frames reach the screen: the clear, without the loading text. The
  // stand-in paints its view in a colour of its own (StandInViewColour), so
  // the desktop colour there can only come from the docked window's frames.
  Sleep(1000);
  const double Share = ClearShare(Main, Window);
  std::printf("docked: %.3f of the window's pixels hold the desktop colour\n", Share);
  EXPECT_GT(Share, 0.99);
  EXPECT_LT(TextPixels(Main, Window), 5);

  // The system-wide CBT hook: a window made here loads the hook library into
  // this (32-bit) process.
  {
    Cover Probe;
    Cover::Pump(300);
  }
  EXPECT_NE(GetModuleHandleA("VorlaneHook32.dll"), nullptr) << "no CBT hook installed";

  PostMessageA(Main, WM_TRAYNOTIFY, 1, WM_RBUTTONDOWN);
  HWND Tray = WaitForWindow(Run.Info.dwProcessId, "VorlaneTrayWindow", 5000);
  ASSERT_NE(Tray, nullptr);
  char TrayTitle[64] = {};
  GetWindowTextA(Tray, TrayTitle, sizeof TrayTitle);
  EXPECT_STREQ(TrayTitle, "Vorlane Tray");
  HWND Menu = WaitForWindow(Run.Info.dwProcessId, "#32768", 5000);
  ASSERT_NE(Menu, nullptr) << "the tray menu did not open";
  // Up from no selection wraps to the last item, "Exit".
  PostMessageA(Menu, WM_KEYDOWN, VK_UP, 0);
  PostMessageA(Menu, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(Run.ExitCode(20000), 0u);
  if (RunningUnderWine()) {
    bool Shown = true;
    for (int i = 0; i < 100 && (Shown = WineTrayShown()); ++i) Sleep(50);
    EXPECT_FALSE(Shown) << "the icon was not removed";
  }

  const TLoaded After = Load(ReadWhole(DataFolder + "settings.ini"));
  EXPECT_EQ(std::memcmp(&After.Theme, &Before.Theme, sizeof(TTheme)), 0) << "Gold's fields";
  EXPECT_EQ(After.Theme.ThemeId, 1);
  EXPECT_EQ(After.ArrangementPreset, 7);
  EXPECT_EQ(After.IconTextOff, 1);
  EXPECT_FALSE(Exists(Copy.Settings())) << "written into the program folder as well";
}

// Covered, the program stops drawing; uncovered it draws again. A second start
// of the same file injects Win+D and exits with 1. Closing the main window is
// the normal shut-down; without %APPDATA%\Vorlane\ it saves into the program folder.
TEST_F(VorlaneE2E, PowerModesSecondStartAndClose) {
  Vorlane Run(Copy);
  ASSERT_TRUE(Run.Started());
  HWND Main = Run.FindMainWindow(20000);
  ASSERT_NE(Main, nullptr);
  ASSERT_TRUE(WaitDocked(Main, 30000));
  Sleep(1000);

  const LinuxProcess Process(Copy.Marker());
  ASSERT_TRUE(Process.Found()) << "no Linux process for Vorlane.exe under /proc";
  const double Uncovered = Process.Load(3000);
  double Covered = 0;
  {
    Cover Over;
    Cover::Pump(1500);
    const double Before = Process.CpuSeconds();
    const DWORD Start = GetTickCount();
    Cover::Pump(3000);
    Covered = (Process.CpuSeconds() - Before) / ((GetTickCount() - Start) / 1000.0);
  }
  Cover::Pump(1500);
  const double Again = Process.Load(3000);
  std::printf("CPU seconds per wall second: uncovered %.3f, covered %.3f, uncovered again %.3f\n",
              Uncovered, Covered, Again);
  RecordProperty("CpuUncovered", std::to_string(Uncovered));
  RecordProperty("CpuCovered", std::to_string(Covered));
  EXPECT_LT(Covered, 0.05);
  EXPECT_LT(Covered, Uncovered / 4);
  EXPECT_GT(Again, Covered * 2) << "it draws again once uncovered";

  {
    KeyWatch Keys;
    ASSERT_TRUE(Keys.Installed());
    Vorlane Second(Copy);
    ASSERT_TRUE(Second.Started());
    EXPECT_EQ(Second.ExitCode(20000), 1u);
    Sleep(200);
    EXPECT_GE(Keys.WinD(), 1);
  }

  PostMessageA(Main, WM_CLOSE, 0, 0);
  EXPECT_EQ(Run.ExitCode(20000), 0u);
  EXPECT_TRUE(Exists(Copy.Settings()));
}

// A worker's failure takes the short path: exit code 2, nothing saved.
TEST_F(VorlaneE2E, ThreadFailureExitsWithTwoAndSavesNothing) {
  LoadSettingsFromBytes("");
  Theme = ThemePresets[3];
  ArrangementPreset = 8;
  const std::string Stored = SaveSettingsToBytes();
  ASSERT_TRUE(WriteWhole(Copy.Settings(), Stored));

  Vorlane Run(Copy);
  ASSERT_TRUE(Run.Started());
  HWND Main = Run.FindMainWindow(20000);
  ASSERT_NE(Main, nullptr);
  EXPECT_EQ(Run.FailAWorker(Main), 2u);
  EXPECT_EQ(ReadWhole(Copy.Settings()), Stored);
}

// The Desktop folder's items, named in Unicode (one outside the code page),
// beside the stand-in that shows them.
class VorlaneDesktopItems : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveFolder(AppDataVorlane());
    ASSERT_TRUE(Exists(Copy.Program())) << "no " << Copy.Program();
    ASSERT_TRUE(Desktop.WaitReady());
    ASSERT_NE(Desktop.DefView(), nullptr);
  }
  void TearDown() override { RemoveFolder(AppDataVorlane()); }

  ProgramCopy Copy;
  DesktopFiles Files{{L"alpha.txt", L"b\u00e9ta.txt", L"\u0416uk.txt", L"Stack\\"}};
  StandIn Desktop{StandInViewOption};
};

// The refresh puts every item of the stand-in's view into the cell its icon
// rectangle lies in (the grid from the work area and the icon spacing), and
// the normal shut-down writes those cells into "IconPos.ini".
TEST_F(VorlaneDesktopItems, IconPositionsHoldTheViewsCells) {
  HWND FolderView = FindWindowExA(Desktop.DefView(), nullptr, "SysListView32", nullptr);
  ASSERT_NE(FolderView, nullptr);
  const std::vector<ViewItem> Items = ReadStandInItems(Desktop.Info.hProcess, FolderView);
  for (std::wstring Name : Files.Names) {
    if (Name.back() == L'\\') Name.pop_back();
    EXPECT_TRUE(std::any_of(Items.begin(), Items.end(), [&](const ViewItem& I) { return I.Name == Name; }))
        << CodePage(Name) << " is not in the stand-in's view";
  }

  Vorlane Run(Copy);
  ASSERT_TRUE(Run.Started());
  HWND Main = Run.FindMainWindow(20000);
  ASSERT_NE(Main, nullptr);
  const DWORD Start = GetTickCount();
  while (GetTickCount() - Start < 30000 && GetAncestor(Main, GA_PARENT) != Desktop.DefView()) Sleep(100);
  ASSERT_EQ(GetAncestor(Main, GA_PARENT), Desktop.DefView());
  // The first refresh: the shell's items, the association pause, the view.
  Sleep(4000);
  PostMessageA(Main, WM_CLOSE, 0, 0);
  ASSERT_EQ(Run.ExitCode(20000), 0u);

  RECT Work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &Work, 0);
  int SpacingX = 0, SpacingY = 0;
  SystemParametersInfoA(SPI_ICONHORIZONTALSPACING, 0, &SpacingX, 0);
  SystemParametersInfoA(SPI_ICONVERTICALSPACING, 0, &SpacingY, 0);
  ASSERT_GT(SpacingX, 0);
  ASSERT_GT(SpacingY, 0);
  const int Columns = (Work.right - Work.left) / SpacingX;
  const int Rows = (Work.bottom - Work.top) / SpacingY;
  std::printf("grid %d x %d of %d x %d pixels\n", Columns, Rows, SpacingX, SpacingY);

  const std::map<std::string, SavedCell> Saved = ReadIconPositions(ReadWhole(Copy.Folder + "IconPos.ini"));
  ASSERT_FALSE(Saved.empty()) << "no valid IconPos.ini in " << Copy.Folder;
  for (const ViewItem& Item : Items) {
    const std::string Name = CodePage(Item.Name);
    const int Column = std::clamp(static_cast<int>(Item.Icon.left) / SpacingX, 0, Columns - 1);
    const int Row = std::clamp(static_cast<int>(Item.Icon.top) / SpacingY, 0, Rows - 1);
    const auto Found = Saved.find(Name);
    ASSERT_NE(Found, Saved.end()) << Name << " is not in IconPos.ini";
    EXPECT_EQ(Found->second.Column, Column) << Name;
    EXPECT_EQ(Found->second.Row, Row) << Name;
  }
}


// Runs and drives Vorlane through files written into its program folder.
class VorlanePositionFiles : public VorlaneDesktopItems {
 protected:
  std::string PositionsPath() const { return Copy.Folder + "IconPos.ini"; }

  std::vector<ViewItem> StandInItems() {
    HWND FolderView = FindWindowExA(Desktop.DefView(), nullptr, "SysListView32", nullptr);
    return FolderView != nullptr ? ReadStandInItems(Desktop.Info.hProcess, FolderView) : std::vector<ViewItem>{};
  }

  // One run from start to a normal exit, with While done once docked and the
  // first refresh applied.
  template <typename Action>
  void RunOnce(Action While) {
    Vorlane Run(Copy);
    ASSERT_TRUE(Run.Started());
    HWND Main = Run.FindMainWindow(20000);
    ASSERT_NE(Main, nullptr);
    const DWORD Start = GetTickCount();
    while (GetTickCount() - Start < 30000 && GetAncestor(Main, GA_PARENT) != Desktop.DefView()) Sleep(100);
    ASSERT_EQ(GetAncestor(Main, GA_PARENT), Desktop.DefView());
    Sleep(4000);
    While(Run, Main);
    PostMessageA(Main, WM_CLOSE, 0, 0);
    ASSERT_EQ(Run.ExitCode(20000), 0u);
  }

  // A file from a first run with "alpha.txt" moved into a cell no item takes.
  void WriteMovedPositions(const ViewCells& View) {
    ASSERT_NO_FATAL_FAILURE(RunOnce([](Vorlane&, HWND) {}));
    std::vector<PositionEntry> Entries = ReadPositionEntries(ReadWhole(PositionsPath()));
    ASSERT_FALSE(Entries.empty()) << "no valid IconPos.ini from the first run";
    const auto Alpha = std::find_if(Entries.begin(), Entries.end(),
                                    [](const PositionEntry& E) { return E.Display == "alpha.txt"; });
    ASSERT_NE(Alpha, Entries.end());
    Moved = {View.Columns / 2, View.Rows / 2};
    for (const PositionEntry& E : Entries) ASSERT_FALSE(E.Column == Moved.Column && E.Row == Moved.Row);
    Alpha->Column = Moved.Column;
    Alpha->Row = Moved.Row;
    ASSERT_TRUE(WriteWhole(PositionsPath(), PositionFileBytes(Entries)));
  }

  SavedCell Moved{};
};

// A stored position is applied at start-up and written back at exit; the
// other items keep the cells of their rectangles.
TEST_F(VorlanePositionFiles, StoredPositionIsAppliedAndWrittenBack) {
  const ViewCells View = CellsOfItems(StandInItems());
  ASSERT_GE(View.Cells.size(), 4u);
  ASSERT_NO_FATAL_FAILURE(WriteMovedPositions(View));

  ASSERT_NO_FATAL_FAILURE(RunOnce([](Vorlane&, HWND) {}));
  const std::map<std::string, SavedCell> Saved = ReadIconPositions(ReadWhole(PositionsPath()));
  for (const auto& [Name, Cell] : View.Cells) {
    const SavedCell Expected = Name == "alpha.txt" ? Moved : Cell;
    const auto Found = Saved.find(Name);
    ASSERT_NE(Found, Saved.end()) << Name;
    EXPECT_EQ(Found->second.Column, Expected.Column) << Name;
    EXPECT_EQ(Found->second.Row, Expected.Row) << Name;
  }
}

// The tray's "Load Icon Positions From System Desktop" takes the stand-in's
// layout over the stored one, and the exit writes that layout.
TEST_F(VorlanePositionFiles, TrayLoadBringsBackTheStandInsLayout) {
  const ViewCells View = CellsOfItems(StandInItems());
  ASSERT_GE(View.Cells.size(), 4u);
  ASSERT_NO_FATAL_FAILURE(WriteMovedPositions(View));

  ASSERT_NO_FATAL_FAILURE(RunOnce([](Vorlane& Run, HWND Main) {
    PostMessageA(Main, WM_TRAYNOTIFY, 1, WM_RBUTTONDOWN);
    HWND Menu = WaitForWindow(Run.Info.dwProcessId, "#32768", 5000);
    ASSERT_NE(Menu, nullptr) << "the tray menu did not open";
    // Up from no selection wraps to "Exit"; the item above it is the one.
    PostMessageA(Menu, WM_KEYDOWN, VK_UP, 0);
    PostMessageA(Menu, WM_KEYDOWN, VK_UP, 0);
    PostMessageA(Menu, WM_KEYDOWN, VK_RETURN, 0);
    Sleep(4000);
  }));
  const std::map<std::string, SavedCell> Saved = ReadIconPositions(ReadWhole(PositionsPath()));
  for (const auto& [Name, Cell] : View.Cells) {
    const auto Found = Saved.find(Name);
    ASSERT_NE(Found, Saved.end()) << Name;
    EXPECT_EQ(Found->second.Column, Cell.Column) << Name;
    EXPECT_EQ(Found->second.Row, Cell.Row) << Name;
  }
}

// A double click on empty space of the docked window moves the desktop to
// the next arrangement, and the exit stores that one in field 3.
TEST_F(VorlanePositionFiles, DoubleClickOnEmptySpaceStoresTheNextArrangement) {
  const ViewCells View = CellsOfItems(StandInItems());
  LoadSettingsFromBytes("");
  ArrangementPreset = 6;
  ASSERT_TRUE(WriteWhole(Copy.Settings(), SaveSettingsToBytes()));

  ASSERT_NO_FATAL_FAILURE(RunOnce([&](Vorlane&, HWND Main) {
    // The middle of the grid: no item of the stand-in's lies there.
    for (const auto& [Name, Cell] : View.Cells) {
      ASSERT_FALSE(Cell.Column == View.Columns / 2 && Cell.Row == View.Rows / 2) << Name;
    }
    RECT Window{};
    GetWindowRect(Main, &Window);
    const POINT At{Window.left + (View.Columns / 2) * View.SpacingX + View.SpacingX / 2,
                   Window.top + (View.Rows / 2) * View.SpacingY + View.SpacingY / 2};
    ASSERT_EQ(WindowFromPoint(At), Main);
    SetCursorPos(At.x, At.y);
    Sleep(500);
    INPUT Clicks[4] = {};
    for (int i = 0; i < 4; ++i) {
      Clicks[i].type = INPUT_MOUSE;
      Clicks[i].mi.dwFlags = i % 2 == 0 ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    }
    ASSERT_EQ(SendInput(4, Clicks, sizeof(INPUT)), 4u);
    Sleep(1500);
  }));
  EXPECT_EQ(Load(ReadWhole(Copy.Settings())).ArrangementPreset, 7);
}

}  // namespace