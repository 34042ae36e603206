// A short sequence of timed steps run forward or backward along one
// milestone list of the stage-time table.
#pragma once

#include <cstdint>

class CStage {
 public:
  uint8_t Direction = 0;  // 0 forward, 1 backward
  int32_t Steps = 0;      // row of Timing
  int32_t Variant = 0;    // milestone list of that row
  int64_t Origin = 0;     // start of the elapsed time of the current run
  int32_t Step = 0;
  int64_t StepLength = 0; // the duration the owner gives the step's transition

  void UpdateAt(int64_t Time);
  void Update();
  void SetDirectionAt(uint8_t Dir, int64_t Time);
  void SetDirection(uint8_t Dir);
};
