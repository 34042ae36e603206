#include "windows/WindowPlacement.h"

#include "scene/DBGLMatrix.h"

namespace {

constexpr double PixelsPerUnit = 128;

bool MaximizedAtCorner(const TWindowPlacement& P) { return P.MaxPosition.X == -1 && P.MaxPosition.Y == -1; }

TWindowRect MaximizedRect(const TWindowPlacement& P, const TScreenMetrics& Metrics) {
  TWindowRect R;
  if (MaximizedAtCorner(P)) {
    R.Left = -Metrics.FrameX;
    R.Top = -Metrics.FrameY;
  } else {
    R.Left = P.MaxPosition.X;
    R.Top = P.MaxPosition.Y;
  }
  R.Right = R.Left + Metrics.WorkWidth;
  R.Bottom = R.Top + Metrics.WorkHeight;
  return R;
}

bool RestoresMaximized(const TWindowPlacement& P) {
  return P.ShowCmd == ShowMaximized ||
         (IsMinimizedShowCommand(P.ShowCmd) && (P.Flags & RestoreToMaximizedFlag) != 0);
}

bool UsesNormalPosition(const TWindowPlacement& P) {
  return P.ShowCmd == ShowNormal || P.ShowCmd == ShowNoActivate || P.ShowCmd == ShowRestore ||
         (IsMinimizedShowCommand(P.ShowCmd) && (P.Flags & RestoreToMaximizedFlag) == 0);
}

}  // namespace

TWindowRect WindowPlacementToRect(const TWindowPlacement& P, const TScreenMetrics& Metrics) {
  if (RestoresMaximized(P)) return MaximizedRect(P, Metrics);
  if (UsesNormalPosition(P)) return P.NormalPosition;
  return {};
}

void PlacementToGhostMatrix(const TWindowPlacement& P, TMatrix& M) {
  const TMatrix* Anchor = AnchorMatrixAt(0, 2, 0);
  M = Anchor != nullptr ? *Anchor : IdentityMatrix;
  if (RestoresMaximized(P)) {
    // The frame metrics of the classic look, as the window would sit at (-4, -4).
    if (MaximizedAtCorner(P)) {
      MatrixTranslate(M, 0.03125, 0.03125, 0);
    } else {
      MatrixTranslate(M, -P.MaxPosition.X / PixelsPerUnit, -P.MaxPosition.Y / PixelsPerUnit, 0);
    }
  } else if (UsesNormalPosition(P)) {
    MatrixTranslate(M, -P.NormalPosition.Left / PixelsPerUnit, -P.NormalPosition.Top / PixelsPerUnit, 0);
  }
}
