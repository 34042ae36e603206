// The platform-free decisions of the frame: the power mode by visibility, the
// pacing wait, type-to-search editing and the hover trail.
#pragma once

#include <cstdint>
#include <string>

#include "render/FrameState.h"

// Tray pictures of the power modes, in the order of the tray icon table.
enum TPowerTray : int32_t {
  PowerTrayKeep = -1,
  PowerTraySleep = 0,
  PowerTrayActive = 1,
  PowerTrayLazy = 2,
  PowerTrayBusy = 3,
};

// What one paint does for a visibility (2 inset corners or centre seen,
// 1 only an outer corner seen, 0 fully covered).
struct TPowerStep {
  int32_t Multiplier = 0;  // ticker multiplier to set, 0 = keep
  int32_t Fps = 0;         // target frame rate to set, 0 = keep
  int32_t Tray = PowerTrayKeep;
  bool DrawFrame = false;
  bool RemoveRegion = false;  // after the frame when one is drawn
  bool InstallHook = false;   // the low-level mouse hook, before the frame
  bool UninstallHook = false;
};

// CoveredPaints counts consecutive fully covered paints (it starts at 1000,
// so the first visible paint installs the mouse hook).
TPowerStep ChoosePowerMode(int32_t Visibility, bool Startup, int32_t& CoveredPaints);

// Milliseconds of system timer resolution (given in 100 ns units), at least 1.
int32_t TimerGranularityOf(uint32_t Resolution100ns);
// The pacing sleep: what is left of 1000 / TargetFps ms after ElapsedUs,
// rounded down to whole timer periods; 0 when nothing is left.
int64_t PacingWait(int32_t TargetFps, int64_t ElapsedUs, int32_t Granularity);

// Type-to-search, step 2: edits Text by one character; false when search
// mode ends with it.
bool EditSearchText(std::string& Text, uint8_t Ch);

// Splits the pointer's move since the last frame into the 20 pick probes,
// lights and unlights the blocks the last frame found along it, and leaves
// the block and fold under the pointer in HoverLink and HoverFold. The
// probes' hit links are released, ready for this frame's picking.
void UpdateHoverTrailIn(CFrameState& Frame, int32_t X, int32_t Y);
// Rounds half to even, as the hover trail's samples do.
int32_t RoundHalfEven(double Value);
