// The helper's whole life: the 64-bit hook on a thread that pumps messages,
// then list-view reads for the main program through the shared block, one per
// hand-over of the mutex (shared/HelperProtocol.h).
#pragma once

#include <windows.h>

#include <cstdint>

// How long the helper waits, after an answer, for the main program to say it
// has read it; then the mutex tells whether the program still runs.
inline constexpr DWORD AnswerReadWaitMs = 5000;

// 0: the main program's owning thread has ended (the mutex came abandoned).
// 1: a read failed, a kernel object could not be opened or mapped, or a wait
// failed. After a failed read the mutex stays taken, so the system abandons
// it when the helper ends and the program finds the request word cleared.
int ServerMain();

// A window handle's value fits in 32 bits; the 32-bit program hands it over
// as such and 64-bit Windows extends it by sign.
inline HWND HandleFromRequestWord(uint32_t Word) {
  return reinterpret_cast<HWND>(static_cast<INT_PTR>(static_cast<int32_t>(Word)));
}
