// Emptying an upload queue in tests that play its consumer.
#pragma once

#include "app/UQueueFIFO.h"
#include "scene/LightB.h"

// Pops and releases the pending links up to the first empty one; returns how
// many were popped.
inline int DrainQueue(CQueueFIFO& Queue) {
  int N = 0;
  for (COuterLink* Link = QueuePop(Queue); Link != NullLink; Link = QueuePop(Queue)) {
    ++N;
    HandleRelease(Link);
  }
  return N;
}
