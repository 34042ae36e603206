/*
 * Fills the table of stage milestones, which stays empty until InitTiming runs.
 */
#include "scene/DBTiming.h"

MTiming Timing;

void InitTiming() {
  Timing = {
      {{0}},
      {{0, 400000}, {0, 400000}},
      {{0, 200000, 400000}, {0, 200000, 400000}, {0, 800000, 1200000}},
  };
}
