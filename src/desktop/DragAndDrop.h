// The drag source's states, free of OLE: a left press on a filled icon arms a
// drag, the first move while armed starts it, and the end of the drag (or a
// data object that cannot be made) puts everything back to idle. The COM
// object that runs the OLE loop is win/DragAndDrop.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "scene/LightB.h"

class TDragSourceState {
 public:
  TDragSourceState() = default;
  ~TDragSourceState() { HandleRelease(DraggedLink); }
  TDragSourceState(const TDragSourceState&) = delete;
  TDragSourceState& operator=(const TDragSourceState&) = delete;

  // GUI thread, except RePressRequest and Dragging, which the ticker reads.
  std::atomic<uint8_t> Armed{0};
  std::atomic<uint8_t> Dragging{0};
  std::atomic<uint8_t> RePressRequest{0};
  // The icon being dragged; NullLink when none.
  COuterLink* DraggedLink = NullLink;

  // Eligible: the pressed block is a filled desk icon with an item id list.
  // A press during a drag arms nothing.
  void Arm(bool Eligible);
  void Disarm() { Armed = 0; }

  // While armed: Prepare makes what the drag carries (false: it could not, and
  // the attempt ends disarmed and quiet); then Run runs the drag loop with
  // DraggedLink on Pressed. Returns whether a drag ran. Every way out leaves
  // the state idle, also when Prepare or Run throws.
  bool Start(COuterLink* Pressed, const std::function<bool()>& Prepare, const std::function<void()>& Run);

  // Ticker thread: true once per drag, and only while it runs and the left
  // button is still held. A release already queued when the drag began ends
  // the loop at once; a press injected after it would leave the button down
  // for good.
  bool TakeRePressRequest(bool LeftButtonHeld);
};
