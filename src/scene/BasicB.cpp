/*
 * Supplies the default behaviour of a scene block: walking its children, measuring text,
 * projecting its face to the window, testing it for picking, and taking input. A pass over
 * children begins with FirstChild and goes on with NextChild or PrevChild, which share StartChild
 * and Ordinal as the state of the pass. ProjectAndPick turns a block's size and matrix into four
 * window corners and hands pickable blocks to RegisterPick, which updates the probes of the shared
 * RendererFrame. Focus and the control shelves are reached through FoldAccess, whose entries may
 * be null.
 */
#include "scene/BasicB.h"

#include <algorithm>
#include <cmath>

#include "render/DrawKit.h"
#include "render/FrameState.h"
#include "render/GlyphMetrics.h"
#include "render/Primitives.h"
#include "render/Texture.h"
#include "scene/DBGLMatrix.h"

TFoldAccess FoldAccess;

CBasicB* FoldContent(CFoldB1* Fold) {
  return Fold != nullptr && FoldAccess.ContentOf != nullptr ? FoldAccess.ContentOf(Fold) : nullptr;
}

// A null result matches no block being drawn, so ProjectAndPick highlights nothing while the focus
// is unknown.
CBasicB* FoldFocus(CFoldB1* Fold) {
  return Fold != nullptr && FoldAccess.FocusOf != nullptr ? FoldAccess.FocusOf(Fold) : nullptr;
}

CBasicB::CBasicB(CLightB* Owner, const TBlockIdentifier& Name)
    : CLightB(Owner, Name), LabelPainter(DefaultLabelPainter) {
  Fade.SetTarget(1.0);
  StateStage.SetDirection(1);
}

CBasicB::~CBasicB() {
  Unlink();
  FreeChildren();
}

// Children of a scene block are scene blocks.
namespace {

// The cast is unchecked, so a node of another type must not be linked below a block; null stays
// null.
CBasicB* AsBlock(CLightB* Node) { return static_cast<CBasicB*>(Node); }

bool IsOrdered(const CBasicB* Block) { return Block->FocusOrdered != 0 || Block->Ordered != 0; }

// Forward over hidden siblings from Node, stopping at Stop.
CBasicB* SkipHiddenForward(CLightB* Node, const CBasicB* Stop) {
  while (Node != nullptr && AsBlock(Node)->Hidden != 0 && Node != Stop) Node = Node->NextSibling;
  return AsBlock(Node);
}

// Stop is returned even when it is hidden. The circular walks need this to notice that they are
// back at their start.
CBasicB* SkipHiddenBackward(CLightB* Node, const CBasicB* Stop) {
  while (Node != nullptr && AsBlock(Node)->Hidden != 0 && Node != Stop) Node = Node->PrevSibling;
  return AsBlock(Node);
}

// Compares pointers only: StartChild is a plain reference and may name a
// block that has been freed since the pass that set it.
bool IsChild(const CBasicB* Block, const CBasicB* Node) {
  for (const CLightB* C = Block->ChildHead; C != nullptr; C = C->NextSibling)
    if (C == Node) return true;
  return false;
}

// Without a frame this gives 0, which equals the initial FocusFrame.
int32_t CurrentFrameNumber() { return RendererFrame != nullptr ? RendererFrame->FrameNumber : 0; }

}  // namespace

// An unordered block starts at its list head, hidden or not, and leaves StartChild alone. An
// ordered one records its start there, so a second ordered pass over the same block, begun before
// the first ends, would move the point where the first one stops.
CBasicB* CBasicB::FirstChild(CBasicB* Block, CBasicB*& Child) {
  if (!IsOrdered(Block)) {
    Child = AsBlock(Block->ChildHead);
    if (Child != nullptr) Child->Ordinal = 0;
    return Child;
  }
  // The focus path counts only if it was marked in the current frame. The search does not wrap: if
  // FocusPathChild and all siblings after it are hidden, the pass is empty.
  if (Block->FocusOrdered != 0 && Block->FocusFrame == CurrentFrameNumber()) {
    Child = SkipHiddenForward(Block->FocusPathChild, nullptr);
  } else {
    Child = SkipHiddenForward(Block->ChildHead, nullptr);
    if (Child != nullptr) {
      // Ordinals left by the last pass decide, so the order survives after the focus path lapses.
      // With A=2, B=0, C=1 the pass starts at B and numbers B, C, A as 0, 1, 2 again. New blocks
      // hold NoLimit and so do not displace a numbered one; ties go to the earlier sibling.
      for (CLightB* N = Child->NextSibling; N != nullptr; N = N->NextSibling) {
        const CBasicB* B = AsBlock(N);
        if (B->Hidden == 0 && B->Ordinal < Child->Ordinal) Child = AsBlock(N);
      }
    }
  }
  Block->StartChild = Child;
  if (Child != nullptr) Child->Ordinal = 0;
  return Child;
}

CBasicB* CBasicB::NextChild(CBasicB* Block, CBasicB*& Child) {
  if (Child == nullptr) return nullptr;
  CBasicB* const Start = Block->StartChild;
  if (!IsOrdered(Block)) {
    // Unordered passes end at the end of the list and give out no ordinals.
    Child = SkipHiddenForward(Child->NextSibling, Start);
    return Child;
  }
  // Unsigned arithmetic avoids signed overflow should Child still hold NoLimit.
  const int32_t N = static_cast<int32_t>(static_cast<uint32_t>(Child->Ordinal) + 1u);
  CBasicB* C = SkipHiddenForward(Child->NextSibling, Start);
  // A start child that is no longer in the list would let the walk circle for
  // ever; the end of the list ends the pass then.
  if (C == nullptr && IsChild(Block, Start)) C = SkipHiddenForward(Block->ChildHead, Start);
  // Meeting the start again closes the circle. Child becomes null, so a further call also returns
  // null.
  if (C == nullptr || C == Start) {
    Child = nullptr;
    return nullptr;
  }
  Child = C;
  Child->Ordinal = N;
  return Child;
}

// Runs the circle the other way from the same start: for A, B, C with start B, calls beginning at
// B give A, then C, then null. Ordinals stay as FirstChild and NextChild set them.
CBasicB* CBasicB::PrevChild(CBasicB* Block, CBasicB*& Child) {
  if (Child == nullptr) return nullptr;
  CBasicB* const Start = Block->StartChild;
  if (!IsOrdered(Block)) {
    Child = SkipHiddenBackward(Child->PrevSibling, Start);
    return Child;
  }
  CBasicB* C = SkipHiddenBackward(Child->PrevSibling, Start);
  if (C == nullptr && IsChild(Block, Start)) C = SkipHiddenBackward(LastSibling(Block->ChildHead), Start);
  if (C == nullptr || C == Start) {
    Child = nullptr;
    return nullptr;
  }
  Child = C;
  return Child;
}

// Width is the sum of the advances and height that of the tallest glyph, all on one line. Empty
// text or a font index out of range yields just the 0.1 thickness.
void CBasicB::MeasureText(std::string_view Text, int32_t FontIndex, TVec3& Size) {
  Size = {0, 0, 0.1};
  if (FontIndex < 0 || FontIndex >= FontCount) return;
  const TFontGlyphs& Font = GlyphMetrics[static_cast<size_t>(FontIndex)];
  for (const char Ch : Text) {
    const TGlyphMetric& G = GlyphOf(Font, Ch);
    Size[0] += G.Advance;
    Size[1] = std::max(Size[1], G.Height);
  }
}

std::string CBasicB::GetDisplayName() { return Name; }

// Drawing

void CBasicB::DrawBody(CBasicB* Block, const TVec3& Size, const TColor3f& Colour, uint8_t /*Highlighted*/,
                       const TMatrix& Matrix) {
  DrawDefaultBody(Block, Size, Colour, Matrix);
}

void CBasicB::DrawControls(const TVec3& /*Size*/, const TMatrix& Matrix) {
  static constexpr TVec3 Zero{};
  static constexpr TColor3f Black{};
  TMatrix M = Matrix;
  // A box reaches from its origin towards negative x, so M moves by the shelf's own width before
  // drawing. Shelves 2 and 3 wide get origins at 2 and 5 and fill 0 to 2 and 2 to 5. A null shelf
  // leaves no gap.
  const auto Beside = [&M](CBasicB* Shelf) {
    if (Shelf == nullptr) return;
    const double W = Shelf->Layout.Shown[0];
    for (int R = 0; R < 3; ++R) M[12 + R] += M[R] * W;
    Shelf->ProcessBlock(Shelf, Unbounded, Zero, 2, Black, 2.0, M);
  };
  Beside(FoldAccess.OrientShelf);
  Beside(FoldAccess.Controls2Shelf);
}

// Projection and picking

void CBasicB::ProjectAndPick(CBasicB* Block, uint8_t& Highlighted, TColor3f& Colour, const TVec3& Size,
                             const TMatrix& Matrix) {
  // Cleared first, so a block stays off screen when the early return is taken.
  Block->OnScreen = 0;
  if (DrawingFold == nullptr || RendererFrame == nullptr) return;
  const CFrameState& F = *RendererFrame;
  const TMatrix C = MatrixMultiply(F.Projection, Matrix);
  const double W = Size[0], H = Size[1];
  // The corners run round the outline, as PointInPolygon requires. The face lies at z = 0, which
  // is why the third matrix column is missing from the product below.
  const double Local[4][2] = {{0, 0}, {0, -H}, {-W, -H}, {-W, 0}};
  TQuadCorners Corners;
  for (int I = 0; I < 4; ++I) {
    const double X = Local[I][0], Y = Local[I][1];
    double Clip[4];
    for (int R = 0; R < 4; ++R) Clip[R] = C[R] * X + C[4 + R] * Y + C[12 + R];
    if (Clip[3] == 0) {
      Corners[I] = {0, 0, 0};
      continue;
    }
    const double NX = Clip[0] / Clip[3], NY = Clip[1] / Clip[3], NZ = Clip[2] / Clip[3];
    // Maps -1..1 to the viewport and depth to 0..1: with a viewport at x 0 and 800 wide, NX = 0.5
    // gives 600.
    Corners[I] = {(NX * 0.5 + 0.5) * F.Viewport[2] + F.Viewport[0], (NY * 0.5 + 0.5) * F.Viewport[3] + F.Viewport[1],
                  (1 + NZ) * 0.5};
  }
  // Only x and y are widened below; z remains that of corner 0, and RegisterPick does not read it.
  TVec3 BoxMin = Corners[0], BoxMax = Corners[0];
  for (int I = 1; I < 4; ++I) {
    for (int A = 0; A < 2; ++A) {
      BoxMin[A] = std::min(BoxMin[A], Corners[I][A]);
      BoxMax[A] = std::max(BoxMax[A], Corners[I][A]);
    }
  }
  const double VX = F.ViewRect[0], VY = F.ViewRect[1];
  // The test uses the upright bounding box, so a tilted face may count as on screen when only its
  // box overlaps the view.
  Block->OnScreen =
      RectsOverlap(BoxMin[0], BoxMin[1], BoxMax[0], BoxMax[1], VX, VY, VX + F.ViewRect[2], VY + F.ViewRect[3])
          ? 1
          : 0;
  // Every block registers with the frame state's probes the same way, so the
  // block itself stands in for the renderer here.
  if (Block->Pickable != 0) Block->RegisterPick(Block, BoxMin, BoxMax, Corners);
  if (FoldFocus(DrawingFold) == Block) {
    Colour = {90.0f / 255, 198.0f / 255, 79.0f / 255};
    Highlighted = 1;
  }
}

bool PointInPolygon(int32_t Count, const TVec3* Points, double X, double Y) {
  bool Inside = false;
  for (int32_t I = 0, J = Count - 1; I < Count; J = I++) {
    const double XI = Points[I][0], YI = Points[I][1], XJ = Points[J][0], YJ = Points[J][1];
    if (YI < YJ) {
      if (YI <= Y && Y <= YJ && (XJ - XI) * (Y - YI) < (YJ - YI) * (X - XI)) Inside = !Inside;
    } else if (YI > YJ) {
      if (YJ <= Y && Y <= YI && (XJ - XI) * (Y - YI) > (YJ - YI) * (X - XI)) Inside = !Inside;
    }
  }
  return Inside;
}

void CBasicB::RegisterPick(CBasicB*& Block, const TVec3& BoxMin, const TVec3& BoxMax,
                           const TQuadCorners& Corners) {
  if (RendererFrame == nullptr) return;
  // The plane of corners 0, 1 and 3, met by the vertical ray through the point.
  const TVec3 E1{Corners[1][0] - Corners[0][0], Corners[1][1] - Corners[0][1], Corners[1][2] - Corners[0][2]};
  const TVec3 E2{Corners[3][0] - Corners[0][0], Corners[3][1] - Corners[0][1], Corners[3][2] - Corners[0][2]};
  TVec3 Normal{E1[1] * E2[2] - E1[2] * E2[1], E1[2] * E2[0] - E1[0] * E2[2], E1[0] * E2[1] - E1[1] * E2[0]};
  const double Length = std::sqrt(Normal[0] * Normal[0] + Normal[1] * Normal[1] + Normal[2] * Normal[2]);
  // A face collapsed to a line or point keeps a zero normal, which makes Along 0 below.
  if (Length != 0)
    for (double& V : Normal) V /= Length;
  constexpr double RayNear = -100000000.0, RayFar = 100000000.0;
  for (TPickProbe& Probe : RendererFrame->PickProbes) {
    const double PX = Probe.PointX, PY = Probe.PointY;
    if (PX < BoxMin[0] || PX > BoxMax[0] || PY < BoxMin[1] || PY > BoxMax[1]) continue;
    if (!PointInPolygon(4, Corners.data(), PX, PY)) continue;
    // B - A is (0, 0, RayFar - RayNear).
    const double Along = Normal[2] * (RayFar - RayNear);
    // Kept when the plane is parallel to the ray. It lies far behind the usual 0..1 depths, so
    // such a block loses to an ordinary hit.
    double Depth = 1000000.0;
    if (Along != 0) {
      const double ToPlane = Normal[0] * (Corners[0][0] - PX) + Normal[1] * (Corners[0][1] - PY) +
                             Normal[2] * (Corners[0][2] - RayNear);
      // Gives the plane's depth at the probe point: a face lying flat at 0.3 has ToPlane / Along =
      // (0.3 + 1e8) / 2e8, which leads back to 0.3.
      Depth = RayNear + (RayFar - RayNear) * ToPlane / Along;
    }
    CLightB* const Holder = Probe.HitLink->Target.load(std::memory_order_acquire);
    // The nearer block wins and equal depths keep the earlier one. An empty probe accepts a block
    // whatever Depth it still holds.
    if (Holder == nullptr || Depth < Probe.Depth) {
      // A probe that already holds this block keeps its link: assigning it
      // again would free and remake the link when the probe is its only holder.
      if (Holder != Block) HandleAssign(Probe.HitLink, Block);
      Probe.Fold = DrawingFold;
      Probe.Depth = Depth;
    }
  }
}

int32_t CBasicB::ChildDepth(int32_t Depth) { return Depth; }

// Call once per frame for a block: a second call would find LastFrame unequal to PrevFrameNumber
// and reset the size again. A block last seen in frame 7 and back in frame 10 has its size zeroed
// in 10 and its placement joint in 11.
void CBasicB::FrameSync(CBasicB* Block) {
  if (RendererFrame == nullptr) return;
  const CFrameState& F = *RendererFrame;
  if (Block->LastFrame != F.PrevFrameNumber) {
    TVec3 Out;
    Block->LayoutSize.SetTarget({0, 0, 0}, Out);
    // Start, current and target values are all overwritten, so nothing glides on from the size
    // before the gap.
    Block->LayoutSize.From = Block->LayoutSize.Current = Block->LayoutSize.Target = TVec3{};
    Block->ResetPending = 1;
  } else if (Block->ResetPending != 0) {
    TJoint Out;
    Block->PlacementJoint.SetTarget(ZeroJoint, Out);
    Block->PlacementJoint.From = Block->PlacementJoint.Current = Block->PlacementJoint.Target = ZeroJoint;
    Block->ResetPending = 0;
  }
  Block->LastFrame = F.FrameNumber;
}

void CBasicB::AdjustChildJoint(CBasicB* /*Child*/, TJoint& /*Joint*/, int32_t /*Index*/, int32_t /*Count*/) {}

// Input hooks

void CBasicB::HandleKeyDown(TWindowHandle, uintptr_t) {}
void CBasicB::HandleChar(TWindowHandle, uintptr_t) {}

void CBasicB::HandleLeftDown(TWindowHandle, int32_t X, int32_t Y) {
  // A press on a direct child of ControlsUp changes neither the focus nor the stored pointer
  // position.
  if (Parent != nullptr && Parent == FoldAccess.ControlsUp) return;
  if (ActiveFold != nullptr && FoldAccess.FocusByPress != nullptr) FoldAccess.FocusByPress(ActiveFold, this);
  if (RendererFrame != nullptr) {
    RendererFrame->PointerX = X;
    // Turns Y counted from the top into a height from the bottom: 10 in a view 600 high becomes
    // 590.
    RendererFrame->PointerY = RendererFrame->ViewRect[3] - Y;
  }
}

void CBasicB::HandleLeftUp(TWindowHandle, int32_t, int32_t) {}
void CBasicB::HandleRightDown(TWindowHandle, int32_t, int32_t) {}
void CBasicB::HandleRightUp(TWindowHandle, int32_t, int32_t) {}
void CBasicB::HandleLeftDblClick(TWindowHandle, int32_t, int32_t) {}
void CBasicB::HandleRightDblClick(TWindowHandle, int32_t, int32_t) {}
void CBasicB::HandleMouseMove(int32_t, int32_t) {}
void CBasicB::HandleWheel(TWindowHandle, int16_t, uint32_t) {}
void CBasicB::HandleFocusLost() {}
