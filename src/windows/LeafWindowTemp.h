// The window ghost: a short-lived copy of a window picture that flies from
// the picture's place in the scene to where the real window will appear.
// Ghosts live under EffectDataRoot, the content of the fold "FoldTemp".
#pragma once

#include <cstdint>

#include "scene/BasicB.h"
#include "windows/WindowPlacement.h"

// The class node "LeafWindowTemp".
class CLeafWindowTemp : public CBasicB {
 public:
  CLeafWindowTemp();
  ~CLeafWindowTemp() override;
  // Makes the class node and keeps it in LeafWindowTempNode.
  static CLeafWindowTemp* Create();
};

class CLeafWindowTemp1 : public CBasicB {
 public:
  CLeafWindowTemp1(CLightB* Owner, const TBlockIdentifier& Name);

  // The window leaf whose picture the ghost shows; it frees its ghosts
  // before it goes (FreeWindowGhosts).
  CBasicB* Leaf = nullptr;
  // The real window the ghost brings back.
  TWindowHandle Window = nullptr;
  // Frame time at which the window is restored and the ghost ends.
  int64_t RestoreAt = 0;
  // Where the ghost flies to.
  TMatrix TargetMatrix = IdentityMatrix;

  // Flies toward TargetMatrix whatever matrix the fold passes; at RestoreAt
  // asks for the window's restore, shows the leaf's picture again and frees
  // itself.
  void ProcessBlock(CBasicB* Block, const TVec3& Extent, const TVec3& GrowTo, int32_t Depth,
                    const TColor3f& Colour, double D, const TMatrix& Matrix) override;
  // The leaf's picture at the ghost's place.
  void DrawBody(CBasicB* Block, const TVec3& Size, const TColor3f& Colour, uint8_t Highlighted,
                const TMatrix& Matrix) override;
};

extern CLeafWindowTemp* LeafWindowTempNode;
// The parent of every ghost; the start-up makes it. Without it no ghost flies
// and a click restores the window at once.
extern CBasicB* EffectDataRoot;

CLeafWindowTemp1* NewWindowGhost(CLightB* ClassNode, const TBlockIdentifier& Name);

// Restores a window and brings it to the front. The ghost only hands the
// window over: the work runs after the frame, outside SceneLock, because it
// waits for the window to answer and must never stall a frame.
class CWindowRestorer {
 public:
  virtual ~CWindowRestorer() = default;
  virtual void RequestRestore(TWindowHandle /*Window*/) {}
};
// nullptr puts back the default, which does nothing.
void SetWindowRestorer(CWindowRestorer* Restorer);
CWindowRestorer& WindowRestorer();

inline constexpr int64_t GhostFlightMicroseconds = 150000;
inline constexpr int64_t GhostRestoreMicroseconds = 500000;
inline constexpr int64_t GhostGlideMicroseconds = 800000;

// A click on a window leaf's picture (GUI thread, at the frame time): hides
// the leaf's picture and starts a ghost from the leaf's place toward the
// window's place by LastPlacement. Returns the ghost, or nullptr when there
// is no EffectDataRoot (the restore is then requested at once).
CLeafWindowTemp1* SpawnWindowGhost(CBasicB& Leaf, TWindowHandle Window, const TWindowPlacement& LastPlacement);

// Frees every ghost of Leaf (the leaf's destructor, GUI thread).
void FreeWindowGhosts(const CBasicB* Leaf);
