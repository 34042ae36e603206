// The whole system as a user runs it on 64-bit Windows: the 32-bit Vorlane.exe,
// the 64-bit helper it starts from its own folder, a 64-bit stand-in desktop
// (Explorer's bitness there) and windows of both bitnesses. The grid can only
// fill through the helper: a 32-bit process cannot read a 64-bit list view.
//
// The test needs a HOME of its own (ctest gives it one): it fills the Desktop
// folder that the stand-in lists, and starts from an empty one.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "StandInDesktop.h"
#include "VorlaneRun.h"
#include "shared/HelperProtocol.h"

namespace {

constexpr UINT WM_TRAYNOTIFY = WM_USER + 1;
constexpr DWORD HelperExitWaitMs = 20000;

double NowMs() {
  static const double Frequency = [] {
    LARGE_INTEGER F;
    QueryPerformanceFrequency(&F);
    return static_cast<double>(F.QuadPart);
  }();
  LARGE_INTEGER Now;
  QueryPerformanceCounter(&Now);
  return static_cast<double>(Now.QuadPart) * 1000.0 / Frequency;
}

// Every change of the shared block's request word, as the program and the
// helper write it, seen from outside both.
class HandOverWatch {
 public:
  HandOverWatch() {
    Mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, SharedViewName);
    if (Mapping != nullptr) {
      View = static_cast<const TSharedAView*>(MapViewOfFile(Mapping, FILE_MAP_READ, 0, 0, SharedViewSize));
    }
    if (View != nullptr) Thread = std::thread([this] { Run(); });
  }
  ~HandOverWatch() {
    Stop();
    if (View != nullptr) UnmapViewOfFile(View);
    if (Mapping != nullptr) CloseHandle(Mapping);
  }
  HandOverWatch(const HandOverWatch&) = delete;
  HandOverWatch& operator=(const HandOverWatch&) = delete;

  bool Opened() const { return View != nullptr; }
  void Stop() {
    Stopping = true;
    if (Thread.joinable()) Thread.join();
  }

  struct TChange {
    double At;
    uint32_t Word;
  };
  struct TAnswer {
    double Milliseconds;
    uint32_t Count;
  };

  // Each hand-over for DefView: from the request, or from the helper's
  // clearing of the word when the request was too brief to be seen, to the
  // answer after it, and the count it gave.
  std::vector<TAnswer> Answers(HWND DefView) const {
    const auto Request = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(DefView));
    const std::lock_guard<std::mutex> Guard(Lock);
    std::vector<TAnswer> Found;
    double Began = -1;
    for (size_t i = 1; i < Changes.size(); ++i) {
      const uint32_t Word = Changes[i].Word;
      if (Word == Request || Word == 0) {
        if (Began < 0) Began = Changes[i].At;
      } else if (Began >= 0) {
        Found.push_back({Changes[i].At - Began, Word});
        Began = -1;
      }
    }
    return Found;
  }

  // Waits until Count requests for DefView have been answered.
  std::vector<TAnswer> WaitAnswers(HWND DefView, size_t Count, DWORD Milliseconds) const {
    const ULONGLONG Deadline = GetTickCount64() + Milliseconds;
    std::vector<TAnswer> Found = Answers(DefView);
    while (Found.size() < Count && GetTickCount64() < Deadline) {
      Sleep(50);
      Found = Answers(DefView);
    }
    return Found;
  }

 private:
  void Run() {
    uint32_t Last = View->RequestWord;
    Record(Last);
    while (!Stopping) {
      const uint32_t Word = *static_cast<const volatile uint32_t*>(&View->RequestWord);
      if (Word != Last) {
        Record(Word);
        Last = Word;
      }
      Sleep(1);
    }
  }

  void Record(uint32_t Word) {
    const std::lock_guard<std::mutex> Guard(Lock);
    Changes.push_back({NowMs(), Word});
  }

  HANDLE Mapping = nullptr;
  const TSharedAView* View = nullptr;
  std::atomic<bool> Stopping{false};
  mutable std::mutex Lock;
  std::thread Thread;
  std::vector<TChange> Changes;
};

std::string EventName(HWND Window, const char (&Suffix)[8]) {
  char Name[EventNameLength + 1];
  BuildWindowEventName(Name, reinterpret_cast<uintptr_t>(Window), Suffix);
  return Name;
}

// Both per-window events exist: the program tracks the window.
bool WaitTracked(HWND Window, DWORD Milliseconds) {
  const ULONGLONG Deadline = GetTickCount64() + Milliseconds;
  do {
    HANDLE Minimize = OpenEventA(SYNCHRONIZE, FALSE, EventName(Window, MinimizeEventSuffix).c_str());
    HANDLE Release = OpenEventA(SYNCHRONIZE, FALSE, EventName(Window, ReleaseEventSuffix).c_str());
    const bool Both = Minimize != nullptr && Release != nullptr;
    for (HANDLE Event : {Minimize, Release}) {
      if (Event != nullptr) CloseHandle(Event);
    }
    if (Both) return true;
    Sleep(50);
  } while (GetTickCount64() < Deadline);
  return false;
}

// One minimize of a tracked window, watched through its two events: the hook
// sets the minimize event (a waiting thread sees that however soon the
// capture thread resets it), then waits for the release event, which the
// capture thread leaves set between passes and the hook resets first. A
// minimize announced that ends before the hook's 500 ms bound was held until
// the release event; the polls of the release event show the hold when they
// catch it.
struct THold {
  bool ReleaseSetBefore = false;
  bool Announced = false;
  bool HeldSeen = false;  // the release event was seen reset
  bool IconicWhileHeld = false;
  bool IconicAfter = false;
  double HeldMs = 0;     // reset until set again, when seen
  double CommandMs = 0;  // the driver's minimize command, start to reply
};

THold MinimizeHeld(const CWindowDriver& Driver, int Id, HWND Window) {
  THold Hold;
  HANDLE Minimize = OpenEventA(SYNCHRONIZE, FALSE, EventName(Window, MinimizeEventSuffix).c_str());
  HANDLE Release = OpenEventA(SYNCHRONIZE, FALSE, EventName(Window, ReleaseEventSuffix).c_str());
  if (Minimize != nullptr && Release != nullptr) {
    // The capture thread's pass ends by setting it.
    Hold.ReleaseSetBefore = WaitForSingleObject(Release, 10000) == WAIT_OBJECT_0;
    std::atomic<bool> Waiting{false};
    std::thread Announcement([&] {
      Waiting = true;
      Hold.Announced = WaitForSingleObject(Minimize, 3000) == WAIT_OBJECT_0;
    });
    while (!Waiting) Sleep(1);
    Sleep(50);
    std::atomic<bool> Replied{false};
    const double Start = NowMs();
    double RepliedAt = 0;
    std::thread Sender([&] {
      Driver.Send("minimize " + std::to_string(Id));
      RepliedAt = NowMs();
      Replied = true;
    });
    double HeldAt = 0;
    bool Released = false;
    while (!Replied) {
      // Iconic first: a window seen minimized was let go before this read of the event.
      const bool Iconic = IsIconic(Window) != FALSE;
      const bool Set = WaitForSingleObject(Release, 0) == WAIT_OBJECT_0;
      if (!Set && !Hold.HeldSeen) {
        Hold.HeldSeen = true;
        HeldAt = NowMs();
      }
      if (!Set && Iconic) Hold.IconicWhileHeld = true;
      if (Set && Hold.HeldSeen && !Released) {
        Released = true;
        Hold.HeldMs = NowMs() - HeldAt;
      }
    }
    Sender.join();
    Announcement.join();
    Hold.CommandMs = RepliedAt - Start;
    Hold.IconicAfter = IsIconic(Window) != FALSE;
  }
  for (HANDLE Event : {Minimize, Release}) {
    if (Event != nullptr) CloseHandle(Event);
  }
  return Hold;
}

// Opens the tray menu and chooses the item Up steps above the end: Up from no
// selection wraps to the last item, "Exit"; the one above it loads the icon
// positions from the system desktop.
void ChooseTrayItem(const Vorlane& Run, HWND Main, int Up) {
  PostMessageA(Main, WM_TRAYNOTIFY, 1, WM_RBUTTONDOWN);
  HWND Menu = WaitForWindow(Run.Info.dwProcessId, "#32768", 5000);
  ASSERT_NE(Menu, nullptr) << "the tray menu did not open";
  for (int i = 0; i < Up; ++i) PostMessageA(Menu, WM_KEYDOWN, VK_UP, 0);
  PostMessageA(Menu, WM_KEYDOWN, VK_RETURN, 0);
  // The menu's window goes once the choice is made.
  const ULONGLONG Deadline = GetTickCount64() + 5000;
  while (IsWindowVisible(Menu) && GetTickCount64() < Deadline) Sleep(20);
}

class SystemE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* Program : {VORLANE_HELPER_PROGRAM, VORLANE_HOOK64_LIBRARY, VORLANE_DESKTOP64_PROGRAM,
                                VORLANE_WINDOW_DRIVER64}) {
      if (!Exists(Program)) GTEST_SKIP() << "the 64-bit tree is not built: " << Program;
    }
    RemoveFolder(AppDataVorlane());
    ASSERT_TRUE(Exists(Copy.Program())) << "no " << Copy.Program();
    ASSERT_EQ(FindWindowA("Progman", nullptr), nullptr) << "another desktop is running";
    wchar_t Folder[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, Folder)));
    ASSERT_TRUE(PathIsEmpty(Folder)) << "the Desktop of the test's own HOME must start empty";
    // A folder, a text file, a name in the code page beyond ASCII, one outside
    // it: "IconPos.ini" holds names in the system code page, the last one as
    // "???.txt" (the code page's default character for each of the three).
    Files = std::make_unique<DesktopFiles>(
        std::vector<std::wstring>{L"Stack\\", L"notes.txt", L"\u00C4rger.txt", L"\u65E5\u672C\u8A9E.txt"});
    // The 32-bit stand-in, built from the same source, lays the same folder out
    // the same way; this process can read its items, not the 64-bit one's.
    {
      CStandInDesktop Reference;
      ASSERT_TRUE(Reference.WaitReady());
      HWND FolderView = FindWindowExA(Reference.DefView(), nullptr, "SysListView32", nullptr);
      ASSERT_NE(FolderView, nullptr);
      Items = ReadStandInItems(Reference.Info.hProcess, FolderView);
    }
    ASSERT_EQ(Items.size(), Files->Names.size());
    Desktop = std::make_unique<CStandInDesktop>("", VORLANE_DESKTOP64_PROGRAM);
    ASSERT_TRUE(Desktop->WaitReady());
    ASSERT_NE(Desktop->DefView(), nullptr);
    HWND FolderView = FindWindowExA(Desktop->DefView(), nullptr, "SysListView32", nullptr);
    ASSERT_NE(FolderView, nullptr);
    ASSERT_EQ(SendMessageA(FolderView, LVM_GETITEMCOUNT, 0, 0), static_cast<LRESULT>(Items.size()));
  }
  void TearDown() override {
    Desktop.reset();
    Files.reset();
    RemoveFolder(AppDataVorlane());
  }

  static bool PathIsEmpty(const std::wstring& Folder) {
    WIN32_FIND_DATAW Entry;
    HANDLE Search = FindFirstFileW((Folder + L"\\*").c_str(), &Entry);
    if (Search == INVALID_HANDLE_VALUE) return true;
    bool Empty = true;
    do {
      const std::wstring Name = Entry.cFileName;
      if (Name != L"." && Name != L"..") Empty = false;
    } while (Empty && FindNextFileW(Search, &Entry));
    FindClose(Search);
    return Empty;
  }

  bool WaitDocked(HWND Main, DWORD Milliseconds) const {
    const ULONGLONG Deadline = GetTickCount64() + Milliseconds;
    while (GetTickCount64() < Deadline) {
      if (GetAncestor(Main, GA_PARENT) == Desktop->DefView()) return true;
      Sleep(100);
    }
    return false;
  }

  ProgramCopy Copy{{{VORLANE_HELPER_PROGRAM, "Vorlanesrv.exe"}, {VORLANE_HOOK64_LIBRARY, "VorlaneHook64.dll"}}};
  std::unique_ptr<DesktopFiles> Files;
  std::vector<ViewItem> Items;
  std::unique_ptr<CStandInDesktop> Desktop;
};

// A normal run: the helper serves the refresh, both windows are tracked, the
// 64-bit one's minimize is held until its picture is taken, and the tray's
// "Exit" ends the program, then the helper, leaving every stand-in item at
// the cell of its rectangle in "IconPos.ini".
TEST_F(SystemE2E, TheGridFillsThroughTheHelperAndExitEndsBoth) {
  CWindowDriver Driver32(VORLANE_WINDOW_DRIVER, "system32");
  CWindowDriver Driver64(VORLANE_WINDOW_DRIVER64, "system64");
  ASSERT_NE(Driver32.Control, nullptr);
  ASSERT_NE(Driver64.Control, nullptr);
  HWND Window32 = Driver32.Send("open 1 200 150 320 240");
  HWND Window64 = Driver64.Send("open 2 600 250 320 240");
  ASSERT_NE(Window32, nullptr);
  ASSERT_NE(Window64, nullptr);

  Vorlane Run(Copy);
  ASSERT_TRUE(Run.Started());
  const ULONGLONG Started = GetTickCount64();
  ChildProcess Helper(Run.Info.dwProcessId, "Vorlanesrv.exe", 20000);
  ASSERT_TRUE(Helper.Found()) << "the program did not start Vorlanesrv.exe";
  std::printf("helper running %llu ms after the program's start\n", GetTickCount64() - Started);
  HandOverWatch Watch;
  ASSERT_TRUE(Watch.Opened()) << "no shared block: the program reads in its own process";

  HWND Main = Run.FindMainWindow(20000);
  ASSERT_NE(Main, nullptr);
  ASSERT_TRUE(WaitDocked(Main, 30000));
  // The first refresh: the shell's items, the association pause, the view.
  Sleep(4000);

  // The first refresh went through the helper; the tray's "Load Icon
  // Positions From System Desktop" reads the view again, with the helper
  // waiting already.
  std::vector<HandOverWatch::TAnswer> Answers = Watch.WaitAnswers(Desktop->DefView(), 1, 10000);
  ASSERT_FALSE(Answers.empty()) << "no request was answered";
  EXPECT_EQ(Answers.front().Count, Items.size());
  ASSERT_NO_FATAL_FAILURE(ChooseTrayItem(Run, Main, 2));
  Answers = Watch.WaitAnswers(Desktop->DefView(), 2, 15000);
  for (const auto& A : Answers) std::printf("hand-over: %u items in %.1f ms\n", A.Count, A.Milliseconds);
  ASSERT_GE(Answers.size(), 2u) << "the tray's load brought no second read";
  EXPECT_EQ(Answers[1].Count, Items.size());

  for (const auto& [Bits, Window] : {std::pair{32, Window32}, std::pair{64, Window64}}) {
    SCOPED_TRACE(std::to_string(Bits) + "-bit window");
    ASSERT_TRUE(WaitTracked(Window, 10000)) << "its two named events do not exist";
  }
  // The 64-bit window's minimize waits for its picture: only the helper's
  // hook runs in 64-bit processes.
  const THold Hold = MinimizeHeld(Driver64, 2, Window64);
  std::printf("64-bit minimize: %s, held %.1f ms as seen, command %.1f ms\n",
              Hold.Announced ? "announced" : "not announced", Hold.HeldMs, Hold.CommandMs);
  EXPECT_TRUE(Hold.ReleaseSetBefore);
  EXPECT_TRUE(Hold.Announced) << "the hook never announced the minimize";
  EXPECT_FALSE(Hold.IconicWhileHeld) << "minimized before the release event";
  EXPECT_TRUE(Hold.IconicAfter);
  // The hook gives up after 500 ms: a hold that long was not ended by the release.
  EXPECT_LT(Hold.CommandMs, 450);
  // Under Wine a 32-bit window's minimize reaches neither hook once the
  // helper's is installed after the program's (see the next test): Wine
  // keeps one chain of global hooks for both bitnesses and, it seems, ends it
  // at a library that cannot load in the calling process, where Windows runs
  // that hook on its installing thread and goes on. It must not stall.
  const THold Hold32 = MinimizeHeld(Driver32, 1, Window32);
  std::printf("32-bit minimize: %s, command %.1f ms\n", Hold32.Announced ? "announced" : "not announced",
              Hold32.CommandMs);
  EXPECT_FALSE(Hold32.IconicWhileHeld);
  EXPECT_TRUE(Hold32.IconicAfter);
  EXPECT_LT(Hold32.CommandMs, 450);

  ASSERT_NO_FATAL_FAILURE(ChooseTrayItem(Run, Main, 1));
  EXPECT_EQ(Run.ExitCode(20000), 0u);
  ULONGLONG Spent = 0;
  EXPECT_EQ(Helper.ExitCode(HelperExitWaitMs, &Spent), 0u);
  std::printf("helper ended %llu ms after the program\n", Spent);

  const std::vector<PositionEntry> Entries = ReadPositionEntries(ReadWhole(Copy.Folder + "IconPos.ini"));
  ASSERT_FALSE(Entries.empty()) << "no valid IconPos.ini in " << Copy.Folder;
  for (const PositionEntry& E : Entries) {
    std::string Hex;
    for (unsigned char C : E.Display) {
      char Byte[4];
      std::snprintf(Byte, sizeof Byte, "%02X ", C);
      Hex += Byte;
    }
    std::printf("IconPos.ini: \"%s\" (%s) at %d,%d\n", E.Display.c_str(), Hex.c_str(), E.Column, E.Row);
  }
  const std::map<std::string, SavedCell> Saved = ReadIconPositions(ReadWhole(Copy.Folder + "IconPos.ini"));
  for (const auto& [Name, Cell] : CellsOfItems(Items).Cells) {
    const auto Found = Saved.find(Name);
    ASSERT_NE(Found, Saved.end()) << Name << " is not in IconPos.ini";
    EXPECT_EQ(Found->second.Column, Cell.Column) << Name;
    EXPECT_EQ(Found->second.Row, Cell.Row) << Name;
  }
}

// Without VorlaneHook64.dll beside the helper nothing holds a 64-bit window's
// minimize: the hook that does is the helper's. A 32-bit window's is held by
// the program's own hook, with no hook of the other bitness ahead of it.
TEST_F(SystemE2E, TheHookThatHoldsThe64BitWindowIsTheHelpers) {
  ProgramCopy Bare(std::vector<std::pair<std::string, std::string>>{{VORLANE_HELPER_PROGRAM, "Vorlanesrv.exe"}});
  // Wine's own 64-bit processes keep a loaded hook library, so an earlier
  // run's copy in a folder of the same name may have stayed.
  DeleteFileA((Bare.Folder + "VorlaneHook64.dll").c_str());
  ASSERT_FALSE(Exists(Bare.Folder + "VorlaneHook64.dll"));
  CWindowDriver Driver32(VORLANE_WINDOW_DRIVER, "bare32");
  CWindowDriver Driver64(VORLANE_WINDOW_DRIVER64, "bare64");
  HWND Window32 = Driver32.Send("open 1 200 150 320 240");
  HWND Window64 = Driver64.Send("open 2 600 250 320 240");
  ASSERT_NE(Window32, nullptr);
  ASSERT_NE(Window64, nullptr);

  Vorlane Run(Bare);
  ASSERT_TRUE(Run.Started());
  ChildProcess Helper(Run.Info.dwProcessId, "Vorlanesrv.exe", 20000);
  ASSERT_TRUE(Helper.Found());
  HWND Main = Run.FindMainWindow(20000);
  ASSERT_NE(Main, nullptr);
  ASSERT_TRUE(WaitDocked(Main, 30000));
  for (HWND Window : {Window32, Window64}) ASSERT_TRUE(WaitTracked(Window, 10000));

  const THold Hold64 = MinimizeHeld(Driver64, 2, Window64);
  const THold Hold32 = MinimizeHeld(Driver32, 1, Window32);
  std::printf("without the helper's hook: 64-bit minimize %s (%.1f ms), 32-bit %s (%.1f ms)\n",
              Hold64.Announced ? "announced" : "not announced", Hold64.CommandMs,
              Hold32.Announced ? "announced" : "not announced", Hold32.CommandMs);
  EXPECT_FALSE(Hold64.Announced);
  EXPECT_TRUE(Hold64.IconicAfter);
  EXPECT_TRUE(Hold32.Announced);
  EXPECT_FALSE(Hold32.IconicWhileHeld);
  EXPECT_TRUE(Hold32.IconicAfter);
  EXPECT_LT(Hold32.CommandMs, 450);

  PostMessageA(Main, WM_CLOSE, 0, 0);
  EXPECT_EQ(Run.ExitCode(20000), 0u);
  EXPECT_EQ(Helper.ExitCode(HelperExitWaitMs), 0u);
}

// A worker's failure ends the program with 2; the helper ends after it with 0.
TEST_F(SystemE2E, AfterAThreadFailureTheHelperEndsWithZero) {
  Vorlane Run(Copy);
  ASSERT_TRUE(Run.Started());
  ChildProcess Helper(Run.Info.dwProcessId, "Vorlanesrv.exe", 20000);
  ASSERT_TRUE(Helper.Found());
  HWND Main = Run.FindMainWindow(20000);
  ASSERT_NE(Main, nullptr);
  EXPECT_EQ(Run.FailAWorker(Main), 2u);
  ULONGLONG Spent = 0;
  EXPECT_EQ(Helper.ExitCode(HelperExitWaitMs, &Spent), 0u);
  std::printf("helper ended %llu ms after the program's failure exit\n", Spent);
}

// The program ended from outside while it starts: the helper, already
// waiting on the program's objects, ends with 0 when the mutex is abandoned.
TEST_F(SystemE2E, TheProgramEndedDuringStartUpTheHelperEndsWithZero) {
  Vorlane Run(Copy);
  ASSERT_TRUE(Run.Started());
  ChildProcess Helper(Run.Info.dwProcessId, "Vorlanesrv.exe", 20000);
  ASSERT_TRUE(Helper.Found());
  // The helper starts its hook thread only once it has opened the objects.
  const ULONGLONG Deadline = GetTickCount64() + 20000;
  while (Helper.Threads() < 2 && Helper.ExitCode(0) == STILL_ACTIVE && GetTickCount64() < Deadline) Sleep(20);
  ASSERT_GE(Helper.Threads(), 2) << "the helper did not get to serving";
  HWND Main = Run.FindMainWindow(20000);
  ASSERT_NE(Main, nullptr);
  ASSERT_NE(GetAncestor(Main, GA_PARENT), Desktop->DefView()) << "start-up was over already";
  ASSERT_TRUE(TerminateProcess(Run.Info.hProcess, 9));
  EXPECT_EQ(Run.ExitCode(5000), 9u);
  ULONGLONG Spent = 0;
  EXPECT_EQ(Helper.ExitCode(HelperExitWaitMs, &Spent), 0u);
  std::printf("helper ended %llu ms after the program was ended\n", Spent);
}

}  // namespace
