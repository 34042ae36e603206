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
