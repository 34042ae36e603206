/*
 * Turns a window placement into the matrix where its ghost lands, and a normal rectangle into
 * screen coordinates. The matrix starts at an anchor and moves by the maximized or the normal
 * corner, whichever the show command and flags select.
 */
#include "windows/WindowPlacement.h"

#include "scene/DBGLMatrix.h"

namespace {

constexpr double PixelsPerUnit = 128;

bool RestoresMaximized(const TWindowPlacement& P) {
  // A minimized window counts here only with the restore flag set, and in UsesNormalPosition only
  // without it.
  return P.ShowCmd == SwShowMaximized || (IsMinimizedShow(P.ShowCmd) && (P.Flags & WpfRestoreToMaximized) != 0);
}

bool UsesNormalPosition(const TWindowPlacement& P) {
  return P.ShowCmd == SwShowNormal || P.ShowCmd == SwShowNoActivate || P.ShowCmd == SwRestore ||
         (IsMinimizedShow(P.ShowCmd) && (P.Flags & WpfRestoreToMaximized) == 0);
}

}  // namespace

TWindowRect NormalRectOnScreen(const TWindowRect& Normal, uint32_t ExStyle, TScreenPoint WorkOffset) {
  if ((ExStyle & WsExToolWindow) != 0) return Normal;
  return {Normal.Left + WorkOffset.X, Normal.Top + WorkOffset.Y, Normal.Right + WorkOffset.X,
          Normal.Bottom + WorkOffset.Y};
}

void PlacementToGhostMatrix(const TWindowPlacement& P, TMatrix& M) {
  const TMatrix* Anchor = AnchorMatrixAt(0, 2, 0);
  M = Anchor != nullptr ? *Anchor : IdentityMatrix;
  // A show command in neither group, such as SwHide, leaves the ghost on the anchor.
  if (RestoresMaximized(P)) {
    // A maximized window at (-1, -1) hangs its frame off the screen: the
    // classic frame of 4 pixels.
    if (P.MaxX == -1 && P.MaxY == -1) {
      // The corner lies at -4 pixels, and 4 / 128 = 0.03125.
      MatrixTranslate(M, 0.03125, 0.03125, 0);
    } else {
      MatrixTranslate(M, -P.MaxX / PixelsPerUnit, -P.MaxY / PixelsPerUnit, 0);
    }
  } else if (UsesNormalPosition(P)) {
    MatrixTranslate(M, -P.NormalPosition.Left / PixelsPerUnit, -P.NormalPosition.Top / PixelsPerUnit, 0);
  }
}
