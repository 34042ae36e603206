/*
 * Reads the performance counter and converts its ticks to microseconds, using a frequency queried
 * once, on the first call.
 */
#include <windows.h>

#include "scene/Clock.h"

namespace {

int64_t CounterFrequency() {
  LARGE_INTEGER F;
  QueryPerformanceFrequency(&F);
  return F.QuadPart;
}

}  // namespace

int64_t TimeMicroseconds() {
  // The frequency is fixed at boot.
  static const int64_t Frequency = CounterFrequency();
  LARGE_INTEGER C;
  QueryPerformanceCounter(&C);
  return CounterToMicroseconds(C.QuadPart, Frequency);
}
