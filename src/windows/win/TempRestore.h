// During the start-up capture phase a hidden or minimized window (or its
// hidden or minimized root owner) is shown without activation for a moment,
// so that a first picture can be taken. What was changed is kept here and
// put back afterwards; every change waits until the window has answered and
// is made asynchronously.
#pragma once

#include <windows.h>

#include "windows/WindowCapture.h"
#include "windows/WindowPlacement.h"

struct TTempRestore {
  bool Restored = false;
  // Hidden before: hidden again afterwards (showing a minimized placement
  // alone would leave it on screen).
  bool WasHidden = false;
  // The placement from before.
  TWindowPlacement Saved;
};

// How long the restore waits for the window to show.
inline constexpr uint32_t TempShowWaitMilliseconds = 1000;

// Shows Window without activation when it is hidden or minimized and waits
// (on Clock, so a stop ends it) until it shows. Keeps its placement and
// visibility from before. False when already restored or the window did
// not answer; Restore.Restored tells whether anything must be put back.
bool BeginTempRestore(HWND Window, TTempRestore& Restore, CPassClock& Clock);

// After the capture of the window itself: hidden again when it was hidden;
// a minimized one stays restored (the docking's Win+D minimizes it again).
void EndTempRestore(HWND Window, TTempRestore& Restore);

// After the capture of an owned window: its root owner gets its placement
// back, and is hidden again when it was hidden.
void EndOwnerTempRestore(HWND Owner, TTempRestore& Restore);

// Shut-down: a restore still recorded is put back as EndOwnerTempRestore
// does. Call it only after the capture thread has stopped.
void RestoreSavedPlacement(HWND Window, TTempRestore& Restore);
