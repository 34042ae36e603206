/*
 * A click hides a leaf's picture and puts a ghost in its place, which flies toward the window's
 * last placement as the fold processes it frame by frame. SpawnWindowGhost sets the ghost's times
 * from one frame time. ProcessBlock compares later frame times with RestoreAt and then hands the
 * window to the installed restorer, shows the leaf's picture again and frees the ghost. A ghost
 * holds its leaf by a plain pointer, so FreeWindowGhosts must run before that leaf is freed.
 */
#include "windows/LeafWindowTemp.h"

#include "render/FrameState.h"

CLeafWindowTemp* LeafWindowTempNode = nullptr;
CBasicB* EffectDataRoot = nullptr;

namespace {

CWindowRestorer NoRestorer;
CWindowRestorer* Restorer = &NoRestorer;

int64_t FrameTimeNow() { return RendererFrame->FrameTime.load(std::memory_order_relaxed); }

}  // namespace

// Restorer is never null, so WindowRestorer can return a reference without a check.
void SetWindowRestorer(CWindowRestorer* Given) { Restorer = Given != nullptr ? Given : &NoRestorer; }

CWindowRestorer& WindowRestorer() { return *Restorer; }

CLeafWindowTemp::CLeafWindowTemp() : CBasicB(nullptr, "LeafWindowTemp") { Level = 0; }

CLeafWindowTemp::~CLeafWindowTemp() {
  // Cleared only while it still points here, since a later Create overwrites it.
  if (LeafWindowTempNode == this) LeafWindowTempNode = nullptr;
}

CLeafWindowTemp* CLeafWindowTemp::Create() {
  LeafWindowTempNode = new CLeafWindowTemp();
  return LeafWindowTempNode;
}

CLeafWindowTemp1::CLeafWindowTemp1(CLightB* Owner, const TBlockIdentifier& Name) : CBasicB(Owner, Name) {
  Level = 1;
  BodyAlpha = 1.0;
  NoLabel = 1;
  Margins = {0, 0, 0};
}

void CLeafWindowTemp1::ProcessBlock(CBasicB* Block, const TVec3& Extent, const TVec3& GrowTo, int32_t Depth,
                                    const TColor3f& Colour, double D, const TMatrix& /*Matrix*/) {
  if (Leaf != nullptr) Layout = Leaf->Layout;
  // A copy: the base process writes the world matrix it glides.
  const TMatrix Target = TargetMatrix;
  CBasicB::ProcessBlock(Block, Extent, GrowTo, Depth, Colour, D, Target);
  // The first frame at or after RestoreAt ends the ghost: a click at 1000000 leads to the restore
  // request at 1500000 or the next frame after it.
  if (FrameTimeNow() < RestoreAt) return;
  WindowRestorer().RequestRestore(Window);
  if (Leaf != nullptr) Leaf->BodyAlpha = 1.0;
  // The fold's walk holds its next block by a weak link, so a ghost may end
  // inside its own process.
  Free(this);
}

void CLeafWindowTemp1::DrawBody(CBasicB* /*Block*/, const TVec3& Size, const TColor3f& Colour,
                                uint8_t Highlighted, const TMatrix& Matrix) {
  if (Leaf != nullptr) Leaf->DrawBody(Leaf, Size, Colour, Highlighted, Matrix);
}

CLeafWindowTemp1* NewWindowGhost(CLightB* ClassNode, const TBlockIdentifier& Name) {
  return new CLeafWindowTemp1(ClassNode, Name);
}

CLeafWindowTemp1* SpawnWindowGhost(CBasicB& Leaf, TWindowHandle Window, const TWindowPlacement& LastPlacement) {
  if (EffectDataRoot == nullptr) {
    WindowRestorer().RequestRestore(Window);
    return nullptr;
  }
  CLeafWindowTemp1* Ghost = NewWindowGhost(LeafWindowTempNode, Leaf.Name);
  EffectDataRoot->AddChild(Ghost);
  const int64_t T = FrameTimeNow();
  Ghost->RestoreAt = T + GhostRestoreMicroseconds;
  Ghost->Leaf = &Leaf;
  Ghost->Window = Window;
  Leaf.BodyAlpha = 0;
  CIDouble16& W = Ghost->WorldMatrix;
  // All three start at the leaf's present matrix, so the ghost begins exactly where the hidden
  // picture was.
  W.From = W.Current = W.Target = Leaf.WorldMatrix.Current;
  W.StartTime = 1;
  W.LastTime = T - 1;
  W.Duration = GhostFlightMicroseconds;
  // At full size from the start: a new block's scale grows from zero, which
  // would shrink the picture and move the flight's end every frame.
  Ghost->Scale.From = Ghost->Scale.Current = Ghost->Scale.Target = {1, 1, 1};
  PlacementToGhostMatrix(LastPlacement, Ghost->TargetMatrix);
  Ghost->GlideUntil = T + GhostGlideMicroseconds;
  return Ghost;
}

void FreeWindowGhosts(const CBasicB* Leaf) {
  if (EffectDataRoot == nullptr) return;
  CLightB* Child = EffectDataRoot->ChildHead;
  while (Child != nullptr) {
    // Read before Free, which destroys the child together with its sibling link.
    CLightB* Next = Child->NextSibling;
    auto* Ghost = dynamic_cast<CLeafWindowTemp1*>(Child);
    if (Ghost != nullptr && Ghost->Leaf == Leaf) Free(Ghost);
    Child = Next;
  }
}
