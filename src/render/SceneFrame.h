// The part of a frame that walks the scene: the folds draw under SceneLock,
// then the captions, screen texts and desktop icons they queued are drawn.
// Nothing here reads window or input state; the frame passes it in.
#pragma once

#include <cstdint>

class CLightB;

struct TSceneFrameInput {
  int32_t Width = 0;  // the window's client size in pixels
  int32_t Height = 0;
  int32_t PointerX = 0;  // client area, y from the bottom
  int32_t PointerY = 0;
  bool AboutOverlay = false;  // the version lines show (after the about command, or F1 held)
  bool Startup = false;  // the loading line shows
};

// Draws every fold among Root's children, then the queues. However it ends,
// also by a throw, the label, edit-label and text queues and the ordered
// icon list are empty afterwards (their storage kept), the string pool starts
// again from its first slot and DrawingFold is none: what a failed frame
// queued points at blocks that may be freed before the next one.
void DrawSceneFrame(CLightB& Root, const TSceneFrameInput& In);

// The version lines of the about overlay, on the screen-text queue.
void QueueAboutOverlay(int32_t Height);
