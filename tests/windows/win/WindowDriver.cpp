// A program with windows of its own for the window box tests. A message-only
// control window (class "VorlaneWindowDriver", title the first argument)
// takes commands as WM_COPYDATA text; each changes the driver's windows on
// this process's thread and raises the matching WinEvents with
// NotifyWinEvent, since Wine raises only EVENT_OBJECT_CREATE itself. The
// reply is the window's handle (0 on failure).
//
//   open ID X Y W H [OWNER-ID]   a visible overlapped window "Driven ID"
//   openhidden ID X Y W H        the same, never shown
//   openclass ID CLASS X Y W H   a visible window of a class of its own
//   openpopup ID X Y W H         a visible titled popup, any size (even 0 x 0)
//   openlayered ID X Y W H ALPHA a visible window layered by its program
//   opentopmost ID X Y W H       a visible topmost popup
//   foreground                   the reply is the foreground window
//   move ID X Y | hide ID | show ID | min ID | restore ID | destroy ID
//   minimize ID                  SW_MINIMIZE (min uses SW_SHOWMINNOACTIVE)
//   destroyall                   every window; the reply is how many
//   quit
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

constexpr char DrivenClass[] = "VorlaneDriven";
std::map<int, HWND> Windows;
std::set<std::string> Classes;

LRESULT CALLBACK DrivenProc(HWND Window, UINT Message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(Window, Message, wParam, lParam);
}

void Notify(DWORD Event, HWND Window) { NotifyWinEvent(Event, Window, OBJID_WINDOW, CHILDID_SELF); }

bool EnsureClass(const std::string& Name) {
  if (Classes.count(Name) != 0) return true;
  WNDCLASSA Class{};
  Class.lpfnWndProc = DrivenProc;
  Class.hInstance = GetModuleHandleA(nullptr);
  Class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  Class.lpszClassName = Name.c_str();
  if (RegisterClassA(&Class) == 0) return false;
  Classes.insert(Name);
  return true;
}

HWND Open(int Id, const std::string& Class, int X, int Y, int W, int H, HWND Owner, bool Visible,
          DWORD Style = WS_OVERLAPPEDWINDOW, DWORD ExStyle = 0) {
  if (!EnsureClass(Class)) return nullptr;
  const std::string Title = "Driven " + std::to_string(Id);
  HWND Window = CreateWindowExA(ExStyle, Class.c_str(), Title.c_str(), Style, X, Y, W, H, Owner, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (Window == nullptr) return nullptr;
  Windows[Id] = Window;
  if (Visible) {
    ShowWindow(Window, SW_SHOWNOACTIVATE);
    Notify(EVENT_OBJECT_SHOW, Window);
  }
  return Window;
}

HWND Find(int Id) {
  const auto It = Windows.find(Id);
  return It == Windows.end() ? nullptr : It->second;
}

LRESULT Run(const std::string& Command) {
  std::istringstream In(Command);
  std::string Verb;
  In >> Verb;
  int Id = 0;
  if (Verb == "open" || Verb == "openhidden") {
    int X = 0, Y = 0, W = 0, H = 0, OwnerId = -1;
    In >> Id >> X >> Y >> W >> H;
    if (!(In >> OwnerId)) OwnerId = -1;
    return reinterpret_cast<LRESULT>(Open(Id, DrivenClass, X, Y, W, H, Find(OwnerId), Verb == "open"));
  }
  if (Verb == "openclass") {
    std::string Class;
    int X = 0, Y = 0, W = 0, H = 0;
    In >> Id >> Class >> X >> Y >> W >> H;
    return reinterpret_cast<LRESULT>(Open(Id, Class, X, Y, W, H, nullptr, true));
  }
  if (Verb == "openpopup") {
    int X = 0, Y = 0, W = 0, H = 0;
    In >> Id >> X >> Y >> W >> H;
    return reinterpret_cast<LRESULT>(Open(Id, DrivenClass, X, Y, W, H, nullptr, true, WS_POPUP));
  }
  if (Verb == "openlayered") {
    int X = 0, Y = 0, W = 0, H = 0, Alpha = 255;
    In >> Id >> X >> Y >> W >> H >> Alpha;
    HWND Window = Open(Id, DrivenClass, X, Y, W, H, nullptr, false, WS_OVERLAPPEDWINDOW, WS_EX_LAYERED);
    if (Window == nullptr) return 0;
    SetLayeredWindowAttributes(Window, 0, static_cast<BYTE>(Alpha), LWA_ALPHA);
    ShowWindow(Window, SW_SHOWNOACTIVATE);
    Notify(EVENT_OBJECT_SHOW, Window);
    return reinterpret_cast<LRESULT>(Window);
  }
  if (Verb == "opentopmost") {
    int X = 0, Y = 0, W = 0, H = 0;
    In >> Id >> X >> Y >> W >> H;
    return reinterpret_cast<LRESULT>(Open(Id, DrivenClass, X, Y, W, H, nullptr, true, WS_POPUP, WS_EX_TOPMOST));
  }
  if (Verb == "foreground") return reinterpret_cast<LRESULT>(GetForegroundWindow());
  if (Verb == "destroyall") {
    const LRESULT N = static_cast<LRESULT>(Windows.size());
    // Owned windows first: destroying an owner takes its owned windows along.
    for (auto It = Windows.rbegin(); It != Windows.rend(); ++It) {
      if (IsWindow(It->second)) DestroyWindow(It->second);
      Notify(EVENT_OBJECT_DESTROY, It->second);
    }
    Windows.clear();
    return N;
  }
  if (Verb == "quit") {
    PostQuitMessage(0);
    return 1;
  }
  In >> Id;
  HWND Window = Find(Id);
  if (Window == nullptr) return 0;
  if (Verb == "move") {
    int X = 0, Y = 0;
    In >> X >> Y;
    Notify(EVENT_SYSTEM_MOVESIZESTART, Window);
    SetWindowPos(Window, nullptr, X, Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Notify(EVENT_OBJECT_LOCATIONCHANGE, Window);
    Notify(EVENT_SYSTEM_MOVESIZEEND, Window);
  } else if (Verb == "hide") {
    ShowWindow(Window, SW_HIDE);
    Notify(EVENT_OBJECT_HIDE, Window);
  } else if (Verb == "show") {
    ShowWindow(Window, SW_SHOWNOACTIVATE);
    Notify(EVENT_OBJECT_SHOW, Window);
  } else if (Verb == "min") {
    Notify(EVENT_SYSTEM_MINIMIZESTART, Window);
    ShowWindow(Window, SW_SHOWMINNOACTIVE);
  } else if (Verb == "minimize") {
    Notify(EVENT_SYSTEM_MINIMIZESTART, Window);
    ShowWindow(Window, SW_MINIMIZE);
  } else if (Verb == "restore") {
    ShowWindow(Window, SW_SHOWNOACTIVATE);
    Notify(EVENT_SYSTEM_MINIMIZEEND, Window);
  } else if (Verb == "destroy") {
    DestroyWindow(Window);
    Windows.erase(Id);
    Notify(EVENT_OBJECT_DESTROY, Window);
  } else {
    return 0;
  }
  return reinterpret_cast<LRESULT>(Window);
}

LRESULT CALLBACK ControlProc(HWND Window, UINT Message, WPARAM wParam, LPARAM lParam) {
  if (Message == WM_COPYDATA) {
    const auto* Data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    return Run(std::string(static_cast<const char*>(Data->lpData), Data->cbData));
  }
  return DefWindowProcA(Window, Message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  const char* Tag = argc > 1 ? argv[1] : "";
  WNDCLASSA Class{};
  Class.lpfnWndProc = ControlProc;
  Class.hInstance = GetModuleHandleA(nullptr);
  Class.lpszClassName = "VorlaneWindowDriver";
  RegisterClassA(&Class);
  // Message-only: the control window is in no window list the box scans.
  if (CreateWindowExA(0, Class.lpszClassName, Tag, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Class.hInstance,
                      nullptr) == nullptr)
    return 2;
  MSG Message;
  while (GetMessageA(&Message, nullptr, 0, 0) > 0) {
    TranslateMessage(&Message);
    DispatchMessageA(&Message);
  }
  for (auto& [Id, Window] : Windows)
    if (IsWindow(Window)) DestroyWindow(Window);
  return 0;
}
