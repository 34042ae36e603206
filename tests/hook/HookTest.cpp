// The hook library in real processes: a target process of the test's own
// owns a window, the test tracks it with the two named events the main
// program would make, installs the hook system-wide and has the target change
// the window's show state on its own thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

#if defined(_WIN64)
constexpr char HookLibrary[] = "VorlaneHook64.dll";
constexpr char HookExport[] = "CBTHook";
#else
constexpr char HookLibrary[] = "VorlaneHook32.dll";
// The decorated name of a 32-bit stdcall function: a leading underscore and the bytes of its
// arguments, three of 4 bytes each.
constexpr char HookExport[] = "_CBTHook@12";
#endif

std::string ModuleFolder() {
  char Path[MAX_PATH];
  DWORD Length = GetModuleFileNameA(nullptr, Path, MAX_PATH);
  std::string Folder(Path, Length);
  // Keeps the trailing separator, so a file name can be appended directly. Without any separator
  // find_last_of gives npos, npos + 1 wraps to 0, and the result is empty.
  return Folder.substr(0, Folder.find_last_of("\\/") + 1);
}

// The main program's naming, written out independently of the hook's own.
std::string TrackedEventName(HWND Window, const char* Suffix) {
  const auto Handle = reinterpret_cast<UINT_PTR>(Window);
  char Name[16];
  // The low byte comes first: handle 0x000A01F2 with "release" gives "F2010A00release". Eight
  // digits, a suffix of seven letters and the null fill the 16 bytes exactly; a longer suffix
  // would be cut off.
  std::snprintf(Name, sizeof Name, "%02X%02X%02X%02X%s", unsigned(Handle & 0xFF),
                unsigned((Handle >> 8) & 0xFF), unsigned((Handle >> 16) & 0xFF),
                unsigned((Handle >> 24) & 0xFF), Suffix);
  return Name;
}

bool IsSignalled(HANDLE Event) { return WaitForSingleObject(Event, 0) == WAIT_OBJECT_0; }

template <class Condition>
bool WaitUntil(Condition Done, DWORD Milliseconds) {
  const ULONGLONG Deadline = GetTickCount64() + Milliseconds;
  while (!Done()) {
    if (GetTickCount64() > Deadline) return false;
    Sleep(5);
  }
  return true;
}

class TargetProcess {
 public:
  TargetProcess(const std::string& Program, const std::string& Tag) {
    // The quotes keep a path with spaces in one piece, so that the tag arrives as argv[1].
    std::string CommandLine = "\"" + Program + "\" " + Tag;
    STARTUPINFOA Startup{};
    Startup.cb = sizeof Startup;
    if (!CreateProcessA(Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &Startup, &Info)) {
      return;
    }
    const std::string Title = "VorlaneHookTarget " + Tag;
    // The window appears some time after the process starts, so its title is polled for up to 20
    // seconds. Window stays null if it never shows, which the tests check before they use it.
    WaitUntil([&] { return (Window = FindWindowA("VorlaneHookTarget", Title.c_str())) != nullptr; },
              20000);
  }
  ~TargetProcess() {
    if (Window != nullptr) PostMessageA(Window, WM_CLOSE, 0, 0);
    if (Info.hProcess != nullptr) {
      // The wait matters to the next test: it starts a target with the same tag and would
      // otherwise find this one's window by its title.
      if (WaitForSingleObject(Info.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(Info.hProcess, 3);
      CloseHandle(Info.hProcess);
      CloseHandle(Info.hThread);
    }
  }
  TargetProcess(const TargetProcess&) = delete;
  TargetProcess& operator=(const TargetProcess&) = delete;

  // Posted rather than sent, because the hook can hold the target's thread and a sent message
  // would hold the test along with it.
  void Show(int Command) const { PostMessageA(Window, WM_APP, static_cast<WPARAM>(Command), 0); }

  PROCESS_INFORMATION Info{};
  HWND Window = nullptr;
};

// The two events the main program makes for a window it tracks.
struct TrackedEvents {
  // Manual-reset and unset at first: a wait doesn't consume the signal, so a test can look at the
  // same event again later. Without WithRelease, Release stays null and its name doesn't exist.
  explicit TrackedEvents(HWND Window, bool WithRelease = true)
      : Minimize(CreateEventA(nullptr, TRUE, FALSE, TrackedEventName(Window, "minimiz").c_str())),
        Release(WithRelease
                    ? CreateEventA(nullptr, TRUE, FALSE, TrackedEventName(Window, "release").c_str())
                    : nullptr) {}
  ~TrackedEvents() {
    if (Release != nullptr) CloseHandle(Release);
    CloseHandle(Minimize);
  }
  TrackedEvents(const TrackedEvents&) = delete;
  TrackedEvents& operator=(const TrackedEvents&) = delete;
  HANDLE Minimize;
  HANDLE Release;
};

class HookTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Library = LoadLibraryA((ModuleFolder() + HookLibrary).c_str());
    ASSERT_NE(Library, nullptr);
    Procedure = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(Library, HookExport)));
    ASSERT_NE(Procedure, nullptr);
    // Thread 0 hooks all threads of the desktop. This needs a procedure in a DLL, which the system
    // can load into the other processes.
    Hook = SetWindowsHookExA(WH_CBT, Procedure, Library, 0);
    ASSERT_NE(Hook, nullptr);
  }
  static void TearDownTestSuite() {
    // Unhooked before the library is freed, so that the hook never points at unloaded code.
    if (Hook != nullptr) UnhookWindowsHookEx(Hook);
    if (Library != nullptr) FreeLibrary(Library);
    Hook = nullptr;
    Library = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(Target.Window, nullptr) << "the target process did not show its window";
  }

  // Restores the window without any events in place.
  void Restore() {
    Target.Show(SW_RESTORE);
    ASSERT_TRUE(WaitUntil([&] { return !IsIconic(Target.Window) && IsWindowVisible(Target.Window); },
                          5000));
  }

  static HMODULE Library;
  static HOOKPROC Procedure;
  static HHOOK Hook;
  // A new process for each test, while the hook stays installed for the whole suite.
  TargetProcess Target{ModuleFolder() + "HookTarget.exe", "same"};
};

HMODULE HookTest::Library = nullptr;
HOOKPROC HookTest::Procedure = nullptr;
HHOOK HookTest::Hook = nullptr;

TEST_F(HookTest, MinimizeCommandsAreHeldUntilTheReleaseEvent) {
  for (int Command : {SW_MINIMIZE, SW_SHOWMINIMIZED, SW_FORCEMINIMIZE}) {
    SCOPED_TRACE(Command);
    TrackedEvents Events(Target.Window);
    SetEvent(Events.Release);  // a stale pulse of an earlier pass must not end the hold
    Target.Show(Command);
    ASSERT_EQ(WaitForSingleObject(Events.Minimize, 10000), WAIT_OBJECT_0);
    // Gives a change that wasn't held time to show, yet stays well below the half second after
    // which the hold ends by itself.
    Sleep(100);
    EXPECT_FALSE(IsIconic(Target.Window)) << "the change went on before the release";
    SetEvent(Events.Release);
    EXPECT_TRUE(WaitUntil([&] { return IsIconic(Target.Window) != FALSE; }, 5000));
    Restore();
  }
}

TEST_F(HookTest, HoldEndsWithoutReleaseAfterHalfASecond) {
  TrackedEvents Events(Target.Window);
  Target.Show(SW_MINIMIZE);
  ASSERT_EQ(WaitForSingleObject(Events.Minimize, 10000), WAIT_OBJECT_0);
  const ULONGLONG Held = GetTickCount64();
  ASSERT_TRUE(WaitUntil([&] { return IsIconic(Target.Window) != FALSE; }, 10000));
  // The clock starts only when this thread has seen the event, a little into the hold, and ticks
  // coarsely. The bound is therefore 350 ms and not the full half second.
  EXPECT_GE(GetTickCount64() - Held, 350u);
}

TEST_F(HookTest, OtherShowCommandsLeaveTheEventsAlone) {
  struct Case {
    int Command;
    bool Minimized;
  };
  // SW_SHOWMINNOACTIVE is not among the commands that are held.
  for (Case C : {Case{SW_SHOWMINNOACTIVE, true}, Case{SW_RESTORE, false}, Case{SW_SHOWMAXIMIZED, false},
                 Case{SW_SHOW, false}}) {
    SCOPED_TRACE(C.Command);
    TrackedEvents Events(Target.Window);
    // Set beforehand as a probe: a hold starts by clearing old releases, so an event that is still
    // set shows that none began.
    SetEvent(Events.Release);
    Target.Show(C.Command);
    ASSERT_TRUE(WaitUntil([&] { return (IsIconic(Target.Window) != FALSE) == C.Minimized; }, 5000));
    // Let the target's queue run dry, then look at the events.
    DWORD_PTR Ignored;
    SendMessageTimeoutA(Target.Window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &Ignored);
    EXPECT_FALSE(IsSignalled(Events.Minimize));
    EXPECT_TRUE(IsSignalled(Events.Release)) << "the release event was reset";
    Target.Show(SW_RESTORE);
    // Back to neither minimized nor maximized, so that the next case starts from the normal state.
    ASSERT_TRUE(WaitUntil([&] { return !IsIconic(Target.Window) && !IsZoomed(Target.Window); }, 5000));
  }
}

TEST_F(HookTest, UntrackedWindowsPassAtOnce) {
  {
    // Only the minimize event: the window counts as not tracked.
    TrackedEvents Events(Target.Window, false);
    Target.Show(SW_MINIMIZE);
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(Target.Window) != FALSE; }, 5000));
    EXPECT_FALSE(IsSignalled(Events.Minimize));
  }
  Restore();
  const ULONGLONG Start = GetTickCount64();
  Target.Show(SW_MINIMIZE);
  ASSERT_TRUE(WaitUntil([&] { return IsIconic(Target.Window) != FALSE; }, 5000));
  // Shorter than the half second of a hold that runs out, so a held window can't pass.
  EXPECT_LT(GetTickCount64() - Start, 450u) << "an untracked window was held";
}

// The procedure called directly, as the system calls a global hook on the
// installing thread for windows of other processes.
TEST_F(HookTest, ForeignWindowOfTheSameBitnessIsHeld) {
  TrackedEvents Events(Target.Window);
  // The direct call below blocks this thread during the hold, so a second thread has to answer the
  // minimize event with the release.
  std::thread Capture([&] {
    if (WaitForSingleObject(Events.Minimize, 10000) == WAIT_OBJECT_0) SetEvent(Events.Release);
  });
  Procedure(HCBT_MINMAX, reinterpret_cast<WPARAM>(Target.Window), SW_MINIMIZE);
  Capture.join();
  EXPECT_TRUE(IsSignalled(Events.Minimize));
  EXPECT_FALSE(IsIconic(Target.Window)) << "the hook procedure itself changes nothing";
}

TEST_F(HookTest, WindowOfTheOtherBitnessPassesWithoutTouchingTheEvents) {
  const std::string Other = VORLANE_OTHER_HOOK_TARGET;
  // The other build is optional, so a missing program skips the test instead of failing it.
  if (GetFileAttributesA(Other.c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "the other bitness's tree is not built: " << Other;
  }
  TargetProcess OtherTarget(Other, "other");
  ASSERT_NE(OtherTarget.Window, nullptr);
  TrackedEvents Events(OtherTarget.Window);
  // As above, a hold would clear this event and set the other one; both have to stay as they are.
  SetEvent(Events.Release);
  Procedure(HCBT_MINMAX, reinterpret_cast<WPARAM>(OtherTarget.Window), SW_MINIMIZE);
  EXPECT_FALSE(IsSignalled(Events.Minimize));
  EXPECT_TRUE(IsSignalled(Events.Release));
}

TEST_F(HookTest, OtherHookCodesPassUntouched) {
  TrackedEvents Events(Target.Window);
  for (int Code : {HCBT_ACTIVATE, HCBT_CREATEWND, HCBT_DESTROYWND, HCBT_MOVESIZE, HCBT_SETFOCUS}) {
    // The window and command are those that are held under HCBT_MINMAX, so only the code can make
    // the procedure let them pass.
    Procedure(Code, reinterpret_cast<WPARAM>(Target.Window), SW_MINIMIZE);
  }
  EXPECT_FALSE(IsSignalled(Events.Minimize));
}

}  // namespace
