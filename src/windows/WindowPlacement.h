// Where a window ghost ends its flight: the window's top-left corner by its
// placement, in scene units on the screen's anchor.
#pragma once

#include <cstdint>

#include "scene/Vectors.h"
#include "windows/WindowQuery.h"

struct TScreenPoint {
  int32_t X = 0;
  int32_t Y = 0;
};

// Anchor 11 moved by the window's top-left corner at 128 pixels per scene
// unit: where a ghost ends its flight. Anchor 11 is identity until the
// anchor tables are built.
void PlacementToGhostMatrix(const TWindowPlacement& P, TMatrix& M);

// A placement's normal rectangle in screen coordinates. Placements count from
// the corner of the monitor's work area, tool windows' from the monitor's
// own; WorkOffset is the work area's corner less the monitor's (non-zero
// with the taskbar on the top or the left).
TWindowRect NormalRectOnScreen(const TWindowRect& Normal, uint32_t ExStyle, TScreenPoint WorkOffset);
