// One full frame of a scene of 300 labelled blocks on a real GL window: the
// frame's own steps (frame set-up, the fold under the scene lock, the text
// queues, the icon pass), then SwapBuffers. Google Benchmark is not built for
// the Windows trees, so this is a plain timing loop; it prints the main
// thread's CPU time per frame outside SwapBuffers, the trend figure to watch,
// and the whole frame against the empty frame (clear and swap only) on the
// same window, the floor that GL and the window system set.
//
//   bench_scene_frame [frames]      (default 400, after 40 frames of warm-up)
#include <windows.h>
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "render/FrameState.h"
#include "render/win/GLContext.h"
#include "render/win/GLDrawKit.h"
#include "render/win/GLPopup.h"
#include "render/RAOrderIcon.h"
#include "render/RAText.h"
#include "scene/DBTiming.h"
#include "scene/ESubB.h"
#include "scene/OGLFold.h"
#include "scene/TextMasterB.h"

namespace {

constexpr int WindowW = 1280, WindowH = 1024;  // a whole desktop
constexpr int Rows = 15, PerRow = 20;  // 300 labelled blocks
constexpr int64_t FrameStep = 25000;  // us, the 40 fps the ticker aims at

int64_t ThreadCpu100ns() {
  FILETIME Created, Exited, Kernel, User;
  if (!GetThreadTimes(GetCurrentThread(), &Created, &Exited, &Kernel, &User)) return 0;
  auto Ticks = [](const FILETIME& F) {
    return static_cast<int64_t>((static_cast<uint64_t>(F.dwHighDateTime) << 32) | F.dwLowDateTime);
  };
  return Ticks(Kernel) + Ticks(User);
}

int64_t Counter() {
  LARGE_INTEGER C;
  QueryPerformanceCounter(&C);
  return C.QuadPart;
}

struct TScene {
  TGLSurface Surface;
  CFrameState* Frame = nullptr;
  CFoldB1* Fold = nullptr;
  CBasicB* Content = nullptr;
  std::function<void()> AfterBeginFrame;
};

void BuildScene(TScene& S) {
  CreateTextMaster();
  static CFoldB FoldNode("FoldB");
  CESubB::Create();
  S.Fold = NewFold(&FoldNode, "Desk");
  S.Content = NewESub(ESubClassNode, "Content");
  S.Content->NoLabel = 1;
  CBasicB* First = nullptr;
  // Rows lay their blocks side by side (x packs, y centred); the content
  // stacks the rows. The content hangs right and down from the fold's anchor
  // in the middle of the window: short names keep the whole grid on screen.
  for (int R = Rows - 1; R >= 0; --R) {
    CESubB1* Row = NewESub(ESubClassNode, "Row" + std::to_string(R));
    Row->NoLabel = 1;
    Row->NoBody = 1;
    Row->Align = {0, 2, 1};
    for (int I = PerRow - 1; I >= 0; --I) {
      char Name[8];
      std::snprintf(Name, sizeof Name, "%03d", R * PerRow + I);
      CESubB1* Block = NewESub(ESubClassNode, Name);
      Block->Colour = {0.2f + 0.04f * R, 0.3f, 0.9f - 0.03f * I};
      Row->AddChild(Block);
      First = Block;  // made last: "000", first of the first row
    }
    S.Content->AddChild(Row);
  }
  // The first block is focused: one highlighted body, as on a used desktop.
  AttachFoldContent(S.Fold, S.Content, First, 6);
  InstallFoldAccess();
  FoldDesktop = S.Fold;
  SetActiveFold(S.Fold);
}

// The frame's work up to, not including, SwapBuffers.
void FrameBody(TScene& S) {
  CFrameState& F = *S.Frame;
  F.PrevFrameNumber = F.FrameNumber;
  ++F.FrameNumber;
  F.PrevFrameTime = F.FrameTime.load();
  F.FrameTime = F.FrameTime + FrameStep;
  BeginFrame(S.Surface, F, 0, 0, S.Surface.Width, S.Surface.Height);
  if (S.AfterBeginFrame) S.AfterBeginFrame();
  const std::lock_guard Guard(SceneLock);
  DrawingFold = S.Fold;
  StampFocusChain(S.Fold);
  S.Fold->DrawFold({0, 0, S.Surface.Width, S.Surface.Height}, 0, 0);
  DrawingFold = nullptr;
  FlushLabelQueue();
  FlushEditLabelQueue();
  FlushTextQueue();
  ResetStringPool();
  FlushOrderedIcons();
}

// Forwards to the GL kit and counts one frame's calls by kind, and the state
// calls that set what the kit's last call of that kind already set: what a
// state filter in the kit can save. What BeginFrame sets directly is not seen,
// so each frame starts with nothing known.
class CTallyKit final : public CDrawKit {
 public:
  explicit CTallyKit(CDrawKit& Inner) : In(Inner) {}

  enum EKind { Matrix, Push, Pop, Colour, Restore, Begin_, End_, Vertex, TexCoord, Normal, Enable_, Disable_,
               Blend, Bind, Depth, TexEnv, TexGen, Light, Emission, Ortho, KindCount };
  static constexpr const char* Names[KindCount] = {
      "LoadMatrix", "PushMatrix", "PopMatrix", "Color4f", "RestoreColour", "Begin", "End", "Vertex3d",
      "TexCoord2d", "Normal3d", "Enable", "Disable", "BlendFunc", "BindTexture", "DepthMask", "TexEnvMode",
      "SphereMapTexGen", "LightPosition", "MaterialEmission", "PushOrtho/PopProjection"};
  int Calls[KindCount] = {};
  int Repeats[KindCount] = {};

  void Forget() {
    for (int& C : Caps) C = -1;
    BlendSet = BoundSet = DepthSet = EnvSet = GenSet = EmissionSet = ColourSet = false;
  }

  void LoadMatrix(const TMatrix& M) override { Count(Matrix, false), In.LoadMatrix(M); }
  void PushMatrix() override { Count(Push, false), In.PushMatrix(); }
  void PopMatrix() override { Count(Pop, false), In.PopMatrix(); }
  void Color4f(float R, float G, float B, float A) override {
    const std::array<float, 4> C{R, G, B, A};
    Count(Colour, ColourSet && C == LastColour);
    ColourSet = true, LastColour = C;
    In.Color4f(R, G, B, A);
  }
  void RestoreColour() override {
    const std::array<float, 4> C{Theme.IconTextColour.R, Theme.IconTextColour.G, Theme.IconTextColour.B, 1.0f};
    Count(Restore, ColourSet && C == LastColour);
    ColourSet = true, LastColour = C;
    In.RestoreColour();
  }
  void Begin(EPrimitive Mode) override { Count(Begin_, false), In.Begin(Mode); }
  void End() override { Count(End_, false), In.End(); }
  void Vertex3d(double X, double Y, double Z) override { Count(Vertex, false), In.Vertex3d(X, Y, Z); }
  void TexCoord2d(double S, double T) override { Count(TexCoord, false), In.TexCoord2d(S, T); }
  void Normal3d(double X, double Y, double Z) override { Count(Normal, false), In.Normal3d(X, Y, Z); }
  void Enable(ECapability Cap) override { SetCap(Enable_, Cap, 1), In.Enable(Cap); }
  void Disable(ECapability Cap) override { SetCap(Disable_, Cap, 0), In.Disable(Cap); }
  void BlendFunc(EBlendFactor Src, EBlendFactor Dst) override {
    Count(Blend, BlendSet && Src == LastSrc && Dst == LastDst);
    BlendSet = true, LastSrc = Src, LastDst = Dst;
    In.BlendFunc(Src, Dst);
  }
  void BindTexture(uint32_t Name) override {
    Count(Bind, BoundSet && Name == LastBound);
    BoundSet = true, LastBound = Name;
    In.BindTexture(Name);
  }
  void DepthMask(bool Write) override {
    Count(Depth, DepthSet && Write == LastDepth);
    DepthSet = true, LastDepth = Write;
    In.DepthMask(Write);
  }
  void TexEnvMode(ETexEnv Mode) override {
    Count(TexEnv, EnvSet && Mode == LastEnv);
    EnvSet = true, LastEnv = Mode;
    In.TexEnvMode(Mode);
  }
  void SphereMapTexGen() override { Count(TexGen, GenSet), GenSet = true, In.SphereMapTexGen(); }
  void LightPosition(int L, const float (&Position)[4]) override { Count(Light, false), In.LightPosition(L, Position); }
  void MaterialEmission(const float (&C)[4]) override {
    const std::array<float, 4> E{C[0], C[1], C[2], C[3]};
    Count(Emission, EmissionSet && E == LastEmission);
    EmissionSet = true, LastEmission = E;
    In.MaterialEmission(C);
  }
  void PushOrtho(double L, double R, double B, double T, double N, double F) override {
    Count(Ortho, false), In.PushOrtho(L, R, B, T, N, F);
  }
  void PopProjection() override { Count(Ortho, false), In.PopProjection(); }

 private:
  void Count(EKind K, bool Repeat) {
    ++Calls[K];
    Repeats[K] += Repeat ? 1 : 0;
  }
  void SetCap(EKind K, ECapability Cap, int On) {
    int& C = Caps[static_cast<int>(Cap)];
    Count(K, C == On);
    C = On;
  }

  CDrawKit& In;
  int Caps[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  bool BlendSet = false, BoundSet = false, DepthSet = false, EnvSet = false, GenSet = false, EmissionSet = false,
       ColourSet = false;
  EBlendFactor LastSrc{}, LastDst{};
  uint32_t LastBound = 0;
  bool LastDepth = false;
  ETexEnv LastEnv{};
  std::array<float, 4> LastColour{}, LastEmission{};
};

int CountDrawnBodies(const CBasicB* Block) {
  int N = (Block->OnScreen && !Block->NoBody) ? 1 : 0;
  for (const CLightB* C = Block->ChildHead; C != nullptr; C = C->NextSibling)
    N += CountDrawnBodies(static_cast<const CBasicB*>(C));
  return N;
}

int Run(int Frames) {
  TScene S;
  if (!MakeGLPopup("VorlaneSceneFrameBench", WindowW, WindowH, S.Surface)) {
    std::fprintf(stderr, "bench_scene_frame: no window\n");
    return 1;
  }

  CFrameState Frame;
  S.Frame = &Frame;
  Frame.FrameTime = 1000000;
  Frame.ViewRect = {0, 0, S.Surface.Width, S.Surface.Height};
  InitTiming();
  InitGL(S.Surface, Frame);
  if (S.Surface.GLContext == nullptr) {
    std::fprintf(stderr, "bench_scene_frame: no GL context\n");
    return 1;
  }
  CGLDrawKit Kit;
  DrawKit = &Kit;
  BuildScene(S);

  // Warm-up: the fold's glide, the fades and the label boxes settle, and
  // the queues reach their working size.
  for (int I = 0; I < 40; ++I) {
    FrameBody(S);
    SwapBuffers(S.Surface.DC);
  }
  const int Drawn = CountDrawnBodies(S.Content);

  LARGE_INTEGER Frequency;
  QueryPerformanceFrequency(&Frequency);
  const double UsPerCount = 1e6 / static_cast<double>(Frequency.QuadPart);
  std::vector<double> BodyWall, SwapWall;
  BodyWall.reserve(static_cast<size_t>(Frames));
  SwapWall.reserve(static_cast<size_t>(Frames));
  int64_t BodyCpu = 0;
  const int64_t CpuStart = ThreadCpu100ns();
  for (int I = 0; I < Frames; ++I) {
    const int64_t Cpu0 = ThreadCpu100ns();
    const int64_t T0 = Counter();
    FrameBody(S);
    const int64_t T1 = Counter();
    const int64_t Cpu1 = ThreadCpu100ns();
    SwapBuffers(S.Surface.DC);
    const int64_t T2 = Counter();
    BodyCpu += Cpu1 - Cpu0;
    BodyWall.push_back(static_cast<double>(T1 - T0) * UsPerCount);
    SwapWall.push_back(static_cast<double>(T2 - T1) * UsPerCount);
  }
  const int64_t CpuAll = ThreadCpu100ns() - CpuStart;
  std::vector<double> FrameWall(BodyWall.size());
  for (size_t I = 0; I < FrameWall.size(); ++I) FrameWall[I] = BodyWall[I] + SwapWall[I];

  // The same frames through a kit that forwards every state call, even one
  // that sets what GL already holds: what the kit's filter saves.
  CGLDrawKit Unfiltered(false);
  DrawKit = &Unfiltered;
  std::vector<double> UnfilteredWall;
  UnfilteredWall.reserve(static_cast<size_t>(Frames));
  for (int I = 0; I < Frames; ++I) {
    const int64_t T0 = Counter();
    FrameBody(S);
    SwapBuffers(S.Surface.DC);
    UnfilteredWall.push_back(static_cast<double>(Counter() - T0) * UsPerCount);
  }
  DrawKit = &Kit;

  // The empty frame: what every frame costs before it draws anything.
  std::vector<double> EmptyWall;
  EmptyWall.reserve(static_cast<size_t>(Frames));
  for (int I = 0; I < Frames + 10; ++I) {
    const int64_t T0 = Counter();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SwapBuffers(S.Surface.DC);
    const int64_t T1 = Counter();
    if (I >= 10) EmptyWall.push_back(static_cast<double>(T1 - T0) * UsPerCount);
  }

  // The same frames with no draw kit: the scene's own process (layout,
  // transitions, picking, label boxes) without the GL calls it would make.
  DrawKit = nullptr;
  const int64_t SceneCpuStart = ThreadCpu100ns();
  for (int I = 0; I < Frames; ++I) FrameBody(S);
  const int64_t SceneCpu = ThreadCpu100ns() - SceneCpuStart;

  // One frame counted call by call.
  CTallyKit Tally(Kit);
  DrawKit = &Tally;
  S.AfterBeginFrame = [&Tally] { Tally.Forget(); };
  FrameBody(S);
  SwapBuffers(S.Surface.DC);
  S.AfterBeginFrame = nullptr;
  DrawKit = &Kit;

  auto Median = [](std::vector<double> V) {
    std::sort(V.begin(), V.end());
    return V.empty() ? 0.0 : V[V.size() / 2];
  };
  double WallSum = 0;
  for (double W : BodyWall) WallSum += W;
  std::printf("bench_scene_frame: %d labelled blocks (%d bodies on screen), %d frames, %dx%d\n", Rows * PerRow,
              Drawn, Frames, S.Surface.Width, S.Surface.Height);
  // The thread clock under Wine ticks in whole scheduler ticks: the per-frame
  // sum is a sampled figure, good over a few hundred frames.
  std::printf("cpu_per_frame_outside_swap_us %.0f\n", static_cast<double>(BodyCpu) / 10.0 / Frames);
  std::printf("cpu_per_frame_total_us %.0f\n", static_cast<double>(CpuAll) / 10.0 / Frames);
  std::printf("wall_per_frame_outside_swap_us median %.0f mean %.0f\n", Median(BodyWall), WallSum / Frames);
  std::printf("wall_swap_us median %.0f\n", Median(SwapWall));
  std::printf("cpu_per_frame_without_kit_us %.0f\n", static_cast<double>(SceneCpu) / 10.0 / Frames);
  int AllCalls = 0, StateRepeats = 0;
  std::printf("kit calls in one frame (repeats of the state already set):");
  for (int K = 0; K < CTallyKit::KindCount; ++K) {
    AllCalls += Tally.Calls[K];
    StateRepeats += Tally.Repeats[K];
    if (Tally.Calls[K] > 0) std::printf(" %s %d (%d)", CTallyKit::Names[K], Tally.Calls[K], Tally.Repeats[K]);
  }
  std::printf("\nkit_calls_per_frame %d  state_repeats %d\n", AllCalls, StateRepeats);
  const double Full = Median(FrameWall), Empty = Median(EmptyWall);
  std::printf("wall_frame_us median %.0f  empty_frame_us median %.0f  ratio %.2f\n", Full, Empty,
              Empty > 0 ? Full / Empty : 0.0);
  std::printf("wall_frame_unfiltered_kit_us median %.0f\n", Median(UnfilteredWall));

  {
    const std::lock_guard Guard(SceneLock);
    FoldDesktop = ActiveFold = nullptr;
    Free(S.Fold);
    Free(S.Content);
  }
  DrawKit = nullptr;
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(S.Surface.GLContext);
  ReleaseDC(S.Surface.Window, S.Surface.DC);
  DestroyWindow(S.Surface.Window);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int Frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 400;
  try {
    return Run(Frames);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "bench_scene_frame: %s\n", E.what());
  } catch (...) {
    std::fprintf(stderr, "bench_scene_frame: failed\n");
  }
  return 1;
}
