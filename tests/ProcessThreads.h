// How many threads a process has now, from a toolhelp snapshot (which sees
// processes of the other bitness too); -1 when no snapshot could be made.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

inline int ThreadsOfProcess(DWORD Process) {
  HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (Snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 Entry{};
  Entry.dwSize = sizeof Entry;
  int Count = 0;
  for (BOOL Ok = Thread32First(Snapshot, &Entry); Ok; Ok = Thread32Next(Snapshot, &Entry)) {
    Count += Entry.th32OwnerProcessID == Process ? 1 : 0;
  }
  CloseHandle(Snapshot);
  return Count;
}
