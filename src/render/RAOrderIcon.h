// Desktop icons are queued during the scene walk and drawn in one pass after
// the folds and the texts, with their own blend and texture-generation states.
#pragma once

#include <cstdint>
#include <memory>

#include "scene/Vectors.h"

class CBasicB;

struct TOrderedIcon {
  TMatrix Matrix;  // the icon's matrix when it was queued
  CBasicB* Block;  // queued and drawn within one frame under the scene lock
  double Glow;
};

inline constexpr int32_t OrderedIconStep = 1000;

// Grows by OrderedIconStep entries and is never shrunk, so a frame allocates
// nothing once the desktop has been drawn; released at program end.
struct TOrderedIconList {
  std::unique_ptr<TOrderedIcon[]> Entries;
  int32_t Count = 0;
  int32_t Capacity = 0;
};

extern TOrderedIconList OrderedIcons;

// A null block is not queued.
void AddOrderedIcon(CBasicB* Block, const TMatrix& M, double Glow);

// Draws every queued icon in queue order (the base only while the desktop
// fold is the active fold, then the picture quad) and empties the queue.
void FlushOrderedIcons();
