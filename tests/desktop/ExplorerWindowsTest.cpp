// Finding the desktop's windows, on the stand-in desktop run as a process of
// its own the way Explorer would be.
#include "desktop/ExplorerWindows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class StandIn {
 public:
  explicit StandIn(const std::string& Options = "")
      : Ready(CreateEventA(nullptr, TRUE, FALSE, "VorlaneDesktopReady")),
        Quit(CreateEventA(nullptr, TRUE, FALSE, "VorlaneDesktopQuit")) {
    // CreateEvent opens an event of that name if one still exists, along with its state. A Quit
    // left set would tell the new process to end at once.
    ResetEvent(Quit);
    std::string Program = VORLANE_DESKTOP_PROGRAM;
    std::string CommandLine = "\"" + Program + "\" " + Options;
    STARTUPINFOA Startup{};
    Startup.cb = sizeof Startup;
    CreateProcessA(Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                   &Startup, &Info);
  }
  ~StandIn() {
    if (Info.hProcess != nullptr) {
      SetEvent(Quit);
      // The process gets ten seconds to leave by itself before it is ended by force, so that its
      // windows are not found by the next test.
      if (WaitForSingleObject(Info.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(Info.hProcess, 3);
      CloseHandle(Info.hProcess);
      CloseHandle(Info.hThread);
    }
    CloseHandle(Quit);
    CloseHandle(Ready);
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  bool WaitReady() const {
    if (Info.hProcess == nullptr) return false;
    // Waiting on the process as well ends the wait early if it exits before it is ready. Only
    // index 0, the Ready event, counts as success; an exit or the timeout gives false.
    HANDLE Objects[] = {Ready, Info.hProcess};
    return WaitForMultipleObjects(2, Objects, FALSE, 30000) == WAIT_OBJECT_0;
  }

  HANDLE Ready;
  HANDLE Quit;
  PROCESS_INFORMATION Info{};
};

TEST(ExplorerWindows, NoDesktopViewWithoutADesktop) {
  if (FindWindowA(ProgmanClass, nullptr) != nullptr) GTEST_SKIP() << "a desktop runs already";
  EXPECT_EQ(FindDefView(), nullptr);
  EXPECT_EQ(FindFolderView(nullptr), nullptr);
}

TEST(ExplorerWindows, FindsTheViewUnderProgmanOrWorkerW) {
  for (const char* Options : {"", "--workerw"}) {
    SCOPED_TRACE(Options);
    // Lives for one round of the loop, so the first desktop is gone before the second starts.
    StandIn Desktop(Options);
    ASSERT_TRUE(Desktop.WaitReady());
    HWND View = FindDefView();
    ASSERT_NE(View, nullptr);
    EXPECT_EQ(WindowClassName(View), DefViewClass);
    HWND Host = GetAncestor(View, GA_PARENT);
    EXPECT_EQ(WindowClassName(Host), std::string(*Options ? WorkerWClass : ProgmanClass));
    HWND List = FindFolderView(View);
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(WindowClassName(List), ListViewClass);

    EXPECT_TRUE(IsDesktopBackdrop(GetShellWindow(), GetShellWindow()));
    if (*Options) {
      // No shell window is given to compare with, so the WorkerW host has to be recognised without
      // one.
      EXPECT_TRUE(IsDesktopBackdrop(Host, nullptr));
    }
    EXPECT_FALSE(IsDesktopBackdrop(View, GetShellWindow()));
    EXPECT_FALSE(IsDesktopBackdrop(nullptr, GetShellWindow()));
  }
}

}  // namespace
