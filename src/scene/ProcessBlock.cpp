// The per-frame process of a scene block: animation, box, matrix, picking,
// the label box and the children, the body. Everything lives in the call's
// own frame; nothing is allocated.
#include <cmath>
#include <numbers>

#include "render/FrameState.h"
#include "render/Texture.h"
#include "scene/BasicB.h"
#include "scene/DBJoint.h"

// A picture of 256 by 128 pixels needs 2 by 1 units, 0.1 deep. A missing or invalid one needs
// nothing.
TVec3 PictureNeed(const TTexture* Picture) {
  constexpr double PixelsPerUnit = 128;
  constexpr double NaturalDepth = 0.1;
  if (Picture == nullptr || Picture->Valid == 0) return {};
  return {Picture->Width / PixelsPerUnit, Picture->Height / PixelsPerUnit, NaturalDepth};
}

// Equals M x Scale(S): the translation column stays, so the block scales about its own origin.
void ScaleColumns(TMatrix& M, const TVec3& S) {
  for (int Col = 0; Col < 3; ++Col)
    for (int R = 0; R < 4; ++R) M[4 * Col + R] *= S[Col];
}

namespace {

// M := M x Translate(T), rows 1 to 3 of the translation column.
void TranslateBy(TMatrix& M, double X, double Y, double Z) {
  // M[15] is left alone, which is exact as long as M's bottom row is 0, 0, 0, 1.
  for (int R = 0; R < 3; ++R) M[12 + R] += X * M[R] + Y * M[4 + R] + Z * M[8 + R];
}

// M := M x R for glRotate's R about the unit axis (X, Y, Z).
void RotateBy(TMatrix& M, double S, double C, double X, double Y, double Z) {
  const double T = 1 - C;
  const double R[3][3] = {{X * X * T + C, X * Y * T + Z * S, X * Z * T - Y * S},
                          {X * Y * T - Z * S, Y * Y * T + C, Y * Z * T + X * S},
                          {X * Z * T + Y * S, Y * Z * T - X * S, Z * Z * T + C}};
  for (int Row = 0; Row < 4; ++Row) {
    // The three old values are read before the columns are overwritten in place. For 90 degrees
    // about z, column 0 becomes the old column 1 and column 1 the negated old column 0.
    const double A = M[Row], B = M[4 + Row], D = M[8 + Row];
    for (int Col = 0; Col < 3; ++Col) M[4 * Col + Row] = A * R[Col][0] + B * R[Col][1] + D * R[Col][2];
  }
}

bool SameColour(const TColor3f& A, const TColor3f& B) { return A.R == B.R && A.G == B.G && A.B == B.B; }

int64_t FrameTimeNow() { return RendererFrame->FrameTime.load(std::memory_order_relaxed); }

}  // namespace

void ApplyJoint(TMatrix& M, const TJoint& J, const TVec3& S) {
  // The relative part is a share of the size: 0.5 of a size of 4 plus an absolute 1 moves by 3.
  const double TX = J.TranslationRelative[0] * S[0] + J.TranslationAbsolute[0];
  const double TY = J.TranslationRelative[1] * S[1] + J.TranslationAbsolute[1];
  const double TZ = J.TranslationRelative[2] * S[2] + J.TranslationAbsolute[2];
  if (TX != 0 || TY != 0 || TZ != 0) TranslateBy(M, TX, TY, TZ);
  if (J.Angle == 0) return;
  const double N = std::sqrt(J.Axis[0] * J.Axis[0] + J.Axis[1] * J.Axis[1] + J.Axis[2] * J.Axis[2]);
  // A zero axis has no direction, and dividing by its length would fill M with NaN.
  if (N == 0) return;
  // Without a rotation the pivot's two translations cancel; they are skipped.
  const double A = std::numbers::pi * J.Angle / 180;
  const double Sin = std::sin(A), Cos = std::cos(A);
  const double PX = J.PivotRelative[0] * S[0] + J.PivotAbsolute[0];
  const double PY = J.PivotRelative[1] * S[1] + J.PivotAbsolute[1];
  const double PZ = J.PivotRelative[2] * S[2] + J.PivotAbsolute[2];
  const bool Pivot = PX != 0 || PY != 0 || PZ != 0;
  // M is multiplied from the right, so the pivot goes in first and its inverse last; the pivot
  // point then stays in place during the turn.
  if (Pivot) TranslateBy(M, PX, PY, PZ);
  RotateBy(M, Sin, Cos, J.Axis[0] / N, J.Axis[1] / N, J.Axis[2] / N);
  if (Pivot) TranslateBy(M, -PX, -PY, -PZ);
}

// Places the block with the size its previous process stored, gathers the new need in W while
// walking label and children, and stores W at the very end. Everything read from Layout before
// that is therefore one process old. RendererFrame must be set.
void CBasicB::ProcessBlock(CBasicB* Block, const TVec3& ExtentArg, const TVec3& GrowToArg, int32_t Depth,
                           const TColor3f& ColourArg, double D, const TMatrix& Matrix) {
  // Copied on entry: the caller may pass fields of this very block.
  const TVec3 Extent = ExtentArg;
  TVec3 GrowTo = GrowToArg;
  const TColor3f Given = ColourArg;
  CBasicB& B = *Block;
  const CFrameState& Frame = *RendererFrame;

  // Step 1.
  B.Stage.Update();
  // Read before FrameSync, so that step 19 can test the flag both before and after it.
  const bool WasResetPending = B.ResetPending != 0;
  B.FrameSync(Block);

  // Step 2.
  if (Depth <= 0 || B.Hidden != 0) {
    TVec3 Shown;
    // The shown size glides to zero, while Need and Size drop to zero at once and free the place
    // in the parent's next layout.
    B.LayoutSize.SetTarget({0, 0, 0}, Shown);
    B.Layout = {.Need = {}, .Size = {}, .Shown = Shown, .ChildGrowTo = {}, .ChildExtent = Unbounded};
    return;
  }

  // Step 3.
  uint8_t Highlighted = 0;
  // A child whose colour equals the one its parent passed takes AltColour, so the two stay
  // distinguishable.
  TColor3f Colour = B.Parent != nullptr && SameColour(Given, B.Colour) ? B.AltColour : B.Colour;

  // Step 4.
  --Depth;

  // Step 5.
  TVec3 Ratio;
  for (int A = 0; A < 3; ++A) {
    const double Last = B.Layout.Size[A];
    // Shrinks only: a last size of 4 in an extent of 2 gives 0.5, while a size that fits gives 1.
    // The test for zero guards the division.
    Ratio[A] = Last > 0 && Last > Extent[A] ? Extent[A] / Last : 1;
  }
  TVec3 ScaleNow;
  B.Scale.SetTarget(Ratio, ScaleNow);
  TMatrix M = Matrix;
  ScaleColumns(M, ScaleNow);

  // Step 6.
  TBoxLayout W{.Need = PictureNeed(B.Picture), .Size = {}, .Shown = {}, .ChildGrowTo = {}, .ChildExtent = Unbounded};

  // Step 7.
  TVec3 Pos{0, 0, 0};
  TVec3 Room{0, 0, 0};
  const TVec3 Margins = B.LayoutMode == 0 ? B.Margins : TVec3{0, 0, 0};
  if (B.LayoutMode == 1) GrowTo = {0, 0, 0};
  if (B.LayoutMode == 0) {
    Room = B.Layout.Size;
    // With a size of 10 and a margin of 1, Pos is 1, Room 8 and Need grows by 2.
    for (int A = 0; A < 3; ++A) {
      Pos[A] += Margins[A];
      Room[A] -= Margins[A];
      Room[A] -= Margins[A];
      W.Need[A] += Margins[A];
      W.Need[A] += Margins[A];
    }
  } else if (B.LayoutMode == 1) {
    for (int A = 0; A < 3; ++A) Room[A] = Extent[A] == Unbounded[A] ? B.DefaultExtent[A] : Extent[A];
    W.Need = Room;
  }

  // Step 8.
  const int64_t GlideUntil = B.GlideUntil;
  // Taken before the matrix is updated, so this is the time of the previous update.
  const int64_t LastUpdate = B.WorldMatrix.LastTime;
  // Up to GlideUntil a changed target starts a new transition. For GlideWindow after it only the
  // target moves, so the running transition can finish on a moving block. Later the matrix follows
  // M directly.
  if (GlideUntil + GlideWindow > LastUpdate) {
    if (LastUpdate > GlideUntil) {
      B.WorldMatrix.Target = M;
      B.WorldMatrix.Update();
    } else {
      TMatrix Out;
      B.WorldMatrix.SetTarget(M, Out);
    }
    M = B.WorldMatrix.Current;
  } else {
    // All three are written so that the matrix is at rest, and a later glide starts from where the
    // block really is.
    B.WorldMatrix.From = B.WorldMatrix.Current = B.WorldMatrix.Target = M;
    B.WorldMatrix.StartTime = B.WorldMatrix.LastTime = FrameTimeNow();
  }

  // Step 9.
  TJoint JointOut;
  if (B.FocusFrame == Frame.FrameNumber) {
    B.HoverStage.SetDirection(0);
    if (B.StateFromTrail != 0)
      B.StateStage.Update();
    else
      B.StateStage.SetDirection(1);
    // JointOut is never read; steps 11 and 13 use the joints' Current.
    B.StateJoint.SetTargetDuration(JointPresetAt(B.StateStage.Steps, B.StateSet, B.StateStage.Step),
                                   B.StateStage.StepLength, JointOut);
    B.HoverJoint.SetTargetDuration(JointPresetAt(B.HoverStage.Steps, B.HoverSet, B.HoverStage.Step),
                                   B.HoverStage.StepLength, JointOut);
  } else {
    B.HoverStage.SetDirection(1);
    B.HoverJoint.SetTargetDuration(JointPresetAt(B.HoverStage.Steps, B.HoverSet, B.HoverStage.Step),
                                   B.HoverStage.StepLength, JointOut);
    B.StateStage.Update();
    B.StateJoint.SetTargetDuration(JointPresetAt(B.StateStage.Steps, B.StateSet, B.StateStage.Step),
                                   B.StateStage.StepLength, JointOut);
  }

  // Step 10: an off-screen parent takes the subtree out of picking and drawing,
  // except for the fold's own content.
  const CBasicB* ParentBlock = static_cast<const CBasicB*>(B.Parent);
  // The parent's flag is already settled for this frame, because parents run before their
  // children. Layout still goes on below, so sizes stay current off screen.
  if (ParentBlock != nullptr && ParentBlock->OnScreen == 0 && Block != FoldContent(DrawingFold)) {
    B.OnScreen = 0;
  } else {
    // Step 11.
    ApplyJoint(M, B.HoverJoint.Current, B.Layout.Shown);
    // Step 12.
    TMatrix PM = M;
    // Layout positions run toward the negative axes, hence the minus. Picking sees the hover joint
    // but not the state joint, which moves only what is drawn afterwards.
    TranslateBy(PM, -Margins[0], -Margins[1], -Margins[2]);
    B.ProjectAndPick(Block, Highlighted, Colour, B.Layout.Shown, PM);
    // Step 13.
    ApplyJoint(M, B.StateJoint.Current, B.Layout.Shown);
  }

  // Step 14.
  CBasicB* Child = nullptr;
  B.FirstChild(Block, Child);
  TJoint J = ZeroJoint;
  if (Child != nullptr || B.NoLabel == 0) {
    if (B.LayoutMode == 0) {
      // A second inset, between the shown box and its contents: the size of 10 with margin 1 now
      // has Pos 2, Room 6 and Need up by 4.
      for (int A = 0; A < 3; ++A) {
        Pos[A] += Margins[A];
        Room[A] -= Margins[A];
        Room[A] -= Margins[A];
        W.Need[A] += Margins[A];
        W.Need[A] += Margins[A];
      }
    }
    int32_t ChildIndex = 0;
    bool LabelDone = false;
    if (Depth > 0) {
      // Steps 15 to 17.
      TMatrix CM;
      TChildBox X;
      // Hidden children and the label do not count toward MaxChildren. If that limit is reached
      // first, a label still waiting is left out for this frame.
      while ((Child != nullptr || !(LabelDone || B.NoLabel != 0)) && ChildIndex < B.MaxChildren) {
        // Starting again from M keeps one child's joint from carrying over to the next.
        CM = M;
        // LabelPosition 5 with two children puts the label after the second. A null Child always
        // ends up here, since the loop then runs only for a pending label; the branches below may
        // use Child freely.
        if (!LabelDone && B.NoLabel == 0 && (ChildIndex == B.LabelPosition || Child == nullptr)) {
          B.LayoutChild(nullptr, W, B.LabelLayout, Margins, Margins, B.LayoutMode, B.Align, B.LabelDockSide,
                        B.LabelFixedSize, B.LabelProportion, Pos, Room, X);
          for (int A = 0; A < 3; ++A) J.TranslationAbsolute[A] = -X.Pos[A];
          B.BoxJoint.SetTarget(J, JointOut);
          ApplyJoint(CM, B.BoxJoint.Current, B.Layout.Shown);
          if (B.LayoutMode == 1) B.Layout.ChildExtent = X.Ext;
          // Depth + 1 restores the depth this block was called with, so the label is not cut off
          // one level early.
          if (B.LabelPainter != nullptr)
            B.LabelPainter->ProcessBlock(Block, B.Layout.ChildExtent, B.Layout.ChildGrowTo, Depth + 1, Colour, D,
                                         CM);
          LabelDone = true;
        } else if (Child->Hidden != 0) {
          B.NextChild(Block, Child);
        } else {
          // Child->Layout comes from the child's previous process, so a change of size climbs the
          // tree by one level per frame.
          B.LayoutChild(Child, W, Child->Layout, Margins, Margins, B.LayoutMode, B.Align, Child->DockSide,
                        Child->FixedSize, Child->Proportion, Pos, Room, X);
          for (int A = 0; A < 3; ++A) J.TranslationAbsolute[A] = -X.Pos[A];
          // ChildCount is the previous count, as this frame's is known only after the loop.
          B.AdjustChildJoint(Child, J, ChildIndex, B.ChildCount);
          Child->PlacementJoint.SetTarget(J, JointOut);
          ApplyJoint(CM, Child->PlacementJoint.Current, Child->Layout.Shown);
          if (B.LayoutMode == 1) B.Layout.ChildExtent = X.Ext;
          Child->ProcessBlock(Child, B.Layout.ChildExtent, B.Layout.ChildGrowTo, B.ChildDepth(Depth), Colour, D,
                              CM);
          ++ChildIndex;
          // Child is still needed after its process to find the next one, so it must not free
          // itself there.
          B.NextChild(Block, Child);
        }
      }
    }
    // Step 18.
    B.ChildCount = ChildIndex;
  }

  // Step 19: a block back from a missed frame shows nothing for two frames,
  // while its size and place restart from zero.
  if (!WasResetPending && B.ResetPending == 0) {
    // The children used copies of M, so it can now be moved to the shown box's corner for the
    // body.
    TranslateBy(M, -Margins[0], -Margins[1], -Margins[2]);
    if (B.OnScreen != 0) {
      if (DrawingFold != nullptr && DrawingFold == ActiveFold && Highlighted != 0)
        B.DrawControls(B.Layout.Shown, M);
      if (B.NoBody == 0) B.DrawBody(Block, B.Layout.Shown, Colour, Highlighted, M);
    }
  }

  // Step 20.
  ::GrowToFit(Block, Extent, GrowTo, Margins, W);

  // Step 21.
  TVec3 Shown;
  // Only Shown glides. Size takes its new value at once, so the next layout works with the final
  // room while the drawn box catches up.
  B.LayoutSize.SetTarget(W.Shown, Shown);
  W.Shown = Shown;
  B.Layout = W;
}
