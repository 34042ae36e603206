/*
 * Defines the scene-wide globals and ties RendererFrame to the lifetime of a CFrameState.
 */
#include "render/FrameState.h"

#include "scene/Clock.h"

CFrameState* RendererFrame = nullptr;
CFoldB1* DrawingFold = nullptr;
CFoldB1* ActiveFold = nullptr;
CFoldB1* FoldDesktop = nullptr;
CFoldB1* FoldWindow = nullptr;
CFoldB1* FoldFileOp = nullptr;
std::recursive_mutex SceneLock;

CFrameState::CFrameState() : FrameTime(0) {
  RendererFrame = this;
  FrameTime.store(TimeMicroseconds());
}

CFrameState::~CFrameState() {
  for (TPickProbe& Probe : PickProbes) HandleRelease(Probe.HitLink);
  HandleRelease(HoverLink);
  HandleRelease(PressedLink);
  // A frame state constructed later has already taken this pointer over and must keep it.
  if (RendererFrame == this) RendererFrame = nullptr;
}
