/*
 * Finds the scene plane for each depth level by bisection through the projector, and carries the
 * view's corners back onto that plane. BuildDepthTable commits the finished levels to DepthTable,
 * then places the anchors by interpolating between those corners and refills the index tables.
 * AnchorMatrixAt reads the result and returns nullptr until BuildAnchorMatrices has filled
 * MatrixTable. The matrix and rectangle routines keep no state of their own.
 */
#include "scene/DBGLMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <utility>

#include "scene/DBJoint.h"

std::array<TDepthLevel, DepthLevelCount> DepthTable{};
std::array<TMatrix, AnchorCount> AnchorMatrices{};
MGLMatrix MatrixTable;

namespace {

using TVec4 = std::array<double, 4>;

// Sums M's columns weighted by V, so V[3] = 1 applies the translation in elements 12 to 14 and
// V[3] = 0 would drop it.
TVec4 Transform(const TMatrix& M, const TVec4& V) {
  TVec4 Out{};
  for (int I = 0; I < 4; ++I)
    Out[I] = M[I] * V[0] + M[4 + I] * V[1] + M[8 + I] * V[2] + M[12 + I] * V[3];
  return Out;
}

bool AllFinite(const double* Values, size_t Count) {
  return std::all_of(Values, Values + Count, [](double V) { return std::isfinite(V); });
}

bool LevelFinite(const TDepthLevel& D) {
  return std::isfinite(D.Z) && std::isfinite(D.WindowDepth) && AllFinite(D.BottomLeft.data(), 3) &&
         AllFinite(D.BottomRight.data(), 3) && AllFinite(D.TopLeft.data(), 3) && AllFinite(D.TopRight.data(), 3);
}

template <typename T>
const T* Entry(const std::vector<T>& Items, int32_t Index) {
  // The sign is tested before the cast, since a negative index would become a huge unsigned value.
  if (Index < 0 || static_cast<size_t>(Index) >= Items.size()) return nullptr;
  return &Items[static_cast<size_t>(Index)];
}

// The search brackets every plane between a bound behind the eye, where the
// ratio is negative, and the far end of the frustum.
constexpr double SearchNear = -49.99;
constexpr double SearchFar = 2000.0;
// Halving the range of 2049.99 units 65 times leaves less than 1e-16, so the two bounds
// practically meet.
constexpr int SearchSteps = 65;

}  // namespace

// Column J of the result is A applied to column J of B, so a point multiplied by the product goes
// through B first, then A.
TMatrix MatrixMultiply(const TMatrix& A, const TMatrix& B) {
  TMatrix Out{};
  for (int J = 0; J < 4; ++J)
    for (int I = 0; I < 4; ++I)
      Out[4 * J + I] = A[I] * B[4 * J] + A[4 + I] * B[4 * J + 1] + A[8 + I] * B[4 * J + 2] +
                       A[12 + I] * B[4 * J + 3];
  return Out;
}

bool MatrixInvert(const TMatrix& M, TMatrix& Inverse) {
  // Gauss-Jordan elimination with partial pivoting, as GLU inverts.
  double A[4][8];
  for (int I = 0; I < 4; ++I)
    for (int J = 0; J < 4; ++J) {
      // The working array is indexed by row and column while M is column-major, hence the swapped
      // indices. The right half starts as the identity and ends as the inverse.
      A[I][J] = M[4 * J + I];
      A[I][J + 4] = I == J ? 1 : 0;
    }
  for (int Col = 0; Col < 4; ++Col) {
    int Pivot = Col;
    for (int Row = Col + 1; Row < 4; ++Row)
      if (std::fabs(A[Row][Col]) > std::fabs(A[Pivot][Col])) Pivot = Row;
    // The pivot is the largest remaining value of the column, so zero here means the whole rest is
    // zero and M is singular. Inverse has not been written yet.
    if (A[Pivot][Col] == 0) return false;
    if (Pivot != Col) std::swap(A[Pivot], A[Col]);
    // Taken before the loop, which turns A[Col][Col] itself into 1.
    const double Scale = 1 / A[Col][Col];
    for (double& V : A[Col]) V *= Scale;
    for (int Row = 0; Row < 4; ++Row) {
      if (Row == Col) continue;
      // A copy is needed because the subtraction below sets this very element to zero at K = Col.
      const double F = A[Row][Col];
      if (F == 0) continue;
      for (int K = 0; K < 8; ++K) A[Row][K] -= F * A[Col][K];
    }
  }
  for (int I = 0; I < 4; ++I)
    for (int J = 0; J < 4; ++J) Inverse[4 * J + I] = A[I][J + 4];
  return true;
}

TMatrix MatrixRotation(double Angle, const TVec3& Axis) {
  const double N = std::sqrt(Axis[0] * Axis[0] + Axis[1] * Axis[1] + Axis[2] * Axis[2]);
  if (N == 0) return IdentityMatrix;
  const double X = Axis[0] / N, Y = Axis[1] / N, Z = Axis[2] / N;
  const double A = Angle * std::numbers::pi / 180;
  const double S = std::sin(A), C = std::cos(A), T = 1 - C;
  // Each line of the initialiser is one column. For 90 degrees about z, S = 1 and C = 0, so the
  // first column is (0, 1, 0, 0) and the x axis turns onto y.
  return {X * X * T + C,     X * Y * T + Z * S, X * Z * T - Y * S, 0,
          X * Y * T - Z * S, Y * Y * T + C,     Y * Z * T + X * S, 0,
          X * Z * T + Y * S, Y * Z * T - X * S, Z * Z * T + C,     0,
          0,                 0,                 0,                 1};
}

TMatrix MatrixFrustum(double Left, double Right, double Bottom, double Top, double Near, double Far) {
  TMatrix M{};
  M[0] = 2 * Near / (Right - Left);
  M[5] = 2 * Near / (Top - Bottom);
  M[8] = (Right + Left) / (Right - Left);
  M[9] = (Top + Bottom) / (Top - Bottom);
  M[10] = -(Far + Near) / (Far - Near);
  // Makes w the negated eye z, so points in front of the eye, where z is negative, get a positive
  // w.
  M[11] = -1;
  M[14] = -2 * Far * Near / (Far - Near);
  return M;
}

bool FrameProjection(int32_t Width, int32_t Height, TMatrix& Projection) {
  if (Width <= 0 || Height <= 0) return false;
  // The multiplication by 0.3 comes first and makes the division a floating-point one: 1600 x 800
  // gives 0.6, not a truncated ratio.
  const double Half = 0.3 * Width / Height;
  Projection = MatrixFrustum(-Half, Half, -0.3, 0.3, 1, 2000);
  return true;
}

void MatrixTranslateCopy(TMatrix& Dst, const TMatrix& Src, double X, double Y, double Z) {
  // Working on a copy lets Dst and Src be the same matrix, as MatrixTranslate uses it.
  TMatrix Out = Src;
  for (int I = 0; I < 3; ++I) Out[12 + I] = Src[I] * X + Src[4 + I] * Y + Src[8 + I] * Z + Src[12 + I];
  Dst = Out;
}

void MatrixTranslate(TMatrix& M, double X, double Y, double Z) { MatrixTranslateCopy(M, M, X, Y, Z); }

void MatrixScaleCopy(TMatrix& Dst, const TMatrix& Src, double SX, double SY, double SZ) {
  TMatrix Out = Src;
  for (int I = 0; I < 4; ++I) {
    Out[I] *= SX;
    Out[4 + I] *= SY;
    Out[8 + I] *= SZ;
  }
  Dst = Out;
}

// The origin of a frame is the fourth column of its matrix, so no multiplication by M is needed.
void ProjectOrigin(const TMatrix& M, const TMatrix& P, const TViewport& Viewport, TVec3& Win) {
  const TVec4 C = Transform(P, {M[12], M[13], M[14], M[15]});
  if (C[3] == 0) {
    Win = {0, 0, 0};
    return;
  }
  Win[0] = (C[0] / C[3] * 0.5 + 0.5) * Viewport[2] + Viewport[0];
  Win[1] = (C[1] / C[3] * 0.5 + 0.5) * Viewport[3] + Viewport[1];
  Win[2] = (1 + C[2] / C[3]) * 0.5;
}

bool RectsOverlap(double AX1, double AY1, double AX2, double AY2, double BX1, double BY1, double BX2,
                  double BY2) {
  // The intervals are disjoint when the larger lower end exceeds the smaller upper end. For 0..2
  // and 2..5 this compares 2 > 2, which is false, so touching counts as overlap.
  if (std::max(std::min(AX1, AX2), std::min(BX1, BX2)) > std::min(std::max(AX1, AX2), std::max(BX1, BX2)))
    return false;
  return std::max(std::min(AY1, AY2), std::min(BY1, BY2)) <= std::min(std::max(AY1, AY2), std::max(BY1, BY2));
}

bool CMathProjector::Project(const TVec3& Object, const TMatrix& ModelView, const TMatrix& Projection,
                             const TViewport& Viewport, TVec3& Window) const {
  const TVec4 C = Transform(Projection, Transform(ModelView, {Object[0], Object[1], Object[2], 1}));
  if (C[3] == 0) return false;
  Window[0] = (C[0] / C[3] * 0.5 + 0.5) * Viewport[2] + Viewport[0];
  Window[1] = (C[1] / C[3] * 0.5 + 0.5) * Viewport[3] + Viewport[1];
  Window[2] = C[2] / C[3] * 0.5 + 0.5;
  return true;
}

bool CMathProjector::UnProject(const TVec3& Window, const TMatrix& ModelView, const TMatrix& Projection,
                               const TViewport& Viewport, TVec3& Object) const {
  // GLU would divide by a zero viewport size and return infinities.
  if (Viewport[2] == 0 || Viewport[3] == 0) return false;
  TMatrix Inverse;
  if (!MatrixInvert(MatrixMultiply(Projection, ModelView), Inverse)) return false;
  // Undoes the viewport step of Project: window x and y and the 0..1 depth go back to -1..1.
  const TVec4 N{(Window[0] - Viewport[0]) / Viewport[2] * 2 - 1, (Window[1] - Viewport[1]) / Viewport[3] * 2 - 1,
                Window[2] * 2 - 1, 1};
  const TVec4 O = Transform(Inverse, N);
  // The inverse yields homogeneous coordinates, which need a division by w to become a scene
  // point.
  if (O[3] == 0) return false;
  Object = {O[0] / O[3], O[1] / O[3], O[2] / O[3]};
  return true;
}

bool BuildDepthTable(const TDepthFrame& Frame, const CProjector& Projector) {
  const TViewport& Rect = Frame.ViewRect;
  if (Rect[2] <= 0 || Rect[3] <= 0 || Frame.Viewport[2] <= 0 || Frame.Viewport[3] <= 0) return false;
  if (!AllFinite(Frame.Projection.data(), Frame.Projection.size())) return false;

  const double X0 = Rect[0], Y0 = Rect[1], W = Rect[2], H = Rect[3];
  auto Project = [&](const TVec3& Point, TVec3& Win) {
    return Projector.Project(Point, CameraMatrix, Frame.Projection, Frame.Viewport, Win);
  };
  auto UnProject = [&](double X, double Y, double Depth) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    // A failed UnProject leaves Point untouched, so the NaN survives and LevelFinite rejects the
    // level.
    TVec3 Point{NaN, NaN, NaN};
    Projector.UnProject({X, Y, Depth}, CameraMatrix, Frame.Projection, Frame.Viewport, Point);
    return Point;
  };

  TVec3 OriginWin{};
  if (!Project({0, 0, 0}, OriginWin)) return false;
  const double O = OriginWin[0];

  // A plane z together with the ratio of the view's width to the pixels that
  // W / 128 scene units span there, and the window depth of that plane.
  struct TBound {
    double Z, Ratio, Depth;
  };
  auto At = [&](double Z) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    TVec3 Win{};
    // The camera mirrors x, so the negative scene x lands to the right of the origin and the ratio
    // is positive in front of the eye. With FrameProjection's matrix, a viewport equal to the view
    // rectangle and H = 768, the ratio is (Z + 1) / 10, which puts factor 1 at Z = 9.
    if (!Project({-W / 128, H / 128, Z}, Win)) return TBound{Z, NaN, NaN};
    return TBound{Z, W / (Win[0] - O), Win[2]};
  };

  std::array<TDepthLevel, DepthLevelCount> Levels{};
  for (int32_t L = 0; L < DepthLevelCount; ++L) {
    const double Target = LevelToFactor(L);
    TBound Near = At(SearchNear), Far = At(SearchFar);
    if (!(Near.Ratio > Target || Far.Ratio < Target)) {
      for (int Step = 0; Step < SearchSteps; ++Step) {
        const TBound Mid = At((Near.Z + Far.Z) / 2);
        // The ratio grows with Z, so too large a ratio means the wanted plane is nearer and the
        // far bound moves in.
        if (Mid.Ratio > Target) {
          Far = Mid;
        } else if (Mid.Ratio == Target) {
          // Collapsing both bounds makes the midpoint and the depth taken below come from this
          // exact plane.
          Near = Far = Mid;
          break;
        } else if (Mid.Ratio < Target) {
          Near = Mid;
        } else {
          break;  // NaN: the bounds could never move again
        }
      }
    }
    TDepthLevel& D = Levels[static_cast<size_t>(L)];
    D.Z = (Near.Z + Far.Z) / 2;
    D.WindowDepth = Near.Depth;
    // Unprojecting the view's corners at the level's own window depth puts all four on its plane.
    D.BottomLeft = UnProject(X0, Y0, D.WindowDepth);
    D.BottomRight = UnProject(X0 + W, Y0, D.WindowDepth);
    D.TopLeft = UnProject(X0, Y0 + H, D.WindowDepth);
    D.TopRight = UnProject(X0 + W, Y0 + H, D.WindowDepth);
  }
  // One bad level discards the whole set. The search worked on a local array, so the tables still
  // hold their previous contents.
  if (!std::all_of(Levels.begin(), Levels.end(), LevelFinite)) return false;

  DepthTable = Levels;
  // Must follow the assignment above, because the anchors are computed from DepthTable.
  BuildAnchorMatrices();
  BuildJointTable();
  return true;
}

void BuildAnchorMatrices() {
  for (size_t I = 0; I < AnchorPlacements.size(); ++I) {
    const TAnchorPlacement& A = AnchorPlacements[I];
    if (!A.Computed) {
      AnchorMatrices[I] = A.StoredMatrix;
      continue;
    }
    // A placement names its plane by scale factor: 32 becomes level 38, whose factor is 38 - 6 =
    // 32.
    const TDepthLevel& D = DepthTable[static_cast<size_t>(FactorToLevel(A.Factor))];
    // FracX = 0.2 lies a fifth of the way from the left corner to the right one; values outside
    // 0..1 extrapolate past the edge.
    const double X = D.BottomLeft[0] + (D.BottomRight[0] - D.BottomLeft[0]) * A.FracX;
    const double Y = D.BottomLeft[1] + (D.TopLeft[1] - D.BottomLeft[1]) * A.FracY;
    TMatrix M;
    MatrixTranslateCopy(M, CameraMatrix, X, Y, D.BottomLeft[2]);
    const bool HasAxis = A.Axis[0] != 0 || A.Axis[1] != 0 || A.Axis[2] != 0;
    // Multiplying on the right, after the translation, turns the frame about the anchor point and
    // not about the scene origin.
    if (A.Angle != 0 && HasAxis) M = MatrixMultiply(M, MatrixRotation(A.Angle, A.Axis));
    AnchorMatrices[I] = M;
  }
  // The numbers index AnchorMatrices. Row 1, set 2, step 1 is 13, for example.
  MatrixTable = {
      {{0}, {1}, {11}},
      {{2, 3}, {0, 1}, {12, 13}, {14, 15}, {14, 16}, {17, 18}, {17, 19}, {17, 20}},
      {{2, 3, 4}, {5, 6, 7}, {8, 9, 10}},
  };
}

const TMatrix* AnchorMatrixAt(int32_t Row, int32_t Set, int32_t Step) {
  // Each lookup runs only if the one before succeeded, so a bad row, set or step ends as nullptr.
  const BGLMatrix* Sets = Entry(MatrixTable, Row);
  const SGLMatrix* Steps = Sets ? Entry(*Sets, Set) : nullptr;
  const int32_t* Anchor = Steps ? Entry(*Steps, Step) : nullptr;
  if (!Anchor || *Anchor < 0 || *Anchor >= AnchorCount) return nullptr;
  return &AnchorMatrices[static_cast<size_t>(*Anchor)];
}
