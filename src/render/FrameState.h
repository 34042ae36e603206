// The values every block reads while a frame runs, and the scene-wide
// globals. The renderer derives from CFrameState.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "scene/LightB.h"
#include "scene/Vectors.h"

class CFoldB1;

struct TPickProbe {
  COuterLink* HitLink = NullLink;
  double Depth = 0;
  CFoldB1* Fold = nullptr;  // not counted
  int32_t PointX = 0, PointY = 0;  // window pixels, y from the bottom
  int64_t Time = 0;
};

class CFrameState {
 public:
  // Sets the initial values and becomes the current frame state.
  CFrameState();
  // Releases the handles it holds and stops being the current frame state.
  virtual ~CFrameState();
  CFrameState(const CFrameState&) = delete;
  CFrameState& operator=(const CFrameState&) = delete;

  int64_t PrevFrameTime = 0;
  // Written by the GUI thread, read by workers under SceneLock: atomic so a
  // 32-bit build never reads half of a new value.
  std::atomic<int64_t> FrameTime;
  std::array<int32_t, 4> Viewport{};
  TMatrix Projection{};
  int32_t PointerX = 0, PointerY = 0;  // client area, y from the bottom
  COuterLink* PressedLink = NullLink;
  std::array<int32_t, 4> ViewRect{};  // x, y, w, h
  int32_t FrameNumber = 2;
  int32_t PrevFrameNumber = 1;
  std::array<TPickProbe, 20> PickProbes{};  // 19 is the pointer's position
  COuterLink* HoverLink = NullLink;
  CFoldB1* HoverFold = nullptr;
};

extern CFrameState* RendererFrame;
extern CFoldB1* DrawingFold;
extern CFoldB1* ActiveFold;
// The three folds the start-up routine makes; nullptr until then.
extern CFoldB1* FoldDesktop;
extern CFoldB1* FoldWindow;
extern CFoldB1* FoldFileOp;
extern std::recursive_mutex SceneLock;
