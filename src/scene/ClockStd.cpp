/*
 * Reads the monotonic steady clock and scales its ticks to microseconds.
 */
#include <chrono>

#include "scene/Clock.h"

int64_t TimeMicroseconds() {
  using Clock = std::chrono::steady_clock;
  static_assert(Clock::period::num == 1);
  return CounterToMicroseconds(Clock::now().time_since_epoch().count(), Clock::period::den);
}
