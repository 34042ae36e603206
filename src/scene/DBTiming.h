// The stage-time table: row n holds n + 1 lists of n + 1 cumulative
// milestones in microseconds, the first always 0.
#pragma once

#include <cstdint>
#include <vector>

using STiming = std::vector<uint32_t>;
using BTiming = std::vector<STiming>;
using MTiming = std::vector<BTiming>;

extern MTiming Timing;

void InitTiming();
