// A visible top-level popup of the test's own, ready for InitGL: under Wine a
// GL child window never reaches the screen, a top-level popup does.
#pragma once

#include <windows.h>

#include "render/win/GLContext.h"

inline void PumpMessages() {
  MSG Msg;
  while (PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&Msg);
}

// Registers ClassName (CS_OWNDC, as GL wants), makes a Width x Height popup at
// (0, 0) into Surface.Window and fills Surface's size from its client area,
// with a desktop and work area of that size. False when there is no window.
inline bool MakeGLPopup(const char* ClassName, int Width, int Height, TGLSurface& Surface) {
  WNDCLASSA Class{};
  Class.style = CS_OWNDC;
  Class.lpfnWndProc = DefWindowProcA;
  Class.hInstance = GetModuleHandleA(nullptr);
  Class.lpszClassName = ClassName;
  RegisterClassA(&Class);
  Surface.Window = CreateWindowExA(0, ClassName, ClassName, WS_POPUP | WS_VISIBLE, 0, 0, Width, Height, nullptr,
                                   nullptr, Class.hInstance, nullptr);
  if (Surface.Window == nullptr) return false;
  PumpMessages();
  RECT Client{};
  GetClientRect(Surface.Window, &Client);
  Surface.Width = Client.right;
  Surface.Height = Client.bottom;
  Surface.DesktopArea = {0, 0, Surface.Width, Surface.Height};
  Surface.WorkArea = Surface.DesktopArea;
  return true;
}
