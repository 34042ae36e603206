/*
 * Decides how a frame is paced and how blocks light up under the pointer. ChoosePowerMode turns
 * visibility into a frame rate and hook changes, and PacingWait turns a frame rate into a sleep.
 * UpdateHoverTrailIn must run before the frame's new picking: it replays the hits already in the
 * probes from oldest to newest, passes each change to SetLit, and leaves the probes with new
 * sample points and no hits.
 */
#include "render/FramePacing.h"

#include <cmath>

#include "scene/BasicB.h"
#include "scene/DBJoint.h"

TPowerStep ChoosePowerMode(int32_t Visibility, bool Startup, int32_t& CoveredPaints) {
  TPowerStep Step;
  if (Visibility >= 1) {
    // True after any covered paint, or at the starting value of 1000; later visible paints find 0
    // and ask for nothing.
    Step.InstallHook = CoveredPaints > 0;
    CoveredPaints = 0;
    Step.DrawFrame = true;
    if (Startup) {
      Step.Multiplier = 1;
      Step.Fps = 40;
      Step.Tray = PowerTrayBusy;
    } else if (Visibility >= 2) {
      Step.Multiplier = 1;
      Step.Fps = 40;
      Step.Tray = PowerTrayActive;
    } else {
      Step.Multiplier = 2;
      Step.Fps = 10;
      Step.Tray = PowerTrayLazy;
    }
    return Step;
  }
  // Saturates instead of wrapping after years of covered paints.
  if (CoveredPaints < INT32_MAX) ++CoveredPaints;
  // The first covered paint still draws and keeps the old rate; the hook goes on the second, and
  // the equality test asks for that once per covered spell.
  if (CoveredPaints == 1) {
    Step.DrawFrame = true;
    Step.RemoveRegion = true;
    return Step;
  }
  Step.UninstallHook = CoveredPaints == 2;
  if (Startup) {
    Step.Multiplier = 1;
    Step.Fps = 40;
    Step.Tray = PowerTrayBusy;
    Step.RemoveRegion = true;
  } else {
    Step.Multiplier = 20;
    Step.Tray = PowerTraySleep;
  }
  return Step;
}

int32_t TimerGranularityOf(uint32_t Resolution100ns) {
  const int32_t G = static_cast<int32_t>(Resolution100ns / 9766);
  return G < 1 ? 1 : G;
}

int64_t PacingWait(int32_t TargetFps, int64_t ElapsedUs, int32_t Granularity) {
  // At 40 fps, 7300 us elapsed and a 5 ms timer: 25 - 7 = 18, rounded down to 15.
  const int64_t Budget = TargetFps > 0 ? 1000 / TargetFps : 0;
  int64_t Wait = Budget - ElapsedUs / 1000;
  if (Wait < 0) Wait = 0;
  if (Granularity < 1) Granularity = 1;
  return (Wait / Granularity) * Granularity;
}

bool EditSearchText(std::string& Text, uint8_t Ch) {
  switch (Ch) {
    // Backspace that leaves Text empty, or finds it so, ends the search; Enter and Escape end it
    // with Text unchanged.
    case 8:
      if (!Text.empty()) Text.pop_back();
      return !Text.empty();
    case 13:
    case 27:
      return false;
    default:
      Text.push_back(static_cast<char>(Ch));
      return true;
  }
}

int32_t RoundHalfEven(double Value) { return static_cast<int32_t>(std::nearbyint(Value)); }

namespace {

CBasicB* BlockOf(COuterLink* Link) {
  CLightB* Target = Link->Target.load(std::memory_order_acquire);
  return static_cast<CBasicB*>(Target);
}

void SetLit(CBasicB& Block, uint8_t Lit, int64_t Time) {
  // The stage turns first, since the target preset is looked up by its current step.
  Block.StateStage.SetDirectionAt(Lit ? 0 : 1, Time);
  Block.StateJoint.Duration = Block.StateStage.StepLength;
  TJoint Out;
  Block.StateJoint.SetTargetAt(
      JointPresetAt(Block.StateStage.Steps, Block.StateSet, Block.StateStage.Step), Time, Out);
  Block.TrailMark = Lit;
}

}  // namespace

void UpdateHoverTrailIn(CFrameState& Frame, int32_t X, int32_t Y) {
  auto& Probes = Frame.PickProbes;
  // Probe 19 still holds last frame's pointer, so it is read before being overwritten. From 100 to
  // 140 the step is 2: probe 0 gets 102, probe 18 gets 138, probe 19 gets 140.
  const double Px = Probes[19].PointX, Py = Probes[19].PointY;
  const double Dx = (X - Px) / 20, Dy = (Y - Py) / 20;
  const int64_t Dt = (Frame.FrameTime.load() - Frame.PrevFrameTime) / 20;
  Probes[0].PointX = RoundHalfEven(Px + Dx);
  Probes[0].PointY = RoundHalfEven(Py + Dy);
  Probes[0].Time = Frame.PrevFrameTime + Dt;
  for (int i = 1; i <= 18; ++i) {
    Probes[i].PointX = RoundHalfEven(i * Dx + Probes[0].PointX);
    Probes[i].PointY = RoundHalfEven(i * Dy + Probes[0].PointY);
    Probes[i].Time = Probes[i - 1].Time + Dt;
  }
  Probes[19].PointX = X;
  Probes[19].PointY = Y;
  Probes[19].Time = Frame.FrameTime.load();

  for (TPickProbe& Probe : Probes) {
    CBasicB* const Hit = BlockOf(Probe.HitLink);
    // Read again for each probe, because the previous pass may have moved HoverLink.
    CBasicB* const Hovered = BlockOf(Frame.HoverLink);
    // A fold that died with its block is never read: the focus is asked only
    // while the hit block itself is alive.
    const bool HitIsFocus = Hit != nullptr && Probe.Fold != nullptr && FoldFocus(Probe.Fold) == Hit;
    if (Hit != Hovered) {
      if (Hovered != nullptr) SetLit(*Hovered, 0, Probe.Time);
      // A focused block is lit only if its StateFromTrail is set.
      if (Hit != nullptr) SetLit(*Hit, !HitIsFocus || Hit->StateFromTrail ? 1 : 0, Probe.Time);
    } else if (Hit != nullptr && HitIsFocus && Hit->StateFromTrail == 0) {
      SetLit(*Hit, 0, Probe.Time);
    }
    // Copying onto the handle that already holds the link would only count
    // it up and down; skipping keeps the steady frame free of link traffic.
    if (Frame.HoverLink != Probe.HitLink) HandleCopy(Frame.HoverLink, Probe.HitLink);
    Frame.HoverFold = Probe.Fold;
    HandleRelease(Probe.HitLink);
    Probe.Fold = nullptr;
  }
}
