// The hook library holds another process's minimize until a capture thread
// has taken the window's last picture and released it.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>

#include "windows/win/WindowCaptureThread.h"
#include "windows/win/WindowQueries.h"

namespace {

#if defined(_WIN64)
// 64-bit Windows has a single calling convention, so the export carries its plain name.
constexpr char HookExport[] = "CBTHook";
#else
// 32-bit stdcall decoration: a leading underscore, then the size of the arguments, three of 4
// bytes each making 12.
constexpr char HookExport[] = "_CBTHook@12";
#endif

// The watched window lives in another process, so nothing is dispatched here. The short 2 ms step
// keeps the measured hold time close to the real one.
template <class F>
bool WaitFor(F&& Done, DWORD Milliseconds) {
  const DWORD Start = GetTickCount();
  while (!Done() && GetTickCount() - Start < Milliseconds) Sleep(2);
  return Done();
}

// The hook tests' window program: WM_APP changes its show state on its own thread.
class CTargetProcess {
 public:
  // If the program does not start or shows up too late, Window stays null, which the test checks
  // first.
  CTargetProcess() {
    std::string Program = VORLANE_HOOK_TARGET;
    std::string CommandLine = "\"" + Program + "\" capture";
    STARTUPINFOA Startup{};
    Startup.cb = sizeof Startup;
    if (!CreateProcessA(Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                        &Info)) {
      return;
    }
    WaitFor([&] { return (Window = FindWindowA("VorlaneHookTarget", "VorlaneHookTarget capture")) != nullptr; },
            20000);
  }
  ~CTargetProcess() {
    if (Window != nullptr) PostMessageA(Window, WM_CLOSE, 0, 0);
    if (Info.hProcess != nullptr) {
      WaitForSingleObject(Info.hProcess, 5000);
      CloseHandle(Info.hProcess);
      CloseHandle(Info.hThread);
    }
  }
  // Posted, not sent: the call returns at once, so the test can time the minimize while the hook
  // holds it.
  void Show(int Command) const { PostMessageA(Window, WM_APP, static_cast<WPARAM>(Command), 0); }

  PROCESS_INFORMATION Info{};
  HWND Window = nullptr;
};

class CScreenWork final : public CCaptureWork {
 public:
  explicit CScreenWork(HWND Window) : Window(Window) {}
  // Atomic, since the test thread reads the counters while the captures run.
  std::atomic<int> Captures{0};
  std::atomic<int> MinimizedCaptures{0};
  bool InitialCapturePhase() override { return false; }
  bool TestUnobscured() override { return TestWindowUnobscured(Window); }
  void RefreshWindowPicture() override {}
  void CaptureNow() override {
    // Counted before Captures, so whoever sees the new capture also sees whether it was of a
    // minimized window.
    if (IsIconic(Window)) ++MinimizedCaptures;
    ++Captures;
  }

 private:
  HWND Window;
};

TEST(WindowHookHold, TheMinimizeWaitsForTheLastPicture) {
  CTargetProcess Target;
  ASSERT_NE(Target.Window, nullptr);
  // The window is found as soon as it exists; its program shows it just after.
  ASSERT_TRUE(WaitFor([&] { return TestWindowUnobscured(Target.Window); }, 5000));
  HMODULE Library = LoadLibraryA(VORLANE_HOOK_LIBRARY);
  ASSERT_NE(Library, nullptr);
  auto Procedure = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(Library, HookExport)));
  ASSERT_NE(Procedure, nullptr);
  // Thread id 0 hooks every thread of the desktop, which brings the library into the target's
  // process too.
  HHOOK Hook = SetWindowsHookExA(WH_CBT, Procedure, Library, 0);
  ASSERT_NE(Hook, nullptr);
  {
    // Declared before Capture and so destroyed after it, because the capture thread calls into it.
    CScreenWork Work(Target.Window);
    TCaptureFlags Flags;
    CWindowCaptureThread Capture(Target.Window, Flags);
    ASSERT_TRUE(Capture.Start(Work));
    Capture.Flags.VisibleSince = 1;
    Capture.Wake();  // a first pass: the window is on screen and on top
    ASSERT_TRUE(WaitFor([&] { return Work.Captures == 1; }, 3000));
    // The first pass has to be over, its release included, so that the next capture can only come
    // from the minimize.
    ASSERT_EQ(WaitForSingleObject(Capture.Events().Release, 2000), WAIT_OBJECT_0);

    const DWORD Start = GetTickCount();
    Target.Show(SW_MINIMIZE);
    ASSERT_TRUE(WaitFor([&] { return IsIconic(Target.Window) != FALSE; }, 5000));
    const DWORD Held = GetTickCount() - Start;
    // One picture from the first pass and exactly one more from the held minimize.
    EXPECT_EQ(Work.Captures, 2);
    EXPECT_EQ(Work.MinimizedCaptures, 0) << "the picture is the one from before the minimize";
    EXPECT_EQ(Capture.Flags.MinimizeCount, 1);
    EXPECT_LT(Held, 400u) << "released by the pass, not by the hook's time-out";
    EXPECT_TRUE(Capture.Stop(1000));
  }
  // The hook goes before the library, whose code it calls, and after the block above has ended the
  // capture thread.
  UnhookWindowsHookEx(Hook);
  FreeLibrary(Library);
}

}  // namespace
