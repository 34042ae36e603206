/*
 * Keeps a drag's flags and link consistent from press to release, with Start running the whole
 * drag inside one call.
 */
#include "desktop/DragAndDrop.h"

void TDragSourceState::Arm(bool Eligible) {
  if (Dragging == 0 && Eligible) Armed = 1;
}

bool TDragSourceState::Start(COuterLink* Pressed, const std::function<bool()>& Prepare,
                             const std::function<void()>& Run) {
  if (Armed == 0 || Dragging != 0) return false;
  struct TEnd {
    TDragSourceState& S;
    ~TEnd() {
      S.Armed = 0;
      S.RePressRequest = 0;
      S.Dragging = 0;
      HandleRelease(S.DraggedLink);
    }
  } End{*this};
  HandleCopy(DraggedLink, Pressed);
  if (!Prepare()) return false;
  Armed = 0;
  RePressRequest = 1;
  Dragging = 1;
  Run();
  return true;
}

bool TDragSourceState::TakeRePressRequest(bool LeftButtonHeld) {
  if (Dragging == 0) return false;
  // The exchange reads and clears the request in one step, so a call with the button up uses it up
  // too.
  return RePressRequest.exchange(0) != 0 && LeftButtonHeld;
}
