// A visible top-level popup with a GL context made current on the calling
// thread: double-buffered RGBA with 24 colour and 16 depth bits. Tests that
// need real GL make one (in SetUpTestSuite, say) and keep it while they run.
#pragma once

#include <windows.h>
#include <GL/gl.h>

#include "render/win/GLPopup.h"

class CGLTestWindow {
 public:
  explicit CGLTestWindow(int Width = 64, int Height = 64) {
    TGLSurface Surface;
    if (!MakeGLPopup("VorlaneGLTestWindow", Width, Height, Surface)) return;
    Window = Surface.Window;
    DC = GetDC(Window);
    PIXELFORMATDESCRIPTOR Format{};
    Format.nSize = sizeof Format;
    Format.nVersion = 1;
    Format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    Format.iPixelType = PFD_TYPE_RGBA;
    Format.cColorBits = 24;
    Format.cDepthBits = 16;
    Format.iLayerType = PFD_MAIN_PLANE;
    const int Index = ChoosePixelFormat(DC, &Format);
    if (Index == 0 || !SetPixelFormat(DC, Index, &Format)) return;
    Context = wglCreateContext(DC);
    if (Context != nullptr && !wglMakeCurrent(DC, Context)) {
      wglDeleteContext(Context);
      Context = nullptr;
    }
    Pump();
  }

  ~CGLTestWindow() {
    if (Context != nullptr) {
      wglMakeCurrent(nullptr, nullptr);
      wglDeleteContext(Context);
    }
    if (DC != nullptr) ReleaseDC(Window, DC);
    if (Window != nullptr) DestroyWindow(Window);
  }

  CGLTestWindow(const CGLTestWindow&) = delete;
  CGLTestWindow& operator=(const CGLTestWindow&) = delete;

  bool Ready() const { return Context != nullptr; }

  static void Pump() { PumpMessages(); }

  HWND Window = nullptr;
  HDC DC = nullptr;
  HGLRC Context = nullptr;
};
