// VorlaneSend: the run command's hands. Two verbs:
//
//   VorlaneSend driver TAG COMMAND...   hands COMMAND to the window driver
//                                       whose control window has the title
//                                       TAG (waiting up to 10 s for it to
//                                       appear); exit code 0 when the driver
//                                       answered with a window (non-zero)
//   VorlaneSend click X Y               moves the pointer to (X, Y) in
//                                       screen coordinates, lets the scene
//                                       pick under it, and clicks the left
//                                       button there, as a user would
//   VorlaneSend move X Y                only moves the pointer there
//   VorlaneSend desktop                 waits up to 30 s for the stand-in
//                                       desktop's "VorlaneDesktopReady";
//                                       exit code 0 once it is set
//
// Exit code 2 on a malformed command line.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HWND FindDriver(const char* Tag, DWORD Milliseconds) {
  const DWORD Start = GetTickCount();
  for (;;) {
    // The driver's control window is message-only: EnumWindows does not list it.
    if (HWND Found = FindWindowExA(HWND_MESSAGE, nullptr, "VorlaneWindowDriver", Tag)) return Found;
    if (GetTickCount() - Start >= Milliseconds) return nullptr;
    Sleep(50);
  }
}

int SendToDriver(const char* Tag, const std::string& Command) {
  HWND Driver = FindDriver(Tag, 10000);
  if (Driver == nullptr) return 1;
  COPYDATASTRUCT Data{};
  Data.cbData = static_cast<DWORD>(Command.size());
  Data.lpData = const_cast<char*>(Command.data());
  DWORD_PTR Reply = 0;
  // The driver answers at once; a hung one must not hang the run.
  if (SendMessageTimeoutA(Driver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&Data), SMTO_ABORTIFHUNG, 5000,
                          &Reply) == 0)
    return 1;
  return Reply != 0 ? 0 : 1;
}

int Click(int X, int Y) {
  if (!SetCursorPos(X, Y)) return 1;
  // The renderer picks the block under the pointer once per frame: the press
  // must come after a frame has seen the new position.
  Sleep(500);
  INPUT Press[2] = {};
  Press[0].type = Press[1].type = INPUT_MOUSE;
  Press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  Press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  return SendInput(2, Press, sizeof(INPUT)) == 2 ? 0 : 1;
}

// Vorlane reads the shell window once at start-up: started before the
// stand-in has registered its "Progman", it would take that for an ordinary
// window and show it in the window box.
int WaitForDesktop() {
  const DWORD Start = GetTickCount();
  for (;;) {
    if (HANDLE Ready = OpenEventA(SYNCHRONIZE, FALSE, "VorlaneDesktopReady")) {
      const DWORD Spent = GetTickCount() - Start;
      const DWORD Result = WaitForSingleObject(Ready, Spent < 30000 ? 30000 - Spent : 0);
      CloseHandle(Ready);
      return Result == WAIT_OBJECT_0 ? 0 : 1;
    }
    if (GetTickCount() - Start >= 30000) return 1;
    Sleep(50);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (__argc >= 4 && std::strcmp(__argv[1], "driver") == 0) {
    std::string Command = __argv[3];
    for (int I = 4; I < __argc; ++I) Command += std::string(" ") + __argv[I];
    return SendToDriver(__argv[2], Command);
  }
  if (__argc == 4 && std::strcmp(__argv[1], "click") == 0) {
    return Click(std::atoi(__argv[2]), std::atoi(__argv[3]));
  }
  if (__argc == 2 && std::strcmp(__argv[1], "desktop") == 0) return WaitForDesktop();
  if (__argc == 4 && std::strcmp(__argv[1], "move") == 0) {
    return SetCursorPos(std::atoi(__argv[2]), std::atoi(__argv[3])) ? 0 : 1;
  }
  return 2;
}
