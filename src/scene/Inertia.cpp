/*
 * Moves a number, vector, matrix or joint linearly from its present value to a target over a set
 * duration. SetTarget restarts the move only when the target differs, then advances it to the
 * current frame time; Update just advances it. The four classes share the same bookkeeping: From
 * and StartTime fix the move's beginning, and LastTime is the time of the latest update.
 */
#include "scene/Inertia.h"

#include <bit>
#include <cstring>

#include "render/FrameState.h"
#include "scene/Clock.h"

namespace {

int64_t FrameClock() {
  // Before the renderer exists there is no frame time; the clock stands in.
  return RendererFrame != nullptr ? RendererFrame->FrameTime.load(std::memory_order_relaxed)
                                  : TimeMicroseconds();
}

// A time earlier than the start gives the start value, never a point behind it.
int64_t ElapsedSince(int64_t Start, int64_t Now) {
  if (Now <= Start) return 0;
  // The unsigned difference cannot overflow, even for a negative Start and a large Now; the result
  // is then capped to the signed range.
  const uint64_t D = static_cast<uint64_t>(Now) - static_cast<uint64_t>(Start);
  return D > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(D);
}

// Steps 1a to 1d of a change of target, shared by the four classes.
template <class V>
void Retarget(const V& New, int64_t Time, int64_t& StartTime, int64_t LastTime, V& From,
              V& Current, V& Target) {
  Target = New;
  // A StartTime of 0 means no move has begun, so the first target is taken at once instead of
  // being approached.
  if (StartTime == 0) Current = Target;
  From = Current;
  // Current was computed at LastTime, so the new move starts there and the time since then already
  // counts. With LastTime 1000, Time 1100, Duration 400 and a move from 0 to 10, the update that
  // follows gives 2.5.
  StartTime = LastTime != 0 ? LastTime : Time;
}

// Elapsed >= Duration (any Duration <= 0 included) gives the target exactly,
// so a zero Duration never divides by zero.
template <std::size_t N>
void Interpolate(const std::array<double, N>& From, const std::array<double, N>& Target,
                 int64_t Elapsed, int64_t Duration, std::array<double, N>& Current) {
  if (Elapsed >= Duration) {
    Current = Target;
    return;
  }
  const double E = static_cast<double>(Elapsed), D = static_cast<double>(Duration);
  for (std::size_t I = 0; I < N; ++I) Current[I] = From[I] + (Target[I] - From[I]) * E / D;
}

}  // namespace

// CIDouble

CIDouble::CIDouble(int32_t Duration) : Duration(Duration) {}

double CIDouble::SetTargetAt(double New, int64_t Time) {
  // An unchanged target leaves StartTime alone, so calling this every frame does not hold the move
  // back.
  if (New != Target) Retarget(New, Time, StartTime, LastTime, From, Current, Target);
  UpdateAt(Time);
  return Current;
}

double CIDouble::SetTarget(double New) { return SetTargetAt(New, FrameClock()); }

void CIDouble::UpdateAt(int64_t Time) {
  LastTime = Time;
  const int64_t Elapsed = ElapsedSince(StartTime, LastTime);
  if (Elapsed >= Duration)
    Current = Target;
  else
    Current = From + (Target - From) * static_cast<double>(Elapsed) / static_cast<double>(Duration);
}

void CIDouble::Update() { UpdateAt(FrameClock()); }

// CI3D

CI3D::CI3D(int32_t Duration) : Duration(Duration) {}

void CI3D::SetTargetAt(const TVec3& New, int64_t Time, TVec3& Out) {
  if (New != Target) Retarget(New, Time, StartTime, LastTime, From, Current, Target);
  UpdateAt(Time);
  Out = Current;
}

void CI3D::SetTarget(const TVec3& New, TVec3& Out) { SetTargetAt(New, FrameClock(), Out); }

void CI3D::UpdateAt(int64_t Time) {
  LastTime = Time;
  Interpolate(From, Target, ElapsedSince(StartTime, LastTime), Duration, Current);
}

void CI3D::Update() { UpdateAt(FrameClock()); }

// CIDouble16

CIDouble16::CIDouble16(int32_t Duration) : Duration(Duration) {}

void CIDouble16::SetTargetAt(const TMatrix& New, int64_t Time, TMatrix& Out) {
  if (New != Target) Retarget(New, Time, StartTime, LastTime, From, Current, Target);
  UpdateAt(Time);
  Out = Current;
}

void CIDouble16::SetTarget(const TMatrix& New, TMatrix& Out) { SetTargetAt(New, FrameClock(), Out); }

void CIDouble16::SetTargetDuration(const TMatrix& New, int64_t NewDuration, TMatrix& Out) {
  // Applies even when the target stays the same: a move 100 into a duration of 400 goes from a
  // quarter to half of its way if the duration becomes 200.
  Duration = NewDuration;
  SetTarget(New, Out);
}

void CIDouble16::UpdateAt(int64_t Time) {
  LastTime = Time;
  Interpolate(From, Target, ElapsedSince(StartTime, LastTime), Duration, Current);
}

void CIDouble16::Update() { UpdateAt(FrameClock()); }

// CIJoint

namespace {

// The joint animates as sixteen doubles in field order.
using TJointElements = std::array<double, 16>;
// std::bit_cast in UpdateAt requires equal sizes.
static_assert(sizeof(TJointElements) == sizeof(TJoint));

}  // namespace

CIJoint::CIJoint(int32_t Duration) : Duration(Duration) {}

void CIJoint::SetTargetAt(const TJoint& New, int64_t Time, TJoint& Out) {
  // Compares bytes, not values: 0.0 and -0.0 count as different targets, while identical NaN bits
  // count as equal.
  if (std::memcmp(&New, &Target, sizeof(TJoint)) != 0)
    Retarget(New, Time, StartTime, LastTime, From, Current, Target);
  UpdateAt(Time);
  Out = Current;
}

void CIJoint::SetTarget(const TJoint& New, TJoint& Out) { SetTargetAt(New, FrameClock(), Out); }

void CIJoint::SetTargetDuration(const TJoint& New, int64_t NewDuration, TJoint& Out) {
  Duration = NewDuration;
  SetTarget(New, Out);
}

void CIJoint::UpdateAt(int64_t Time) {
  LastTime = Time;
  const int64_t Elapsed = ElapsedSince(StartTime, LastTime);
  if (Elapsed >= Duration) {
    Current = Target;
    return;
  }
  const double T = static_cast<double>(Elapsed) / static_cast<double>(Duration);
  // The joint is viewed as a flat array so that one loop covers pivots, axis, angle and
  // translations. The axis is interpolated like the rest and is not normalised here.
  const auto F = std::bit_cast<TJointElements>(From);
  const auto G = std::bit_cast<TJointElements>(Target);
  TJointElements C;
  for (std::size_t I = 0; I < C.size(); ++I) C[I] = F[I] + (G[I] - F[I]) * T;
  Current = std::bit_cast<TJoint>(C);
}

void CIJoint::Update() { UpdateAt(FrameClock()); }
