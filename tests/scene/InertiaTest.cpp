/*
 * Checks values that move linearly from their current state to a target over a duration. A new
 * target starts a transition at the time of the previous update, or at the given time if there was
 * none. An update then sets Current to From plus the elapsed share of the way, held between From
 * and the target. Most steps pass their time explicitly; the last test sets the frame state
 * instead, and one call falls back to the clock. Numbers, vectors, matrices and joints are all
 * covered.
 */
#include "scene/Inertia.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/FrameState.h"

namespace {

constexpr int64_t T = 50'000'000;

struct TStep {
  enum { Set, Update, JumpNext } Op;
  double Value;  // the new target of Set
  int64_t Time;
  double Expect;  // Current afterwards
};

struct TTimeline {
  const char* Name;
  int32_t Duration;
  std::vector<TStep> Steps;
};

class DoubleTimeline : public testing::TestWithParam<TTimeline> {};

TEST_P(DoubleTimeline, Current) {
  const TTimeline& C = GetParam();
  CIDouble X(C.Duration);
  for (std::size_t I = 0; I < C.Steps.size(); ++I) {
    const TStep& S = C.Steps[I];
    switch (S.Op) {
      case TStep::Set:
        EXPECT_EQ(X.SetTargetAt(S.Value, S.Time), X.Current);
        break;
      case TStep::Update:
        X.UpdateAt(S.Time);
        break;
      case TStep::JumpNext:
        // A StartTime of 0 makes the next new target take effect at once, without a transition;
        // that target uses the setting up.
        X.StartTime = 0;
        break;
    }
    EXPECT_FALSE(std::isnan(X.Current)) << "step " << I;
    EXPECT_EQ(X.Current, S.Expect) << "step " << I;  // exact: targets are reached exactly
  }
}

// In RetargetMidway half of 400000 has passed, so Current is 0.5 when the target changes to -1.5.
// The new path starts from 0.5 at T + 200000, so after another 200000 it is at 0.5 - 2 / 2 = -0.5.
// In the last timeline the new target comes with an older time, T + 100000, but the path still
// starts at the previous update, T + 200000. A quarter of the duration later it is at 0.5 + 2.5 /
// 4 = 1.125.
INSTANTIATE_TEST_SUITE_P(
    Inertia, DoubleTimeline,
    testing::Values(
        TTimeline{"FirstTargetFromZero", 400000,
                  {{TStep::Set, 1.0, T, 0.0},
                   {TStep::Update, 0, T + 200000, 0.5},
                   {TStep::Update, 0, T + 400000, 1.0},
                   {TStep::Update, 0, T + 400001, 1.0},
                   {TStep::Update, 0, T + 9000000, 1.0}}},
        TTimeline{"JumpThenAnimate", 400000,
                  {{TStep::JumpNext, 0, 0, 0.0},
                   {TStep::Set, 2.0, T, 2.0},
                   {TStep::Set, 4.0, T + 100000, 2.5},  // started at the previous update
                   {TStep::Update, 0, T + 300000, 3.5}}},
        TTimeline{"SameTargetEveryFrame", 400000,
                  {{TStep::Set, 8.0, T, 0.0},
                   {TStep::Set, 8.0, T + 100000, 2.0},
                   {TStep::Set, 8.0, T + 300000, 6.0},
                   {TStep::Set, 8.0, T + 500000, 8.0}}},
        TTimeline{"ChangeShowsOneFrameAtOnce", 400000,
                  {{TStep::Update, 0, T, 0.0},
                   {TStep::Set, 4.0, T + 100000, 1.0}}},
        TTimeline{"RetargetMidway", 400000,
                  {{TStep::Set, 1.0, T, 0.0},
                   {TStep::Update, 0, T + 200000, 0.5},
                   {TStep::Set, -1.5, T + 200000, 0.5},
                   {TStep::Update, 0, T + 400000, -0.5},
                   {TStep::Update, 0, T + 600000, -1.5}}},
        TTimeline{"ZeroDuration", 0,
                  {{TStep::Set, 3.0, T, 3.0},
                   {TStep::Update, 0, T, 3.0},
                   {TStep::Set, -7.0, T, -7.0}}},
        TTimeline{"NegativeDuration", -5,
                  {{TStep::Set, 3.0, T, 3.0}}},
        // A clock value older than the start must give From, not a point
        // behind it.
        TTimeline{"BackwardTime", 400000,
                  {{TStep::Set, 1.0, T, 0.0},
                   {TStep::Update, 0, T + 200000, 0.5},
                   {TStep::Update, 0, T - 100000, 0.0},
                   {TStep::Set, 2.0, T - 200000, 0.0}}},
        TTimeline{"RetargetWithTimeBeforeLastUpdate", 400000,
                  {{TStep::Set, 1.0, T, 0.0},
                   {TStep::Update, 0, T + 200000, 0.5},
                   {TStep::Set, 3.0, T + 100000, 0.5},
                   {TStep::Update, 0, T + 300000, 1.125}}}),
    [](const testing::TestParamInfo<TTimeline>& I) { return std::string(I.param.Name); });

TEST(Inertia, ConstructedState) {
  CIDouble D(400000);
  CIJoint J(250);
  // StartTime begins at 1, not 0, so the first target is approached gradually instead of jumped
  // to.
  EXPECT_EQ(D.StartTime, 1);
  EXPECT_EQ(D.LastTime, 0);
  EXPECT_EQ(D.Duration, 400000);
  EXPECT_EQ(J.Duration, 250);
  EXPECT_EQ(std::memcmp(&J.Current, &ZeroJoint, sizeof(TJoint)), 0);

  D.SetTargetAt(1.0, T);
  EXPECT_EQ(D.From, 0.0);
  // LastTime was still 0, so there was no earlier update to start from and the given time is used.
  EXPECT_EQ(D.StartTime, T);
}

TEST(Inertia, VectorsAndMatricesInterpolatePerElement) {
  CI3D V(400000);
  TVec3 Out{};
  V.SetTargetAt({2, -4, 8}, T, Out);
  V.UpdateAt(T + 100000);
  EXPECT_EQ(V.Current, (TVec3{0.5, -1, 2}));
  // Setting the same target again does not restart the path; it works as an update, here at the
  // full duration.
  V.SetTargetAt({2, -4, 8}, T + 400000, Out);
  EXPECT_EQ(Out, (TVec3{2, -4, 8}));

  CIDouble16 M(400000);
  TMatrix MOut{};
  M.SetTargetAt(IdentityMatrix, T, MOut);
  M.UpdateAt(T + 200000);
  EXPECT_EQ(M.Current[0], 0.5);
  EXPECT_EQ(M.Current[1], 0.0);
  M.SetTargetDuration(IdentityMatrix, 100000, MOut);  // frame time absent: clock
  EXPECT_EQ(M.Duration, 100000);
}

TEST(Inertia, ZeroDurationAndBackwardTimeInEveryClass) {
  TJoint J{};
  J.Angle = 90;
  J.Axis = {0, 0, 1};
  TMatrix Scaled = IdentityMatrix;
  Scaled[0] = 3;

  CI3D V(0);
  CIDouble16 M(0);
  CIJoint K(0);
  TVec3 VOut{};
  TMatrix MOut{};
  TJoint KOut{};
  // With no duration there is no share to compute, so the target is reached in the same call.
  V.SetTargetAt({1, 2, 3}, T, VOut);
  M.SetTargetAt(Scaled, T, MOut);
  K.SetTargetAt(J, T, KOut);
  EXPECT_EQ(VOut, (TVec3{1, 2, 3}));
  EXPECT_EQ(MOut, Scaled);
  EXPECT_EQ(std::memcmp(&KOut, &J, sizeof(TJoint)), 0);

  CIJoint Slow(400000);
  Slow.SetTargetAt(J, T, KOut);
  Slow.UpdateAt(T + 100000);
  EXPECT_EQ(Slow.Current.Angle, 22.5);
  Slow.UpdateAt(T - 1);
  EXPECT_EQ(Slow.Current.Angle, 0.0);
  Slow.UpdateAt(T + 400000);
  EXPECT_EQ(std::memcmp(&Slow.Current, &J, sizeof(TJoint)), 0);
}

// 0.0 and -0.0 are equal numbers but different bytes: the joint treats the
// change as a new target, the matrix does not.
TEST(Inertia, JointComparesBytesMatrixComparesNumbers) {
  TJoint NegativeZero{};
  NegativeZero.Angle = -0.0;
  TJoint Out{};
  CIJoint J(400000);
  J.SetTargetAt(ZeroJoint, T, Out);
  EXPECT_EQ(J.StartTime, 1);  // same bytes: no new transition
  J.SetTargetAt(NegativeZero, T + 1000, Out);
  EXPECT_EQ(J.StartTime, T);  // new transition, started at the previous update
  EXPECT_TRUE(std::signbit(J.Target.Angle));

  TMatrix Zero{};
  TMatrix NegZero{};
  NegZero[5] = -0.0;
  TMatrix MOut{};
  CIDouble16 M(400000);
  M.SetTargetAt(Zero, T, MOut);
  M.SetTargetAt(NegZero, T + 1000, MOut);
  EXPECT_EQ(M.StartTime, 1);
  // Target keeps its old +0.0, because an equal matrix is not stored as a new target.
  EXPECT_FALSE(std::signbit(M.Target[5]));
}

TEST(Inertia, FrameTimeVariantsReadTheFrameState) {
  CFrameState Frame;
  Frame.FrameTime = T;
  CIDouble D(400000);
  // Frame is passed to no call, so SetTarget and Update find the frame time on their own. A
  // quarter of the duration later, D is at 4 / 4 = 1.
  D.SetTarget(4.0);
  Frame.FrameTime = T + 100000;
  D.Update();
  EXPECT_EQ(D.Current, 1.0);
  EXPECT_EQ(D.LastTime, T + 100000);

  CI3D V(400000);
  TVec3 Out{};
  V.SetTarget({4, 4, 4}, Out);
  Frame.FrameTime = T + 300000;
  // V started at T + 100000, so half its duration has passed.
  V.Update();
  EXPECT_EQ(V.Current, (TVec3{2, 2, 2}));
}

}  // namespace
