// During the start-up capture phase a covered window is made layered at
// alpha 254 for a moment: the system then keeps a whole picture of it, which
// BitBlt can copy although other windows lie on top.
#pragma once

#include <windows.h>

// What the trick changed on one window.
struct TLayeredTrick {
  bool Applied = false;
};

// After a successful ApplyLayeredTrick, the window gets this long to paint
// itself into its new surface before the capture (the caller waits, on its
// stop event).
inline constexpr DWORD LayeredRepaintMilliseconds = 900;

// Makes Window layered at alpha 254; true when it did. Skipped for a window
// that is layered already (its own attributes stay as they are), one that
// does not answer, and when already applied.
bool ApplyLayeredTrick(HWND Window, TLayeredTrick& Trick);

// Takes away the WS_EX_LAYERED the trick added and nothing else: style
// changes the window made meanwhile stay. False, with the trick still
// recorded, when the window did not answer (the shut-down tries again); true
// when nothing is left to undo.
bool UndoLayeredTrick(HWND Window, TLayeredTrick& Trick);
