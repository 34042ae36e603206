/*
 * Checks that timer ticks are converted to whole microseconds for a given frequency, and that
 * successive readings of the real clock are positive and do not decrease.
 */
#include "scene/Clock.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t Acpi = 3'579'545;  // the ACPI power-management timer
constexpr int64_t TenMHz = 10'000'000;
constexpr int64_t HundredDays = 100LL * 86400;

// Usable in constant expressions, so an overflow would not even compile.
static_assert(CounterToMicroseconds(HundredDays * TenMHz, TenMHz) == HundredDays * 1'000'000);

struct TCounterCase {
  int64_t Counter, Frequency, Micros;
};

TEST(Clock, CounterToMicroseconds) {
  // Multiplying first, ticks times 1'000'000, would give 8.64e19 for the hundred-day case, beyond
  // the 9.22e18 an int64_t holds. Fractions are cut off: Acpi / 2 is 1'789'772 ticks, or
  // 499'999.86 microseconds, and gives 499'999.
  const TCounterCase Cases[] = {
      {0, Acpi, 0},
      {1, Acpi, 0},
      {Acpi, Acpi, 1'000'000},
      {2 * Acpi + 1, Acpi, 2'000'000},
      {Acpi / 2, Acpi, 499'999},
      {HundredDays * TenMHz, TenMHz, HundredDays * 1'000'000},
      {HundredDays * TenMHz + 1'234'567, TenMHz, HundredDays * 1'000'000 + 123'456},
      {HundredDays * Acpi + Acpi - 1, Acpi, HundredDays * 1'000'000 + 999'999},
      {123'456'789, 1'000'000, 123'456'789},
  };
  for (const TCounterCase& C : Cases)
    EXPECT_EQ(CounterToMicroseconds(C.Counter, C.Frequency), C.Micros)
        << C.Counter << " at " << C.Frequency << " Hz";
}

TEST(Clock, NeverRunsBackward) {
  int64_t Last = TimeMicroseconds();
  EXPECT_GT(Last, 0);
  for (int I = 0; I < 1000; ++I) {
    const int64_t Now = TimeMicroseconds();
    ASSERT_GE(Now, Last);
    Last = Now;
  }
}

}  // namespace
