// The hook the 64-bit helper installs: this 64-bit test makes the program's
// objects so that the helper stays, tracks a window of its own with the two
// per-window events, and minimizes it: the helper's hook, loaded into this
// process, sets the minimize event. Once the helper has ended it no longer does.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "shared/HelperProtocol.h"

namespace {

std::wstring Widen(const std::string& Text) {
  const int Length = MultiByteToWideChar(CP_ACP, 0, Text.c_str(), -1, nullptr, 0);
  std::wstring Wide(Length > 0 ? Length - 1 : 0, L'\0');
  MultiByteToWideChar(CP_ACP, 0, Text.c_str(), -1, Wide.data(), Length);
  return Wide;
}

// The helper's folder, with the hook library beside it.
std::wstring HelperFolder() {
  wchar_t Path[MAX_PATH];
  const DWORD Length = GetModuleFileNameW(nullptr, Path, MAX_PATH);
  std::wstring Folder(Path, Length);
  Folder = Folder.substr(0, Folder.find_last_of(L'\\')) + L"\\helper-hooked64";
  CreateDirectoryW(Folder.c_str(), nullptr);
  CopyFileW(Widen(VORLANE_HELPER_PROGRAM).c_str(), (Folder + L"\\Vorlanesrv.exe").c_str(), FALSE);
  CopyFileW(Widen(VORLANE_HOOK64_LIBRARY).c_str(), (Folder + L"\\VorlaneHook64.dll").c_str(), FALSE);
  return Folder;
}

// The program's objects, the mutex owned by a thread that ends on request.
class CProgramObjects {
 public:
  CProgramObjects() {
    HANDLE Made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Owner = std::thread([this, Made] {
      Mutex = CreateMutexA(nullptr, TRUE, HookReleaseMutexName);
      SetEvent(Made);
      WaitForSingleObject(EndOwner, INFINITE);
    });
    WaitForSingleObject(Made, 10000);
    CloseHandle(Made);
  }
  ~CProgramObjects() {
    End();
    for (HANDLE Handle : {Mapping, CatchEvent, Mutex, EndOwner}) CloseHandle(Handle);
  }
  CProgramObjects(const CProgramObjects&) = delete;
  CProgramObjects& operator=(const CProgramObjects&) = delete;

  // The owner's end abandons the mutex, which ends the helper.
  void End() {
    SetEvent(EndOwner);
    if (Owner.joinable()) Owner.join();
  }

  HANDLE EndOwner = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE Mutex = nullptr;
  HANDLE CatchEvent = CreateEventA(nullptr, TRUE, FALSE, CatchEventName);
  HANDLE Mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      SharedViewSize, SharedViewName);
  std::thread Owner;
};

// A window of the test tracked as the program tracks one.
class CTrackedWindow {
 public:
  CTrackedWindow() {
    Window = CreateWindowExW(0, L"STATIC", L"VorlaneHelperHookTest", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                             10, 10, 200, 100, nullptr, nullptr, nullptr, nullptr);
    char Name[EventNameLength + 1];
    BuildWindowEventName(Name, reinterpret_cast<uintptr_t>(Window), MinimizeEventSuffix);
    Minimize = CreateEventA(nullptr, TRUE, FALSE, Name);
    BuildWindowEventName(Name, reinterpret_cast<uintptr_t>(Window), ReleaseEventSuffix);
    Release = CreateEventA(nullptr, TRUE, FALSE, Name);
  }
  ~CTrackedWindow() {
    DestroyWindow(Window);
    CloseHandle(Minimize);
    CloseHandle(Release);
  }
  CTrackedWindow(const CTrackedWindow&) = delete;
  CTrackedWindow& operator=(const CTrackedWindow&) = delete;

  // Minimizes and restores the window once; true when the hook saw the minimize.
  bool MinimizeSeen() {
    // Wine tells a thread of new hooks in its answers to message calls.
    MSG Message;
    while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&Message);
    ResetEvent(Minimize);
    // Releases the hook's wait as the capture thread would.
    std::thread Releaser([this] {
      if (WaitForSingleObject(Minimize, 2000) == WAIT_OBJECT_0) SetEvent(Release);
    });
    ShowWindow(Window, SW_MINIMIZE);
    Releaser.join();
    const bool Seen = WaitForSingleObject(Minimize, 0) == WAIT_OBJECT_0;
    ShowWindow(Window, SW_RESTORE);
    return Seen;
  }

  HWND Window = nullptr;
  HANDLE Minimize = nullptr;
  HANDLE Release = nullptr;
};

TEST(HelperHook, InstalledFromItsOwnFolderWhileTheHelperRuns) {
  CProgramObjects Program;
  ASSERT_NE(Program.Mutex, nullptr);
  CTrackedWindow Tracked;
  ASSERT_NE(Tracked.Window, nullptr);
  ASSERT_FALSE(Tracked.MinimizeSeen()) << "a hook of someone else's is installed";

  const std::wstring Folder = HelperFolder();
  std::wstring Program64 = Folder + L"\\Vorlanesrv.exe";
  std::wstring CommandLine = L"\"" + Program64 + L"\"";
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Helper{};
  ASSERT_TRUE(CreateProcessW(Program64.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0,
                             nullptr, Folder.c_str(), &Startup, &Helper));

  bool Seen = false;
  const ULONGLONG Start = GetTickCount64();
  while (!Seen && GetTickCount64() - Start < 15000) {
    Seen = Tracked.MinimizeSeen();
    if (!Seen) Sleep(100);
  }
  EXPECT_TRUE(Seen) << "the helper's hook never saw the minimize";
  std::printf("the helper's hook saw a minimize %llu ms after the helper started\n",
              GetTickCount64() - Start);

  Program.End();
  DWORD Code = STILL_ACTIVE;
  if (WaitForSingleObject(Helper.hProcess, 20000) == WAIT_OBJECT_0) GetExitCodeProcess(Helper.hProcess, &Code);
  EXPECT_EQ(Code, 0u);
  if (Code == STILL_ACTIVE) TerminateProcess(Helper.hProcess, 3);
  CloseHandle(Helper.hProcess);
  CloseHandle(Helper.hThread);
  // The hook ends with the helper.
  EXPECT_FALSE(Tracked.MinimizeSeen());
}

}  // namespace
