// One run of the stand-in Explorer desktop (tools/desktop) as a process of its
// own, the way Explorer would be; the destructor ends it through its quit
// event if the test has not. VORLANE_DESKTOP_PROGRAM names the program unless
// the test gives another (the stand-in of the other bitness).
#pragma once

#include <windows.h>

#include <string>

class CStandInDesktop {
 public:
  explicit CStandInDesktop(const std::string& Options = "",
                           const std::string& Program = VORLANE_DESKTOP_PROGRAM)
      : Ready(CreateEventA(nullptr, TRUE, FALSE, "VorlaneDesktopReady")),
        Quit(CreateEventA(nullptr, TRUE, FALSE, "VorlaneDesktopQuit")) {
    // A quit event left set by an earlier run would end this one at once.
    ResetEvent(Quit);
    std::string CommandLine = "\"" + Program + "\" " + Options;
    STARTUPINFOA Startup{};
    Startup.cb = sizeof Startup;
    CreateProcessA(Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                   &Startup, &Info);
  }
  ~CStandInDesktop() {
    if (Info.hProcess != nullptr) {
      SetEvent(Quit);
      if (WaitForSingleObject(Info.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(Info.hProcess, 3);
      CloseHandle(Info.hProcess);
      CloseHandle(Info.hThread);
    }
    CloseHandle(Quit);
    CloseHandle(Ready);
  }
  CStandInDesktop(const CStandInDesktop&) = delete;
  CStandInDesktop& operator=(const CStandInDesktop&) = delete;

  // True once the stand-in has said it is ready; false if it ended or timed out first.
  bool WaitReady() const {
    if (Info.hProcess == nullptr) return false;
    HANDLE Objects[] = {Ready, Info.hProcess};
    return WaitForMultipleObjects(2, Objects, FALSE, 30000) == WAIT_OBJECT_0;
  }

  // The exit code once the process ended within the time, else STILL_ACTIVE.
  DWORD ExitCode(DWORD Milliseconds) const {
    DWORD Code = STILL_ACTIVE;
    if (WaitForSingleObject(Info.hProcess, Milliseconds) == WAIT_OBJECT_0) GetExitCodeProcess(Info.hProcess, &Code);
    return Code;
  }

  // The view window of the default layout (under "Progman").
  static HWND DefView() {
    HWND Progman = FindWindowA("Progman", nullptr);
    return Progman ? FindWindowExA(Progman, nullptr, "SHELLDLL_DefView", nullptr) : nullptr;
  }

  HANDLE Ready;
  HANDLE Quit;
  PROCESS_INFORMATION Info{};
};
