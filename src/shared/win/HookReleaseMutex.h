// The program's side of taking the helper mutex at start-up.
#pragma once

#include <windows.h>

#include "shared/HelperProtocol.h"

// The longest start-up waits for a helper of an earlier run to let go.
inline constexpr DWORD HookReleaseTakeMs = 3000;

struct THookReleaseMutex {
  HANDLE Mutex = nullptr;  // null: it could be neither created nor opened
  bool Owned = false;      // the calling thread owns it
};

// Creates the mutex owned by the calling thread, as the hand-over needs. When
// it exists already (a helper of an earlier run has not ended yet),
// CreateMutex opens it without ownership: the mutex is then taken with a wait
// of at most TimeoutMs. An abandoned mutex counts as taken. Owned false with a
// handle: someone still held it after TimeoutMs.
THookReleaseMutex TakeHookReleaseMutex(DWORD TimeoutMs = HookReleaseTakeMs,
                                       const char* Name = HookReleaseMutexName);
