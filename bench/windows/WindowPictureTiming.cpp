// One window picture of a whole 1280x1024 desktop, the way a window leaf
// makes it: the capture (screen copy into a DIB section, halving, blackness
// test) as its capture thread runs it, then the upload into a GL texture
// with mip levels as the paint step runs it. Google Benchmark is not built
// for the Windows trees, so this is a plain timing loop run once under Wine;
// it prints the medians per picture, the halving on its own for scale, and
// the memory a picture holds while it waits for its upload and once it is a
// texture: figures to watch for a trend, never a pass mark.
//
//   bench_window_picture_timing [rounds]      (default 40, after 3 of warm-up)
#include <windows.h>
#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "../render/HalvingTiming.h"
#include "QueueDrain.h"
#include "app/UQueueFIFO.h"
#include "render/FakeCaptureLeaf.h"
#include "render/win/GLTestWindow.h"
#include "render/win/Textures.h"

namespace {

constexpr int PictureW = 1280, PictureH = 1024;
// Pictures held at once for the memory figures.
constexpr int Held = 8;

using TClock = std::chrono::steady_clock;

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0.0 : V[V.size() / 2];
}

double Since(TClock::time_point Start) {
  return std::chrono::duration<double, std::micro>(TClock::now() - Start).count();
}

// Committed memory of the whole address space: DIB sections, heaps and the
// GL driver's texture storage alike. (Wine reports no private bytes through
// GetProcessMemoryInfo.)
int64_t CommittedBytes() {
  int64_t Total = 0;
  MEMORY_BASIC_INFORMATION Info{};
  for (const char* At = nullptr; VirtualQuery(At, &Info, sizeof Info) == sizeof Info;
       At = static_cast<const char*>(Info.BaseAddress) + Info.RegionSize) {
    if (Info.State == MEM_COMMIT) Total += static_cast<int64_t>(Info.RegionSize);
    if (Info.RegionSize == 0) break;
  }
  return Total;
}

LRESULT CALLBACK PatternProc(HWND Wnd, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_PAINT) {
    PAINTSTRUCT Paint;
    HDC DC = BeginPaint(Wnd, &Paint);
    // Bands of colour: a picture the blackness test accepts.
    for (int Y = 0; Y < PictureH; Y += 64) {
      HBRUSH Brush = CreateSolidBrush(RGB(Y / 4, 255 - Y / 4, (Y * 7) & 255));
      const RECT Band{0, Y, PictureW, Y + 64};
      FillRect(DC, &Band, Brush);
      DeleteObject(Brush);
    }
    EndPaint(Wnd, &Paint);
    return 0;
  }
  return DefWindowProcA(Wnd, Message, W, L);
}

HWND MakePatternWindow() {
  WNDCLASSA Class{};
  Class.lpfnWndProc = PatternProc;
  Class.hInstance = GetModuleHandleA(nullptr);
  Class.lpszClassName = "VorlanePictureTiming";
  RegisterClassA(&Class);
  HWND Wnd = CreateWindowExA(WS_EX_TOPMOST, Class.lpszClassName, "picture", WS_POPUP | WS_VISIBLE, 0, 0, PictureW,
                             PictureH, nullptr, nullptr, Class.hInstance, nullptr);
  UpdateWindow(Wnd);
  CGLTestWindow::Pump();
  return Wnd;
}

// The capture on a thread of its own, as on a leaf's capture thread.
double TimedCapture(CFakeCaptureLeaf& Leaf, TTexture& T, CQueueFIFO& Queue) {
  std::atomic<double> Micro{0};
  std::thread Capture([&] {
    const TClock::time_point Start = TClock::now();
    CaptureWindow(Leaf, T, Queue);
    Micro = Since(Start);
  });
  Capture.join();
  return Micro;
}

}  // namespace

int main(int argc, char** argv) {
  const int Rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  CGLTestWindow GL(64, 64);
  if (!GL.Ready()) {
    std::printf("bench_window_picture_timing: no GL context\n");
    return 1;
  }
  HWND Wnd = MakePatternWindow();
  if (Wnd == nullptr) {
    std::printf("bench_window_picture_timing: no window\n");
    return 1;
  }
  CFakeCaptureLeaf Leaf(Wnd);
  Leaf.ScreenCopyFlag = true;  // an unobscured window, copied from the screen
  // Large: it lives for the whole run.
  static CQueueFIFO Queue;

  // Capture and upload into one picture, over and over: the steady state of
  // a window that keeps changing.
  TTexture* T = NewWindowTexture();
  InitWindowTexture(Wnd, *T);
  std::vector<double> Capture, Upload;
  int Failed = 0;
  for (int I = -3; I < Rounds; ++I) {
    const double CaptureUs = TimedCapture(Leaf, *T, Queue);
    if (DrainQueue(Queue) != 1 || T->Captured.load() != 1) {
      ++Failed;
      continue;
    }
    const TClock::time_point Start = TClock::now();
    UploadPendingWindow(*T);
    glFinish();
    const double UploadUs = Since(Start);
    if (T->Valid == 0) ++Failed;
    if (I < 0) continue;
    Capture.push_back(CaptureUs);
    Upload.push_back(UploadUs);
  }
  std::printf("bench_window_picture_timing: %dx%d screen copy, %d rounds, %d failed, texture %dx%d\n", PictureW,
              PictureH, Rounds, Failed, T->TexWidth, T->TexHeight);
  std::printf("capture+halve_us %8.0f  upload_us %8.0f  picture_us %8.0f\n", Median(Capture), Median(Upload),
              Median(Capture) + Median(Upload));
  FreeWindowTexture(T);

  // The halving alone, on a 24-bit picture of the same size in the caches,
  // on the fastest path the processor has.
  EHalvingPath Fastest = EHalvingPath::Portable;
  for (EHalvingPath Path : {EHalvingPath::Sse2, EHalvingPath::Ssse3, EHalvingPath::Avx2})
    if (HalvingPathAvailable(Path)) Fastest = Path;
  halving_timing::TCapture Halving(1, PictureW, PictureH);
  volatile uint32_t Sink = 0;
  std::vector<double> Halve;
  for (int I = 0; I < Rounds; ++I)
    Halve.push_back(halving_timing::CopyThenHalve(Halving, Fastest, Sink).Halve * 1e6);
  std::printf("halve_us %8.0f\n", Median(Halve));

  // Memory: Held pictures captured and waiting for their upload (DIB
  // sections), then uploaded (GL textures, storage freed).
  std::vector<TTexture*> Pictures;
  const int64_t Before = CommittedBytes();
  for (int I = 0; I < Held; ++I) {
    Pictures.push_back(NewWindowTexture());
    InitWindowTexture(Wnd, *Pictures.back());
    TimedCapture(Leaf, *Pictures.back(), Queue);
  }
  DrainQueue(Queue);
  const int64_t Waiting = CommittedBytes();
  for (TTexture* P : Pictures) UploadPendingWindow(*P);
  glFinish();
  const int64_t Uploaded = CommittedBytes();
  const TTexture& Last = *Pictures.back();
  const double TextureKib = Last.TexWidth * static_cast<double>(Last.TexHeight) * (Last.TexKind == 2 ? 4 : 3) *
                            4.0 / 3.0 / 1024.0;
  for (TTexture*& P : Pictures) FreeWindowTexture(P);
  const int64_t Freed = CommittedBytes();
  // The GL driver's texture storage lies outside what Wine's address space
  // accounts for: the texture by its size, mip levels included.
  std::printf("kib_per_picture waiting %7.0f  uploaded %7.0f  left_after_free %7.0f  gl_texture %7.0f\n",
              (Waiting - Before) / 1024.0 / Held, (Uploaded - Before) / 1024.0 / Held,
              (Freed - Before) / 1024.0 / Held, TextureKib);
  DestroyWindow(Wnd);
  return Failed == 0 ? 0 : 1;
}
