// The frame's platform-free decisions: power mode, pacing, type-to-search
// editing and the hover trail.
#include "render/FramePacing.h"

#include <gtest/gtest.h>

#include "scene/BlockTestKit.h"

namespace {

// Startup overrides partial visibility: visibility 1 normally drops to 10 frames with multiplier
// 2, but during startup it keeps 40 and 1 and shows the busy tray state.
TEST(PowerMode, VisibilityPicksTheRow) {
  struct TCase {
    int32_t Visibility;
    bool Startup;
    int32_t Multiplier, Fps, Tray;
  } Cases[] = {
      {2, false, 1, 40, PowerTrayActive},
      {1, false, 2, 10, PowerTrayLazy},
      {2, true, 1, 40, PowerTrayBusy},
      {1, true, 1, 40, PowerTrayBusy},
  };
  for (const TCase& C : Cases) {
    // A non-zero count stands for a window that was covered until now, so each case must both ask
    // for the hook and reset the count to 0.
    int32_t Covered = 5;
    const TPowerStep S = ChoosePowerMode(C.Visibility, C.Startup, Covered);
    EXPECT_EQ(S.Multiplier, C.Multiplier) << C.Visibility << C.Startup;
    EXPECT_EQ(S.Fps, C.Fps);
    EXPECT_EQ(S.Tray, C.Tray);
    EXPECT_TRUE(S.DrawFrame);
    EXPECT_TRUE(S.InstallHook);  // leaving the covered state puts the hook back
    EXPECT_EQ(Covered, 0);
  }
}

TEST(PowerMode, FirstVisiblePaintInstallsTheHookOnce) {
  // The large starting count makes the first visible call look like an uncovering. That call
  // zeroes it, so the second one sees 0 and must not ask for the hook again.
  int32_t Covered = 1000;
  EXPECT_TRUE(ChoosePowerMode(2, false, Covered).InstallHook);
  EXPECT_FALSE(ChoosePowerMode(2, false, Covered).InstallHook);
}

TEST(PowerMode, CoveredDrawsOnceThenSleeps) {
  // The count is the only state carried between the calls. It goes 0, 1, 2, 3: the first covered
  // call still draws, the second removes the hook and sleeps, and later ones only stay asleep.
  int32_t Covered = 0;
  const TPowerStep First = ChoosePowerMode(0, false, Covered);
  EXPECT_TRUE(First.DrawFrame);
  EXPECT_TRUE(First.RemoveRegion);
  EXPECT_EQ(First.Multiplier, 0);  // kept
  EXPECT_EQ(First.Tray, PowerTrayKeep);
  EXPECT_FALSE(First.UninstallHook);

  const TPowerStep Second = ChoosePowerMode(0, false, Covered);
  EXPECT_FALSE(Second.DrawFrame);
  EXPECT_TRUE(Second.UninstallHook);
  EXPECT_EQ(Second.Multiplier, 20);
  EXPECT_EQ(Second.Fps, 0);  // kept
  EXPECT_EQ(Second.Tray, PowerTraySleep);

  const TPowerStep Third = ChoosePowerMode(0, false, Covered);
  EXPECT_FALSE(Third.UninstallHook);
  EXPECT_EQ(Third.Tray, PowerTraySleep);
  EXPECT_EQ(Covered, 3);
}

TEST(PowerMode, StartupNeverSleeps) {
  int32_t Covered = 0;
  // This raises the count to 1, where a call outside startup would go to sleep. The next call
  // therefore shows that startup skips only the drawing and keeps the full rate.
  ChoosePowerMode(0, true, Covered);
  const TPowerStep Later = ChoosePowerMode(0, true, Covered);
  EXPECT_FALSE(Later.DrawFrame);
  EXPECT_EQ(Later.Multiplier, 1);
  EXPECT_EQ(Later.Fps, 40);
  EXPECT_EQ(Later.Tray, PowerTrayBusy);
  EXPECT_TRUE(Later.RemoveRegion);
}

TEST(PowerMode, CoveredCountSaturates) {
  // One more increment would overflow a signed integer, which is undefined in C++, so the count
  // has to stop at its maximum.
  int32_t Covered = INT32_MAX;
  ChoosePowerMode(0, false, Covered);
  EXPECT_EQ(Covered, INT32_MAX);
}

TEST(Pacing, WaitRoundsDownToTimerPeriods) {
  // The argument is in units of 100 ns and the result in whole milliseconds, at least 1: 156250 is
  // 15.625 ms and gives 15, while 5000 is 0.5 ms and is raised to 1.
  EXPECT_EQ(TimerGranularityOf(156250), 15);
  EXPECT_EQ(TimerGranularityOf(5000), 1);
  EXPECT_EQ(TimerGranularityOf(0), 1);
  // The arguments are frames per second, microseconds already spent and timer period in
  // milliseconds. 40 frames leave 25 ms each; with 10 ms spent, 15 remain, exactly one period.
  EXPECT_EQ(PacingWait(40, 10000, 15), 15);
  EXPECT_EQ(PacingWait(40, 12000, 15), 0);  // 13 ms rounds down to none
  // The spent 12.5 ms counts as 12, so 88 of the 100 ms remain.
  EXPECT_EQ(PacingWait(10, 12500, 1), 88);
  EXPECT_EQ(PacingWait(40, 90000, 1), 0);
  EXPECT_EQ(PacingWait(40, -5000, 1), 30);  // a clock step back waits the budget and more
  EXPECT_EQ(PacingWait(0, 0, 1), 0);        // no rate: no division by zero
}

TEST(Search, EditingTable) {
  std::string Text;
  EXPECT_TRUE(EditSearchText(Text, 'a'));
  EXPECT_TRUE(EditSearchText(Text, 'b'));
  EXPECT_TRUE(EditSearchText(Text, '.'));
  EXPECT_EQ(Text, "ab.");
  // The result tells whether search text remains, not whether the key was accepted: "ab." shrinks
  // to "ab" and "a" with true, and the Backspace that empties it returns false.
  EXPECT_TRUE(EditSearchText(Text, 8));
  EXPECT_TRUE(EditSearchText(Text, 8));
  EXPECT_FALSE(EditSearchText(Text, 8));
  EXPECT_EQ(Text, "");
  EXPECT_FALSE(EditSearchText(Text, 8));  // Backspace on nothing stays empty
  Text = "x";
  EXPECT_FALSE(EditSearchText(Text, 13));
  EXPECT_FALSE(EditSearchText(Text, 27));
}

TEST(Rounding, HalvesToEven) {
  EXPECT_EQ(RoundHalfEven(0.5), 0);
  EXPECT_EQ(RoundHalfEven(1.5), 2);
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  // Zero is the even neighbour of -0.5, as it is of 0.5.
  EXPECT_EQ(RoundHalfEven(-0.5), 0);
  EXPECT_EQ(RoundHalfEven(2.6), 3);
}

class HoverTrail : public BlockTest {};

TEST_F(HoverTrail, SamplesSplitTheMove) {
  // Probe 19 is the newest sample of the previous frame, so the new trail starts from it. The move
  // from 0 to 100 over 20 probes gives steps of 5, and the 20000 microseconds between frames give
  // steps of 1000.
  Frame.PickProbes[19].PointX = 0;
  Frame.PickProbes[19].PointY = 50;
  Frame.PrevFrameTime = 1000000;
  Frame.FrameTime = 1020000;
  UpdateHoverTrailIn(Frame, 100, 50);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Frame.PickProbes[i].PointX, 5 * (i + 1)) << i;
    EXPECT_EQ(Frame.PickProbes[i].PointY, 50);
    EXPECT_EQ(Frame.PickProbes[i].Time, 1000000 + 1000 * (i + 1));
  }
  // The trail now starts where the pointer already is, so all samples coincide.
  UpdateHoverTrailIn(Frame, 100, 50);
  for (const TPickProbe& P : Frame.PickProbes) EXPECT_EQ(P.PointX, 100);
}

TEST_F(HoverTrail, LightsTheBlockUnderThePointerAndUnlightsOnLeaving) {
  CTestBlock Block("B");
  Block.StateStage.Steps = 1;
  for (TPickProbe& P : Frame.PickProbes) {
    HandleAssign(P.HitLink, &Block);
    P.Fold = Fold.AsFold();
  }
  UpdateHoverTrailIn(Frame, 10, 10);
  EXPECT_EQ(Block.TrailMark, 1);
  EXPECT_EQ(Block.StateStage.Direction, 0);
  EXPECT_EQ(Frame.HoverLink->Target.load(), &Block);
  EXPECT_EQ(Frame.HoverFold, Fold.AsFold());
  for (const TPickProbe& P : Frame.PickProbes) {
    EXPECT_EQ(P.HitLink, NullLink);  // ready for this frame's picking
    EXPECT_EQ(P.Fold, nullptr);
  }
  UpdateHoverTrailIn(Frame, 10, 10);  // nothing registered: the pointer left it
  EXPECT_EQ(Block.TrailMark, 0);
  EXPECT_EQ(Block.StateStage.Direction, 1);
  EXPECT_EQ(Frame.HoverLink, NullLink);
}

TEST_F(HoverTrail, FocusedBlockStaysUnlitUnlessLitFromTheTrail) {
  CTestBlock Block("F");
  // A focused block is not lit by hovering alone; the second half sets StateFromTrail, which lifts
  // that restriction.
  Fold.Focus = &Block;
  HandleAssign(Frame.PickProbes[19].HitLink, &Block);
  Frame.PickProbes[19].Fold = Fold.AsFold();
  UpdateHoverTrailIn(Frame, 0, 0);
  EXPECT_EQ(Block.TrailMark, 0);
  // Dropping the hover handle lets the second call start without a hovered block, so it has to
  // decide about lighting afresh.
  HandleRelease(Frame.HoverLink);
  Block.StateFromTrail = 1;
  HandleAssign(Frame.PickProbes[19].HitLink, &Block);
  Frame.PickProbes[19].Fold = Fold.AsFold();
  UpdateHoverTrailIn(Frame, 0, 0);
  EXPECT_EQ(Block.TrailMark, 1);
}

TEST_F(HoverTrail, DeadHoverAndHitTargetsAreNoBlock) {
  auto* Block = new CTestBlock("D");
  HandleAssign(Frame.HoverLink, Block);
  HandleAssign(Frame.PickProbes[3].HitLink, Block);
  Frame.PickProbes[3].Fold = Fold.AsFold();
  // The handles keep the link object alive after the block is gone, so the update must look at the
  // link's target and not just compare with NullLink.
  Free(Block);  // both handles now hold a link without a target
  UpdateHoverTrailIn(Frame, 1, 1);
  EXPECT_EQ(Frame.HoverLink, NullLink);
}

TEST_F(HoverTrail, SteadyHoverKeepsOneLink) {
  CTestBlock Block("S");
  for (int Round = 0; Round < 3; ++Round) {
    for (TPickProbe& P : Frame.PickProbes) HandleAssign(P.HitLink, &Block);
    UpdateHoverTrailIn(Frame, 5, 5);
    ASSERT_NE(Frame.HoverLink, NullLink);
    // A probe handle that was not released, or a hover handle taken twice, would make this count
    // grow from round to round.
    EXPECT_EQ(Frame.HoverLink->Count, 1);  // only HoverLink holds it between frames
  }
  // This plain pointer holds no count and serves only to compare identity.
  const COuterLink* Kept = Frame.HoverLink;
  for (TPickProbe& P : Frame.PickProbes) HandleAssign(P.HitLink, &Block);
  UpdateHoverTrailIn(Frame, 5, 5);
  EXPECT_EQ(Frame.HoverLink, Kept);  // the same link object, not a new one
}

}  // namespace
