// The depth levels, the screen anchors built on them, the camera base matrix
// and the matrix and rectangle routines shared across the renderer.
//
// Matrices are 4 x 4 doubles in OpenGL column-major order (element (i, j) at
// index 4j + i); a transformation applied to a frame multiplies it on the right.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "scene/DBSize.h"
#include "scene/Vectors.h"

// x, y, width, height, as glViewport takes them.
using TViewport = std::array<int32_t, 4>;

// Maps a scene point (x, y, z) to the eye point (-x, y, -z - 1): the scene
// origin lies one unit in front of the eye on the frustum's near plane, and
// scene z grows away from the viewer. Text is laid out toward negative x, which
// this mirror turns the right way round.
inline constexpr TMatrix CameraMatrix{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -1, 1};

// One plane of constant on-screen scale, with the viewport's corners carried
// back onto it.
struct TDepthLevel {
  double Z = 0;
  double WindowDepth = 0;
  TVec3 BottomLeft{};
  TVec3 BottomRight{};
  TVec3 TopLeft{};
  TVec3 TopRight{};
};
static_assert(sizeof(TDepthLevel) == 14 * sizeof(double));

// Level L is the plane on which one scene unit spans 128 / LevelToFactor(L)
// pixels. Zero until the first successful BuildDepthTable.
extern std::array<TDepthLevel, DepthLevelCount> DepthTable;

struct TAnchorPlacement {
  uint8_t Computed = 1;  // 0: StoredMatrix is the anchor as it stands
  TMatrix StoredMatrix{};
  double FracX = 0;  // 0 left .. 1 right viewport edge
  double FracY = 0;  // 0 bottom .. 1 top viewport edge
  double Factor = 1;  // scale factor of the anchor's depth plane
  double Angle = 0;  // degrees
  TVec3 Axis{};
};

inline constexpr int32_t AnchorCount = 21;

namespace DBGLMatrixDetail {
constexpr TAnchorPlacement Place(double FracX, double FracY, double Factor, double Angle, TVec3 Axis) {
  return {.Computed = 1, .StoredMatrix = {}, .FracX = FracX, .FracY = FracY, .Factor = Factor, .Angle = Angle, .Axis = Axis};
}
}  // namespace DBGLMatrixDetail

// Fractions outside 0..1 (anchors 16, 18, 20) lie beyond the viewport edge.
inline constexpr std::array<TAnchorPlacement, AnchorCount> AnchorPlacements{{
    DBGLMatrixDetail::Place(0, 0, 1, 0, {0, 0, 0}),
    DBGLMatrixDetail::Place(1, 1, 1, 0, {0, 0, 0}),
    DBGLMatrixDetail::Place(0.5, 0.4, 32, 0, {0, 0, 1}),
    DBGLMatrixDetail::Place(0.5, 0.3, 7, 0, {0, 0, 1}),
    DBGLMatrixDetail::Place(0.5, 0.5, 5, 0, {0, 0, 0}),
    DBGLMatrixDetail::Place(0.2, 0.4, 32, 0, {0, 0, 1}),
    DBGLMatrixDetail::Place(0.2, 0.3, 7, 0, {0, 0, 1}),
    DBGLMatrixDetail::Place(0.2, 0.1, 3, -40, {1, -1, 0}),
    DBGLMatrixDetail::Place(0, 1, 4, -80, {1, 0, 0}),
    DBGLMatrixDetail::Place(0, 0.9, 4, 40, {0, 1, 0}),
    DBGLMatrixDetail::Place(0, 0.9, 2, 40, {0, 1, 0}),
    DBGLMatrixDetail::Place(0, 1, 1, 0, {0, 0, 0}),
    DBGLMatrixDetail::Place(0.87, 0.8, 10, -70, {0, 1, 0}),
    DBGLMatrixDetail::Place(0.01, 0.9, 1, 30, {0, 1, 0}),
    DBGLMatrixDetail::Place(0.98, 0.97, 40, 0, {0, 1, 0}),
    DBGLMatrixDetail::Place(0.2, 0.3, 2, -40, {1, -1, 0}),
    DBGLMatrixDetail::Place(0.11, 1.05, 2, 50, {0, 1, 0}),
    DBGLMatrixDetail::Place(0, 0.01, 1, 101, {1, 0, 0}),
    DBGLMatrixDetail::Place(-0.005, 0.02, 1, 0, {0, 1, 0}),
    DBGLMatrixDetail::Place(0, 0.01, 1, 45, {1, 0, 0}),
    DBGLMatrixDetail::Place(0, -0.01, 1, 0, {0, 1, 0}),
}};

// One matrix per row of AnchorPlacements; zero until the first build.
extern std::array<TMatrix, AnchorCount> AnchorMatrices;

// Anchor indices by [row][set][step]; a row's sequences have row + 1 steps,
// so the row is the Steps of the fold's stage and the set its fold mode.
using SGLMatrix = std::vector<int32_t>;
using BGLMatrix = std::vector<SGLMatrix>;
using MGLMatrix = std::vector<BGLMatrix>;

// Empty until BuildAnchorMatrices runs.
extern MGLMatrix MatrixTable;

// Window coordinates from scene coordinates and back, as gluProject and
// gluUnProject compute them (depth range 0..1). On failure (a point on the
// eye plane, a singular matrix) they return false and leave the output as it
// was.
class CProjector {
 public:
  virtual ~CProjector() = default;
  virtual bool Project(const TVec3& Object, const TMatrix& ModelView, const TMatrix& Projection,
                       const TViewport& Viewport, TVec3& Window) const = 0;
  virtual bool UnProject(const TVec3& Window, const TMatrix& ModelView, const TMatrix& Projection,
                         const TViewport& Viewport, TVec3& Object) const = 0;
};

// GLU's arithmetic in plain doubles: matrix products and an inverse.
class CMathProjector final : public CProjector {
 public:
  bool Project(const TVec3& Object, const TMatrix& ModelView, const TMatrix& Projection,
               const TViewport& Viewport, TVec3& Window) const override;
  bool UnProject(const TVec3& Window, const TMatrix& ModelView, const TMatrix& Projection,
                 const TViewport& Viewport, TVec3& Object) const override;
};

// What the frame set-up left behind for the search: the viewport and the
// projection as read back from GL, and the renderer's view rectangle.
struct TDepthFrame {
  TViewport Viewport{};
  TMatrix Projection{};
  TViewport ViewRect{};
};

// Searches the 135 depth levels against Frame, then rebuilds AnchorMatrices,
// MatrixTable and JointTable. Returns false and keeps every table as it was
// when the view has no area (a minimized window), the projection is not
// finite, or any level comes out non-finite.
bool BuildDepthTable(const TDepthFrame& Frame, const CProjector& Projector);

// Fills AnchorMatrices from AnchorPlacements and DepthTable, and MatrixTable
// from its constants.
void BuildAnchorMatrices();

// AnchorMatrices[MatrixTable[Row][Set][Step]], or nullptr when the table has
// no such entry; a fold then keeps the target it has.
const TMatrix* AnchorMatrixAt(int32_t Row, int32_t Set, int32_t Step);

// A x B.
TMatrix MatrixMultiply(const TMatrix& A, const TMatrix& B);

// False, with Inverse unchanged, when M is singular.
bool MatrixInvert(const TMatrix& M, TMatrix& Inverse);

// glRotate's matrix: counter-clockwise by Angle degrees about Axis, which is
// normalised here; identity for a zero axis.
TMatrix MatrixRotation(double Angle, const TVec3& Axis);

// glFrustum's matrix.
TMatrix MatrixFrustum(double Left, double Right, double Bottom, double Top, double Near, double Far);

// The frame's perspective: glFrustum(-0.3 W / H, 0.3 W / H, -0.3, 0.3, 1, 2000).
// False, with Projection unchanged, when the window has no area: the frustum
// would be infinite or NaN.
bool FrameProjection(int32_t Width, int32_t Height, TMatrix& Projection);

// Dst := Src x Translate(X, Y, Z), with Src's columns 0 to 2 and element 15
// copied unchanged. Dst may be Src.
void MatrixTranslateCopy(TMatrix& Dst, const TMatrix& Src, double X, double Y, double Z);
void MatrixTranslate(TMatrix& M, double X, double Y, double Z);

// Dst := Src x Scale(SX, SY, SZ). Dst may be Src.
void MatrixScaleCopy(TMatrix& Dst, const TMatrix& Src, double SX, double SY, double SZ);

// Window coordinates of the origin of frame M under projection P; (0, 0, 0)
// when the origin projects with w = 0.
void ProjectOrigin(const TMatrix& M, const TMatrix& P, const TViewport& Viewport, TVec3& Win);

// Rectangles A and B, each given by two opposite corners in either order,
// overlap; touching at an edge or a corner counts.
bool RectsOverlap(double AX1, double AY1, double AX2, double AY2, double BX1, double BY1, double BX2,
                  double BY2);
