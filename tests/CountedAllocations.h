// Replaces the global operator new and delete of a test program, so that the
// program can count the allocations made while Counting is set. Include it in
// exactly one source file: such a test is a program of its own.
#pragma once

// The replaced operators pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdlib>
#include <new>

namespace CountedAllocations {

inline std::atomic<bool> Counting{false};
inline std::atomic<long> Allocations{0};

inline void* Allocate(std::size_t Size) {
  if (Counting.load(std::memory_order_relaxed)) Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* P = std::malloc(Size != 0 ? Size : 1)) return P;
  throw std::bad_alloc();
}

}  // namespace CountedAllocations

void* operator new(std::size_t Size) { return CountedAllocations::Allocate(Size); }
void* operator new[](std::size_t Size) { return CountedAllocations::Allocate(Size); }
void operator delete(void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }
