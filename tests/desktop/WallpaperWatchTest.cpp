/*
 * Feeds the wallpaper schedule hand-made readings and frame times in microseconds, so neither a
 * real desktop nor a clock takes part. A check with a changed reading answers Rearmed and sets a
 * new EarliestLoad; later checks with the same reading answer Settling until the frame time has
 * passed it, then Load. The caller follows a Load with Confirm and a second reading, or with
 * LoadFailed, and Shown is 1 or 0 accordingly. The last test covers the conversion of DOS dates to
 * day numbers on its own.
 */
#include "desktop/WallpaperWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int64_t Second = 1000000;

// Runs checks at the given frame times with the given readings, loading (and
// confirming with the same reading) whenever a check says so; returns the
// frame times at which loads happened.
struct TTick {
  int64_t Time;
  TWallpaperReading Read;
};

std::vector<int64_t> RunChecks(CWallpaperSchedule& Schedule, const std::vector<TTick>& Ticks) {
  std::vector<int64_t> Loads;
  for (const TTick& Tick : Ticks) {
    if (Schedule.Check(Tick.Read, Tick.Time) == TWallpaperStep::Load) {
      Loads.push_back(Tick.Time);
      // The same reading half a second after the load means that nothing changed meanwhile, so the
      // picture must be kept.
      EXPECT_TRUE(Schedule.Confirm(Tick.Read, Tick.Time + Second / 2));
    }
  }
  return Loads;
}

const TWallpaperReading A{u"C:\\a.bmp", 45000.5};
const TWallpaperReading B{u"C:\\b.bmp", 45000.5};
const TWallpaperReading AOverwritten{u"C:\\a.bmp", 45001.25};
const TWallpaperReading None{u"", 0};

TEST(WallpaperSchedule, LoadsOnceTheSettingHasBeenStableFor2Point5Seconds) {
  // The wait must be exceeded, not just reached: A seen at 0 does not load at 2500000 but at
  // 2500001. In the second case B arrives at 1 s and restarts the wait, which moves the load to
  // 3500001.
  struct TCase {
    const char* What;
    std::vector<TTick> Ticks;
    std::vector<int64_t> Loads;
  } Cases[] = {
      {"one setting", {{0, A}, {2 * Second, A}, {2500000, A}, {2500001, A}, {9 * Second, A}}, {2500001}},
      {"two changes within 2 s load once, after the second has settled",
       {{0, A}, {Second, B}, {3 * Second, B}, {3500001, B}, {6 * Second, B}},
       {3500001}},
      {"an overwritten file reloads 2.5 s after its new date was seen",
       {{0, A}, {3 * Second, A}, {10 * Second, AOverwritten}, {12 * Second, AOverwritten},
        {12500001, AOverwritten}},
       {3 * Second, 12500001}},
      {"no wallpaper loads nothing", {{0, None}, {3 * Second, None}, {30 * Second, None}}, {}},
  };
  for (const TCase& Case : Cases) {
    CWallpaperSchedule Schedule;
    EXPECT_EQ(RunChecks(Schedule, Case.Ticks), Case.Loads) << Case.What;
  }
}

TEST(WallpaperSchedule, ShownFollowsTheAcceptedPath) {
  CWallpaperSchedule Schedule;
  EXPECT_EQ(Schedule.Check(A, 0), TWallpaperStep::Rearmed);
  EXPECT_EQ(Schedule.Shown.load(), 1);
  EXPECT_EQ(Schedule.Check(None, Second), TWallpaperStep::Rearmed);
  EXPECT_EQ(Schedule.Shown.load(), 0);
  EXPECT_EQ(Schedule.Check(None, 5 * Second), TWallpaperStep::NoWallpaper);
}

TEST(WallpaperSchedule, AChangeWithinTheConfirmationDropsThePicture) {
  CWallpaperSchedule Schedule;
  Schedule.Check(A, 0);
  ASSERT_EQ(Schedule.Check(A, 3 * Second), TWallpaperStep::Load);
  // The refused confirmation also accepts B and restarts the wait: 3.5 s + 2.5 s = 6 s. That is
  // why the next check of B loads without a Rearmed before it.
  EXPECT_FALSE(Schedule.Confirm(B, 3500000));
  EXPECT_EQ(Schedule.EarliestLoad.load(), 6 * Second);
  EXPECT_EQ(Schedule.Check(B, 6 * Second + 1), TWallpaperStep::Load);
}

TEST(WallpaperSchedule, AFailedLoadShowsTheDesktopColourUntilALoadSucceeds) {
  CWallpaperSchedule Schedule;
  Schedule.Check(A, 0);
  ASSERT_EQ(Schedule.Check(A, 3 * Second), TWallpaperStep::Load);
  Schedule.LoadFailed();
  EXPECT_EQ(Schedule.Shown.load(), 0);
  // Not tried again for the same setting.
  EXPECT_EQ(Schedule.Check(A, 60 * Second), TWallpaperStep::Settling);
  // A new setting settles without showing the old picture, then loads.
  EXPECT_EQ(Schedule.Check(B, 61 * Second), TWallpaperStep::Rearmed);
  EXPECT_EQ(Schedule.Shown.load(), 0);
  ASSERT_EQ(Schedule.Check(B, 64 * Second), TWallpaperStep::Load);
  EXPECT_TRUE(Schedule.Confirm(B, 64 * Second));
  EXPECT_EQ(Schedule.Shown.load(), 1);
}

TEST(WallpaperSchedule, AtStartUpASettingAcceptedBeforeTheStoreLoadsAtOnce) {
  CWallpaperSchedule Schedule;
  // The watcher's first check, then the start-up's store.
  EXPECT_EQ(Schedule.Check(A, 0), TWallpaperStep::Rearmed);
  // The store replaces the deadline of 2.5 s that the first check set, so frame time 1 is already
  // late enough.
  Schedule.EarliestLoad.store(WallpaperLoadAtOnce);
  EXPECT_EQ(Schedule.Check(A, 1), TWallpaperStep::Load);

  // The other order: the store, then a first check that re-arms and settles.
  CWallpaperSchedule Late;
  // Here the re-arming check overwrites the stored value, and the full wait counts from frame time
  // 100.
  Late.EarliestLoad.store(WallpaperLoadAtOnce);
  EXPECT_EQ(Late.Check(A, 100), TWallpaperStep::Rearmed);
  EXPECT_EQ(Late.Check(A, 200), TWallpaperStep::Settling);
  EXPECT_EQ(Late.Check(A, 100 + WallpaperSettleMicroseconds + 1), TWallpaperStep::Load);
}

TEST(DosDateTimeToDays, DaysSince30December1899) {
  // Packs a date as DOS does: years since 1980 from bit 9, the month from bit 5, the day below. 1
  // January 2000 is 20 * 512 + 32 + 1 = 10273.
  auto Dos = [](int Y, int M, int D) { return uint16_t(((Y - 1980) << 9) | (M << 5) | D); };
  auto Time = [](int H, int Min, int S) { return uint16_t((H << 11) | (Min << 5) | (S / 2)); };
  EXPECT_EQ(DosDateTimeToDays(Dos(2000, 1, 1), 0), 36526.0);
  EXPECT_EQ(DosDateTimeToDays(Dos(1980, 1, 1), 0), 29221.0);
  EXPECT_EQ(DosDateTimeToDays(Dos(2024, 2, 29), Time(12, 0, 0)), 45351.5);
  EXPECT_EQ(DosDateTimeToDays(Dos(2024, 3, 1), 0), 45352.0);
  // Seconds at 2-second resolution.
  EXPECT_DOUBLE_EQ(DosDateTimeToDays(Dos(2000, 1, 1), Time(0, 0, 59)), 36526.0 + 58.0 / 86400.0);
  // Month 13 still fits its four bits, so the conversion has to reject it itself; it answers 0.0,
  // as for day 0.
  EXPECT_EQ(DosDateTimeToDays(Dos(2000, 13, 1), 0), 0.0);
  EXPECT_EQ(DosDateTimeToDays(Dos(2000, 1, 0), 0), 0.0);
}

}  // namespace
