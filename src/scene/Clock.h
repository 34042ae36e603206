// The program clock: microseconds from the high-resolution counter.
#pragma once

#include <cstdint>

// Callable from any thread.
int64_t TimeMicroseconds();

// Split so that no intermediate value overflows: a 10 MHz counter after
// 100 days times 1,000,000 would not fit in 64 bits.
constexpr int64_t CounterToMicroseconds(int64_t Counter, int64_t Frequency) {
  return (Counter / Frequency) * 1000000 + (Counter % Frequency) * 1000000 / Frequency;
}
