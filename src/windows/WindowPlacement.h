// A window's placement as the system reports it, and what the window box makes
// of it: the rectangle a hidden or minimized window will come back to, and
// the matrix a window ghost flies to.
#pragma once

#include <cstdint>

#include "render/CaptureLeaf.h"
#include "scene/Vectors.h"

struct TScreenPoint {
  int32_t X = 0;
  int32_t Y = 0;
};

// The field order and size of a Win32 WINDOWPLACEMENT, so the Windows side
// reads and writes it in place.
struct TWindowPlacement {
  uint32_t Length = 44;
  uint32_t Flags = 0;
  uint32_t ShowCmd = 0;
  TScreenPoint MinPosition{};
  TScreenPoint MaxPosition{};
  TWindowRect NormalPosition{};
};
static_assert(sizeof(TWindowPlacement) == 44);

// Show commands and flags of a placement.
inline constexpr uint32_t ShowHide = 0;
inline constexpr uint32_t ShowNormal = 1;
inline constexpr uint32_t ShowMinimized = 2;
inline constexpr uint32_t ShowMaximized = 3;
inline constexpr uint32_t ShowNoActivate = 4;
inline constexpr uint32_t ShowShow = 5;
inline constexpr uint32_t ShowMinimize = 6;
inline constexpr uint32_t ShowMinNoActive = 7;
inline constexpr uint32_t ShowNA = 8;
inline constexpr uint32_t ShowRestore = 9;
inline constexpr uint32_t RestoreToMaximizedFlag = 2;

constexpr bool IsMinimizedShowCommand(uint32_t ShowCmd) {
  return ShowCmd == ShowMinimized || ShowCmd == ShowMinimize || ShowCmd == ShowMinNoActive;
}

// What a maximized rectangle is made of: the sizing frame (a maximized window
// at (-1, -1) hangs its frame off the screen) and the work area's size.
struct TScreenMetrics {
  int32_t FrameX = 0;
  int32_t FrameY = 0;
  int32_t WorkWidth = 0;
  int32_t WorkHeight = 0;
};

// The screen rectangle of P; zero for the show commands that carry no
// position (hide, show, show without activation).
TWindowRect WindowPlacementToRect(const TWindowPlacement& P, const TScreenMetrics& Metrics);

// Anchor 11 moved by the window's top-left corner at 128 pixels per scene
// unit: where a ghost ends its flight. Anchor 11 is identity until the
// anchor tables are built.
void PlacementToGhostMatrix(const TWindowPlacement& P, TMatrix& M);
