// A process's exit code once it has ended within a time, as the tests that
// run programs read it.
#pragma once

#include <windows.h>

// The exit code of Process once it ended within Milliseconds, else
// STILL_ACTIVE (also for no process); Spent tells how long the wait took.
inline DWORD ExitCodeWithin(HANDLE Process, DWORD Milliseconds, ULONGLONG* Spent = nullptr) {
  const ULONGLONG Start = GetTickCount64();
  DWORD Code = STILL_ACTIVE;
  if (Process != nullptr && WaitForSingleObject(Process, Milliseconds) == WAIT_OBJECT_0) {
    GetExitCodeProcess(Process, &Code);
  }
  if (Spent) *Spent = GetTickCount64() - Start;
  return Code;
}
