/*
 * Adds the layered style to a window and takes it away again. Applied records that the style came
 * from here, so the undo leaves alone a window that was layered by itself; both calls need the
 * same record.
 */
#include "windows/win/LayeredTrick.h"

#include "windows/win/WindowQueries.h"

bool ApplyLayeredTrick(HWND Window, TLayeredTrick& Trick) {
  if (Trick.Applied) return false;
  const LONG ExStyle = GetWindowLongA(Window, GWL_EXSTYLE);
  if ((ExStyle & WS_EX_LAYERED) != 0) return false;
  // SetWindowLong sends the window its style messages and waits for them.
  if (!WindowAnswers(Window)) return false;
  // A successful SetWindowLongA does not clear the last error, so an older one would look like a
  // failure.
  SetLastError(0);
  SetWindowLongA(Window, GWL_EXSTYLE, ExStyle | WS_EX_LAYERED);
  if (GetLastError() != 0) return false;
  Trick.Applied = true;
  SetLayeredWindowAttributes(Window, 0, 254, LWA_ALPHA);
  return true;
}

bool UndoLayeredTrick(HWND Window, TLayeredTrick& Trick) {
  if (!Trick.Applied) return true;
  if (!IsWindow(Window)) {
    Trick.Applied = false;
    return true;
  }
  if (!WindowAnswers(Window)) return false;
  const LONG ExStyle = GetWindowLongA(Window, GWL_EXSTYLE);
  SetWindowLongA(Window, GWL_EXSTYLE, ExStyle & ~static_cast<LONG>(WS_EX_LAYERED));
  Trick.Applied = false;
  return true;
}
