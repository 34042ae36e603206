#include "scene/UStage.h"

#include <gtest/gtest.h>

#include <vector>

#include "scene/DBTiming.h"

namespace {

constexpr int64_t T = 90'000'000;

TEST(Timing, Table) {
  InitTiming();
  const MTiming Expected{
      {{0}},
      {{0, 400000}, {0, 400000}},
      {{0, 200000, 400000}, {0, 200000, 400000}, {0, 800000, 1200000}},
  };
  EXPECT_EQ(Timing, Expected);
  InitTiming();  // building again does not append
  EXPECT_EQ(Timing.size(), 3u);
}

struct TStageStep {
  int Dir;  // -1: UpdateAt; 0 or 1: SetDirectionAt
  int64_t Time;
  int32_t Step;
  int64_t StepLength;
  int64_t Origin = -1;  // -1: not checked
};

struct TStageCase {
  const char* Name;
  CStage Start;
  std::vector<TStageStep> Steps;
};

CStage Stage(int32_t Steps, int32_t Variant, uint8_t Direction, int32_t Step, int64_t Origin) {
  CStage S;
  S.Steps = Steps;
  S.Variant = Variant;
  S.Direction = Direction;
  S.Step = Step;
  S.Origin = Origin;
  return S;
}

class StageTimeline : public testing::TestWithParam<TStageCase> {
 protected:
  void SetUp() override { InitTiming(); }
};

TEST_P(StageTimeline, Steps) {
  CStage S = GetParam().Start;
  const auto& Steps = GetParam().Steps;
  for (std::size_t I = 0; I < Steps.size(); ++I) {
    const TStageStep& E = Steps[I];
    if (E.Dir < 0)
      S.UpdateAt(E.Time);
    else
      S.SetDirectionAt(static_cast<uint8_t>(E.Dir), E.Time);
    EXPECT_EQ(S.Step, E.Step) << "step " << I;
    EXPECT_EQ(S.StepLength, E.StepLength) << "step " << I;
    if (E.Origin >= 0) {
      EXPECT_EQ(S.Origin, E.Origin) << "step " << I;
    }
  }
}

// The long list (0, 800000, 1200000) of row 2 unless named otherwise.
INSTANTIATE_TEST_SUITE_P(
    Stage, StageTimeline,
    testing::Values(
        TStageCase{"ForwardAfterFinishedBackwardThenBack",
                   Stage(2, 2, 1, 0, 0),
                   {{0, T, 1, 800000, T},
                    {-1, T + 799999, 1, 800000},
                    {-1, T + 800000, 2, 400000},
                    {-1, T + 1000000, 2, 400000},
                    // Mirrored: 200000 elapsed of the backward run.
                    {1, T + 1000000, 1, 200000, T + 800000},
                    {-1, T + 1199999, 1, 200000},
                    {-1, T + 1200000, 0, 800000},
                    {-1, T + 9000000, 0, 800000}}},
        TStageCase{"ForwardStaysAtLastStep",
                   Stage(2, 2, 1, 0, 0),
                   {{0, T, 1, 800000}, {-1, T + 5000000, 2, 400000}, {0, T + 6000000, 2, 400000}}},
        // Origin 0: the run is long over, so a forward update reaches the end.
        TStageCase{"NewStageUpdatedForward", Stage(2, 0, 0, 0, 0), {{-1, T, 2, 200000}}},
        TStageCase{"NoSteps", Stage(0, 0, 0, 0, 0), {{1, T, 0, 0}, {-1, T + 1, 0, 0}, {0, T + 2, 0, 0}}},
        TStageCase{"ShortRowForwardAndBack",
                   Stage(2, 0, 1, 0, 0),
                   {{0, T, 1, 200000},
                    {-1, T + 200000, 2, 200000},
                    {1, T + 300000, 1, 100000, T + 200000},
                    {-1, T + 399999, 1, 100000},
                    {-1, T + 400000, 0, 200000}}},
        // Reversed twice at one instant: the forward run resumes at its end,
        // where the step left would be 0 and the first step's length is used.
        TStageCase{"TwiceReversedAtOnce",
                   Stage(1, 0, 0, 1, 0),
                   {{1, T, 0, 400000, T}, {0, T, 1, 400000, T - 400000}}},
        // A clock older than the origin never moves a stage.
        TStageCase{"TimeBeforeOrigin", Stage(2, 2, 0, 0, T), {{-1, T - 1, 0, 0}}}),
    [](const testing::TestParamInfo<TStageCase>& I) { return std::string(I.param.Name); });

TEST(Stage, ListOutsideTheTableStandsStill) {
  InitTiming();
  CStage S = Stage(5, 0, 0, 0, 0);
  S.UpdateAt(T);
  EXPECT_EQ(S.Step, 0);
  S.SetDirectionAt(1, T);
  EXPECT_EQ(S.Direction, 1);
  EXPECT_EQ(S.Step, 0);
}

}  // namespace
