// The test's side of the window driver (tests/windows/win/WindowDriver.cpp):
// starts it with a tag, finds its control window and sends it commands.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// A window driver (tests/windows/win/WindowDriver.cpp) of either bitness:
// windows of a process of its own, changed by text commands.
class CWindowDriver {
 public:
  CWindowDriver(const std::string& Program, const std::string& Tag) {
    std::string CommandLine = "\"" + Program + "\" " + Tag;
    STARTUPINFOA Startup{};
    Startup.cb = sizeof Startup;
    if (!CreateProcessA(Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &Startup, &Info)) {
      return;
    }
    const ULONGLONG Deadline = GetTickCount64() + 20000;
    while ((Control = FindWindowExA(HWND_MESSAGE, nullptr, "VorlaneWindowDriver", Tag.c_str())) == nullptr &&
           GetTickCount64() < Deadline) {
      Sleep(10);
    }
  }
  ~CWindowDriver() {
    if (Control != nullptr) Send("quit");
    if (Info.hProcess != nullptr) {
      if (WaitForSingleObject(Info.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(Info.hProcess, 3);
      CloseHandle(Info.hProcess);
      CloseHandle(Info.hThread);
    }
  }
  CWindowDriver(const CWindowDriver&) = delete;
  CWindowDriver& operator=(const CWindowDriver&) = delete;

  // The driver's reply: the window's handle, whose low 32 bits name it in
  // either bitness (0 on failure).
  HWND Send(const std::string& Command) const {
    COPYDATASTRUCT Data{};
    Data.cbData = static_cast<DWORD>(Command.size());
    Data.lpData = const_cast<char*>(Command.data());
    DWORD_PTR Result = 0;
    if (Control != nullptr) {
      SendMessageTimeoutA(Control, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&Data), SMTO_ABORTIFHUNG, 10000,
                          &Result);
    }
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(Result)));
  }

  PROCESS_INFORMATION Info{};
  HWND Control = nullptr;
};
