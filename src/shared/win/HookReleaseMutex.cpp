/*
 * Creates or opens a named mutex and reports whether the calling thread owns it.
 */
#include "shared/win/HookReleaseMutex.h"

THookReleaseMutex TakeHookReleaseMutex(DWORD TimeoutMs, const char* Name) {
  THookReleaseMutex Taken;
  Taken.Mutex = CreateMutexA(nullptr, TRUE, Name);
  if (Taken.Mutex == nullptr) return Taken;
  // Tested straight after CreateMutexA, before another call can overwrite the error code.
  if (GetLastError() != ERROR_ALREADY_EXISTS) {
    Taken.Owned = true;
    return Taken;
  }
  const DWORD Result = WaitForSingleObject(Taken.Mutex, TimeoutMs);
  Taken.Owned = Result == WAIT_OBJECT_0 || Result == WAIT_ABANDONED;
  return Taken;
}
