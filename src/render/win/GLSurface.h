// The renderer's window-side record of its GL surface, without the GL
// headers: what the renderer window and the frame pacing need to hold.
#pragma once

#include <windows.h>

#include <cstdint>

#include "render/WallpaperQuad.h"

// The renderer's GL-side fields; the renderer holds one.
struct TGLSurface {
  HWND Window = nullptr;  // the main window
  HDC DC = nullptr;
  HGLRC GLContext = nullptr;  // non-null once GL is ready
  int32_t Width = 0, Height = 0;  // window size
  RECT DesktopRect{};  // client rectangle of the desktop window
  TArea DesktopArea{};
  TArea WorkArea{};
};
