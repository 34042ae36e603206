// Folds: the units of the scene that the frame draws. A fold holds one content
// block, glides its matrix along a short sequence of screen anchors, places
// the two lights and runs its content's per-frame process. Folds also carry
// the focus: each has one focused block, and ActiveFold (the one the user last
// clicked into) gets the keys and runs its stage forward.
#pragma once

#include <array>
#include <cstdint>

#include "scene/BasicB.h"

// The class node "FoldB" (the name is the creator's).
class CFoldB : public CBasicB {
 public:
  explicit CFoldB(const TBlockIdentifier& Name);
};

class CFoldB1 : public CBasicB {
 public:
  CFoldB1(CLightB* Owner, const TBlockIdentifier& Name);
  ~CFoldB1() override;

  COuterLink* ContentLink = NullLink;
  COuterLink* FocusLink = NullLink;
  // FocusChild calls in a row that named the same block; 1 after a change.
  int32_t RepeatCount = 0;
  int64_t PressTime = 0;  // us
  int32_t ContentDepth = 0;
  // Set when the fold becomes active; the window procedure clears it at the
  // next button message. While set, FocusChild does nothing.
  uint8_t Busy = 0;
  uint8_t PressFocused = 0;
  // Forward while the fold is active, backward otherwise.
  CStage FoldStage;
  CIDouble16 FoldMatrix{400000};
  int32_t FoldMode = 0;  // set of MatrixTable
  // Bit 0 x, bit 1 y, bit 2 z: the axes along which the content's shown size
  // moves the fold matrix.
  uint8_t AlignMask = 0;

  // F5 switches preset 0 and 3; other keys and presets are left alone.
  void HandleKeyDown(TWindowHandle Wnd, uintptr_t Key) override;

  // Rect and the pointer position are not used; the result tells whether the
  // content was processed.
  virtual bool DrawFold(const std::array<int32_t, 4>& Rect, int32_t X, int32_t Y);
  // Places the lights and processes the content with Matrix.
  virtual void DrawContent(const TMatrix& Matrix);

  // The targets of the two links; nullptr when empty or freed.
  CBasicB* Content() const;
  CBasicB* Focus() const;
};

// A fold at rest on the first anchor of preset 0.
CFoldB1* NewFold(CLightB* ClassNode, const TBlockIdentifier& Name);

void AttachFoldContent(CFoldB1* Fold, CBasicB* Content, CBasicB* Focus, int32_t Depth);

// The fold presets: stage Steps, Variant and StepLength, FoldMode and, where
// the preset has one, AlignMask. Each returns the fold; a nullptr fold is
// returned unchanged.
CFoldB1* SetFoldState0(CFoldB1* Fold);
CFoldB1* SetFoldState3(CFoldB1* Fold);
CFoldB1* SetFoldState7(CFoldB1* Fold);
// The window box presets: flat (anchors 14, 15) or curved (14, 16).
CFoldB1* SetFoldPreset5(CFoldB1* Fold, bool Curved);
// The desktop arrangements 6, 7 and 8 (anchors 17, then 18, 19 or 20); any
// other number leaves the fold unchanged.
CFoldB1* SetFoldPresetDesktop(CFoldB1* Fold, int32_t Preset);

// Hover presets for plain blocks: one 400 ms step, joint set 0 or 3.
void SetHoverJointSet0(CBasicB* Block);
void SetHoverJointSet3(CBasicB* Block);

// Marks the path from the fold's focused block up to the top of its tree for
// this frame.
void StampFocusChain(CFoldB1* Fold);
// Makes Child (or none) the fold's focused block, unless the fold is busy.
void FocusChild(CFoldB1* Fold, CBasicB* Child);
// Clears the fold's focus and puts Child first in its parent's next ordered
// pass.
void BringChildToFront(CFoldB1* Fold, CBasicB* Child);
// The old active fold runs back, Fold runs forward and is marked busy;
// nothing happens for nullptr or the fold that is already active.
void SetActiveFold(CFoldB1* Fold);

// Fills BasicB's FoldAccess with the real folds and the control shelves as
// they stand now.
void InstallFoldAccess();
