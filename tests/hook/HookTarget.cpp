// A window of another process for the hook tests. It makes one top-level
// window whose title carries the given tag, and changes its show state when
// the test posts WM_APP with the show command in wParam, so that the change
// happens on this process's own thread, where the CBT hook runs.
#include <windows.h>

#include <string>

namespace {

LRESULT CALLBACK TargetProc(HWND Window, UINT Message, WPARAM wParam, LPARAM lParam) {
  if (Message == WM_APP) {
    ShowWindow(Window, static_cast<int>(wParam));
    return 0;
  }
  if (Message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(Window, Message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string Title = std::string("VorlaneHookTarget ") + (argc > 1 ? argv[1] : "");
  WNDCLASSA Class{};
  Class.lpfnWndProc = TargetProc;
  Class.hInstance = GetModuleHandleA(nullptr);
  Class.lpszClassName = "VorlaneHookTarget";
  RegisterClassA(&Class);
  HWND Window = CreateWindowExA(0, Class.lpszClassName, Title.c_str(), WS_OVERLAPPEDWINDOW, 10, 10,
                                200, 120, nullptr, nullptr, Class.hInstance, nullptr);
  ShowWindow(Window, SW_SHOWNORMAL);
  UpdateWindow(Window);
  MSG Message;
  while (GetMessageA(&Message, nullptr, 0, 0) > 0) {
    TranslateMessage(&Message);
    DispatchMessageA(&Message);
  }
  return 0;
}
