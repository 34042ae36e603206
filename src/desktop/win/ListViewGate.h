// Explorer's desktop list view, read for one desktop refresh on the refresh
// worker: in this process when Explorer has our bitness, else through the
// 64-bit helper program and the shared block (HelperProtocol.h).
//
// The worker's side of one hand-over, bounded in time:
//   RequestWord := view handle; reset the catch event
//   release the helper mutex (the first time: ask the GUI thread, its owner,
//     with WM_RELEASEHOOKMUTEX)
//   pause 15 ms, take the mutex back (abandoned counts as taken)
//   RequestWord still the handle: the helper did not serve; try again while
//     time is left and the helper's process runs
//   else decode the answer, set the catch event
// Giving up means zero records; the protocol stays ready for the next one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "desktop/DesktopGate.h"
#include "shared/HelperProtocol.h"

// The longest one hand-over waits for the helper.
inline constexpr DWORD HandOverTimeoutMs = 5000;
// The pause after the shell is told of changed associations, so that
// Explorer has updated its view before it is read.
inline constexpr DWORD AssocChangedPauseMs = 530;

struct THandOverLink {
  HANDLE Mutex = nullptr;
  HANDLE CatchEvent = nullptr;
  TSharedAView* View = nullptr;
  // The GUI thread's window, which owns the mutex until the first hand-over.
  HWND MainWindow = nullptr;
  // The helper's process when known: its end ends a hand-over at once.
  HANDLE HelperProcess = nullptr;
  // The worker has taken the mutex at least once.
  bool WorkerOwnsMutex = false;
};

// One hand-over for the view DefView; the decoded records, at most 625.
// Stop (may be null) cuts the pause short and ends the repeats; a mutex once
// released is still taken back, for up to a second more. Refresh worker only.
std::vector<TListItem> HandOverListView(THandOverLink& Link, HWND DefView, HANDLE Stop = nullptr,
                                        DWORD TimeoutMs = HandOverTimeoutMs);

// The list view "FolderView" under DefView read here, into Records (room for
// MaxListItems); nothing when the view's process has the other bitness, whose
// item record we would lay out wrongly.
std::vector<TListItem> ReadListViewInProcess(HWND DefView, TDesktopListItem* Records);

// The program's read: through the helper while Helper.HelperRunning, else in
// process, into Helper.ListItems. Uses ExplorerWindows.DefViewWindow and MainWindow.
std::vector<TListItem> ReadDesktopListView(HANDLE Stop = nullptr);
// Tells the shell that file associations changed (Explorer then brings its
// view up to date), pauses 530 ms (Stop ends the pause, and then nothing is
// read), then ReadDesktopListView.
std::vector<TListItem> RefreshAndReadListView(HANDLE Stop = nullptr);

// The worker's hand-over state for the program's helper link.
extern THandOverLink ProgramHandOver;
