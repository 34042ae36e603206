#include "scene/UStage.h"

#include <algorithm>

#include "render/FrameState.h"
#include "scene/Clock.h"
#include "scene/DBTiming.h"

namespace {

int64_t FrameClock() {
  return RendererFrame != nullptr ? RendererFrame->FrameTime.load(std::memory_order_relaxed)
                                  : TimeMicroseconds();
}

// The stage's milestone list, or nullptr when Steps and Variant name none (or
// the table is not built yet): such a stage stands still.
const STiming* Milestones(const CStage& S) {
  if (S.Steps < 0 || static_cast<std::size_t>(S.Steps) >= Timing.size()) return nullptr;
  const BTiming& Row = Timing[static_cast<std::size_t>(S.Steps)];
  if (S.Variant < 0 || static_cast<std::size_t>(S.Variant) >= Row.size()) return nullptr;
  const STiming& M = Row[static_cast<std::size_t>(S.Variant)];
  return M.size() > static_cast<std::size_t>(S.Steps) ? &M : nullptr;
}

int64_t At(const STiming& M, int32_t I) { return M[static_cast<std::size_t>(I)]; }

// A zero-length step would give its transition nothing to run over; it takes
// the first step's length instead. Below zero only a clock running backward
// gets, and it is treated the same.
void MendStepLength(CStage& S, const STiming& M) {
  if (S.StepLength <= 0 && S.Steps > 0) S.StepLength = At(M, 1);
}

}  // namespace

void CStage::UpdateAt(int64_t Time) {
  const STiming* P = Milestones(*this);
  if (P == nullptr) return;
  const STiming& M = *P;
  // An owner that lowered Steps must not send the walk past the list.
  Step = std::clamp(Step, 0, Steps);
  const int64_t Elapsed = Time - Origin;
  if (Direction == 0) {
    while (Step < Steps && At(M, Step) <= Elapsed) {
      ++Step;
      StepLength = At(M, Step) - At(M, Step - 1);
      MendStepLength(*this, M);
    }
  } else {
    const int64_t Total = At(M, Steps);
    while (Step > 0 && Total - At(M, Step) <= Elapsed) {
      --Step;
      StepLength = At(M, std::min(Step + 1, Steps)) - At(M, Step);
      MendStepLength(*this, M);
    }
  }
}

void CStage::Update() { UpdateAt(FrameClock()); }

void CStage::SetDirectionAt(uint8_t Dir, int64_t Time) {
  const STiming* P = Milestones(*this);
  if (P == nullptr) {
    Direction = Dir;
    return;
  }
  const STiming& M = *P;
  if (Dir == Direction) {
    UpdateAt(Time);
    return;
  }
  const int64_t Total = At(M, Steps);
  // Resume at the mirror image of the point reached; a finished run starts
  // the new one from its beginning.
  const int64_t Remaining = Total - (Time - Origin);
  Origin = Time - std::max<int64_t>(Remaining, 0);
  Direction = Dir;
  UpdateAt(Time);
  const int64_t Elapsed = Time - Origin;
  StepLength = Direction != 0 ? Total - At(M, Step) - Elapsed : At(M, Step) - Elapsed;
  MendStepLength(*this, M);
}

void CStage::SetDirection(uint8_t Dir) { SetDirectionAt(Dir, FrameClock()); }
