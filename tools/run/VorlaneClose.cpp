// VorlaneClose: ends a running Vorlane and the stand-in desktop cleanly, for
// the run command, and tells how Vorlane and its helper ended.
//
//   VorlaneClose          closes Vorlane's main window (the normal shut-down,
//                         as the tray menu's "Exit" takes it)
//   VorlaneClose --wait   waits up to 60 s for Vorlane's main window, then
//                         until the program ends by itself
//
// Either way it then waits for Vorlane and for the helper Vorlanesrv.exe it
// started, prints both exit codes on standard output and sets the stand-in's
// quit event. Exit code 0 when every program that ran has ended (or none
// ran), 1 when one was still running after 20 s or never showed its window.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct TSearch {
  HWND Found = nullptr;
};

// By class: the program's other windows ("Vorlane Tray", "Vorlane MouseLL")
// carry titles that start like the main window's.
BOOL CALLBACK FindMain(HWND Window, LPARAM Param) {
  char Class[256] = {};
  GetClassNameA(Window, Class, sizeof Class);
  if (std::strcmp(Class, "VorlaneRendererWindow") == 0) {
    reinterpret_cast<TSearch*>(Param)->Found = Window;
    return FALSE;
  }
  return TRUE;
}

// Once docked the main window is a child of the desktop view, so the search
// goes one level below the top-level windows as well.
BOOL CALLBACK FindMainBelow(HWND Window, LPARAM Param) {
  EnumChildWindows(Window, FindMain, Param);
  return reinterpret_cast<TSearch*>(Param)->Found == nullptr;
}

HWND FindMainWindow() {
  TSearch Search;
  EnumWindows(FindMain, reinterpret_cast<LPARAM>(&Search));
  if (Search.Found == nullptr) EnumWindows(FindMainBelow, reinterpret_cast<LPARAM>(&Search));
  return Search.Found;
}

// The helper Vorlane started: a "Vorlanesrv.exe" whose parent is Vorlane,
// else any, since the shell may start it through a process of its own.
HANDLE OpenHelper(DWORD VorlaneId) {
  HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (Snapshot == INVALID_HANDLE_VALUE) return nullptr;
  DWORD Child = 0, Any = 0;
  PROCESSENTRY32 Entry{};
  Entry.dwSize = sizeof Entry;
  for (BOOL More = Process32First(Snapshot, &Entry); More; More = Process32Next(Snapshot, &Entry)) {
    if (_stricmp(Entry.szExeFile, "Vorlanesrv.exe") != 0) continue;
    if (Entry.th32ParentProcessID == VorlaneId) Child = Entry.th32ProcessID;
    Any = Entry.th32ProcessID;
  }
  CloseHandle(Snapshot);
  const DWORD Id = Child != 0 ? Child : Any;
  return Id != 0 ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, Id) : nullptr;
}

void Say(const std::string& Line) {
  const std::string Text = Line + "\n";
  DWORD Written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), Text.data(), static_cast<DWORD>(Text.size()), &Written, nullptr);
}

// Waits for the process and reports its exit code; false when it still ran.
bool Report(const char* Name, HANDLE Process, DWORD Milliseconds) {
  if (Process == nullptr) {
    Say(std::string(Name) + " was not running.");
    return true;
  }
  DWORD Code = STILL_ACTIVE;
  const bool Ended = WaitForSingleObject(Process, Milliseconds) == WAIT_OBJECT_0;
  if (Ended) GetExitCodeProcess(Process, &Code);
  CloseHandle(Process);
  if (!Ended) {
    Say(std::string(Name) + " was still running after " + std::to_string(Milliseconds / 1000) + " s.");
    return false;
  }
  Say(std::string(Name) + " ended with exit code " + std::to_string(Code) + ".");
  return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const bool WaitForUser = __argc > 1 && std::strcmp(__argv[1], "--wait") == 0;
  HWND Main = FindMainWindow();
  for (int Tries = 0; WaitForUser && Main == nullptr && Tries < 600; ++Tries) {
    Sleep(100);
    Main = FindMainWindow();
  }
  bool Clean = !(WaitForUser && Main == nullptr);
  if (Main != nullptr) {
    DWORD VorlaneId = 0;
    GetWindowThreadProcessId(Main, &VorlaneId);
    // Both handles are taken before the close, while both processes still run.
    HANDLE Vorlane = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, VorlaneId);
    HANDLE Helper = OpenHelper(VorlaneId);
    if (!WaitForUser) PostMessageA(Main, WM_CLOSE, 0, 0);
    Clean = Report("Vorlane", Vorlane, WaitForUser ? INFINITE : 20000) && Clean;
    Clean = Report("Vorlanesrv", Helper, 20000) && Clean;
  } else {
    Say(WaitForUser ? "Vorlane showed no main window within 60 s." : "Vorlane was not running.");
  }
  if (HANDLE Quit = OpenEventA(EVENT_MODIFY_STATE, FALSE, "VorlaneDesktopQuit")) {
    SetEvent(Quit);
    CloseHandle(Quit);
  }
  return Clean ? 0 : 1;
}
