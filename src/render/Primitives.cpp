/*
 * Draws the scene's simple shapes by sending vertices, normals and colours to the kit in the
 * global DrawKit, and draws nothing while that pointer is null. The bevelled shapes come from code
 * strings turned into tables at compile time, which TLevels converts to coordinates for the given
 * size. Some functions open their own Begin/End pair and others only emit vertices into one the
 * caller has opened. Those that change blending, depth or texturing put back fixed values, not the
 * ones they found, so callers rely on one common resting state.
 */
#include "render/Primitives.h"

#include <array>
#include <cmath>
#include <string_view>

#include "render/DrawKit.h"
#include "render/FrameState.h"
#include "render/Texture.h"
#include "scene/BasicB.h"
#include "scene/DBGLMatrix.h"

namespace {

// A vertex of the icon base is three level codes, one per axis: 0 the face at
// 0, n and f the inner bounds, F the face at -S.
constexpr uint8_t CodeIndex(char Code) {
  switch (Code) {
    case '0': return 0;
    case 'n': return 1;
    case 'f': return 2;
    case 'F': return 3;
    default: throw "not a level code";  // rejected while compiling
  }
}

using TCodedVertex = std::array<uint8_t, 3>;

// Vertices as codes separated by single spaces.
template <size_t Vertices>
consteval std::array<TCodedVertex, Vertices> Coded(std::string_view Codes) {
  // Each vertex takes three letters and a space, except that the last has no space: 64 vertices
  // need 255 characters. The joined string pieces therefore need a trailing space on all but the
  // last.
  if (Codes.size() != Vertices * 4 - 1) throw "wrong vertex count";
  std::array<TCodedVertex, Vertices> Out{};
  for (size_t V = 0; V < Vertices; ++V) {
    for (size_t A = 0; A < 3; ++A) Out[V][A] = CodeIndex(Codes[V * 4 + A]);
  }
  return Out;
}

// Four quads a line: quads 1 to 4 are the inner parts of four faces, 5 to 16
// bevel the twelve edges, the triangles fill the eight corners.
constexpr std::array<TCodedVertex, 64> BevelQuads = Coded<64>(
    "nFn nFf fFf fFn n0n f0n f0f n0f Fnn Ffn Fff Fnf 0nn 0nf 0ff 0fn "
    "nnF nfF 0ff 0nf ffF fnF Fnf Fff fn0 ff0 Ffn Fnn nf0 nn0 0nn 0fn "
    "nFn nFf 0ff 0fn fFf fFn Ffn Fff nFf fFf ffF nfF fFn nFn nf0 ff0 "
    "n0n n0f 0nf 0nn f0f f0n Fnn Fnf n0f f0f fnF nnF f0n n0n nn0 fn0");

constexpr std::array<TCodedVertex, 24> BevelTriangles = Coded<24>(
    "nFf 0ff nfF fFf ffF Fff fFn Ffn ff0 nFn nf0 0fn "
    "n0f nnF 0nf f0f Fnf fnF f0n fn0 Fnn n0n 0nn nn0");

// The inner part of the face at z = -S[2], which BevelQuads leaves open. Both shapes need the same
// S and Split for their edges to meet.
constexpr std::array<TCodedVertex, 4> ShimmerTop = Coded<4>("nnF fnF ffF nfF");

// The four values each axis takes, by code index.
struct TLevels {
  double V[3][4];
  TLevels(const TVec3& S, double Split) {
    for (size_t A = 0; A < 3; ++A) {
      // With S[A] = 2 and Split = 0.9 the levels are 0, -0.2, -1.8 and -2. A Split above 0.5 keeps
      // n nearer to 0 than f; at 0.5 they coincide and the inner faces vanish.
      V[A][0] = 0;
      V[A][1] = -(1 - Split) * S[A];
      V[A][2] = -Split * S[A];
      V[A][3] = -S[A];
    }
  }
  void Emit(CDrawKit& Kit, const TCodedVertex& C) const { Kit.Vertex3d(V[0][C[0]], V[1][C[1]], V[2][C[2]]); }
};

// The third quad's normals, one per vertex.
constexpr double SideNormals[4][3]{{0.2, -0.2, -0.2}, {0.2, 0.2, -0.2}, {0.2, 0.2, 0.2}, {0.2, -0.2, 0.2}};

double Fraction(int32_t Part, int32_t Whole) {
  // A picture that failed to load has no texture size; its coordinates stay
  // at the texture's origin rather than becoming NaN.
  return Whole != 0 ? static_cast<double>(Part) / Whole : 0.0;
}

}  // namespace

// Draws N + 1 lines each way across the unit square at z = 0; N = 5 gives 12 lines. It opens its
// own Begin, so it can't be called inside another pair.
void DrawGrid(int32_t N, const TMatrix& M, double Alpha) {
  CDrawKit* Kit = DrawKit;
  if (Kit == nullptr) return;
  // Zero would make V below 0 / 0, which is NaN.
  if (N < 1) N = 1;
  Kit->Color4f(0, 1, 0.5f, static_cast<float>(Alpha));
  Kit->LoadMatrix(M);
  Kit->Begin(EPrimitive::Lines);
  for (int32_t I = 0; I <= N; ++I) {
    const double V = static_cast<double>(I) / N;
    Kit->Vertex3d(V, 0, 0);
    Kit->Vertex3d(V, 1, 0);
    Kit->Vertex3d(0, V, 0);
    Kit->Vertex3d(1, V, 0);
  }
  Kit->End();
  Kit->RestoreColour();
}

// Emits four vertices only: the caller opens and closes the quads, loads the matrix and restores
// the colour afterwards.
void EmitTexturedQuad(const TColor3f& Colour, float Alpha) {
  CDrawKit* Kit = DrawKit;
  if (Kit == nullptr) return;
  Kit->Color4f(Colour.R, Colour.G, Colour.B, Alpha);
  Kit->TexCoord2d(0, 0);
  Kit->Vertex3d(0, 0, 0);
  Kit->TexCoord2d(0, 1);
  Kit->Vertex3d(1, 0, 0);
  Kit->TexCoord2d(1, 0);
  Kit->Vertex3d(1, 1, 0);
  Kit->TexCoord2d(1, 1);
  Kit->Vertex3d(0, 1, 0);
}

// Emits 24 vertices of a cube reaching from 0 to -1 on each axis, inside quads the caller has
// opened. The colour stays set on return.
void DrawTexturedCube(const TColor3f& Colour, float Alpha) {
  struct TCubeVertex {
    double S, T, X, Y, Z;
  };
  struct TCubeFace {
    double NX, NY, NZ;
    TCubeVertex V[4];
  };
  // Normals of length 0.5 pointing into the cube.
  static constexpr TCubeFace Faces[6] = {
      {0, 0, 0.5, {{0, 0, 0, 0, -1}, {1, 0, -1, 0, -1}, {1, 1, -1, -1, -1}, {0, 1, 0, -1, -1}}},
      {0, 0, -0.5, {{1, 0, 0, 0, 0}, {1, 1, 0, -1, 0}, {0, 1, -1, -1, 0}, {0, 0, -1, 0, 0}}},
      {0, 0.5, 0, {{0, 1, 0, -1, 0}, {0, 0, 0, -1, -1}, {1, 0, -1, -1, -1}, {1, 1, -1, -1, 0}}},
      {0, -0.5, 0, {{1, 1, 0, 0, 0}, {0, 1, -1, 0, 0}, {0, 0, -1, 0, -1}, {1, 0, 0, 0, -1}}},
      {0.5, 0, 0, {{1, 0, -1, 0, 0}, {1, 1, -1, -1, 0}, {0, 1, -1, -1, -1}, {0, 0, -1, 0, -1}}},
      {-0.5, 0, 0, {{0, 0, 0, 0, 0}, {1, 0, 0, 0, -1}, {1, 1, 0, -1, -1}, {0, 1, 0, -1, 0}}},
  };
  CDrawKit* Kit = DrawKit;
  if (Kit == nullptr) return;
  Kit->Color4f(Colour.R, Colour.G, Colour.B, Alpha);
  for (const TCubeFace& F : Faces) {
    Kit->Normal3d(F.NX, F.NY, F.NZ);
    for (const TCubeVertex& V : F.V) {
      Kit->TexCoord2d(V.S, V.T);
      Kit->Vertex3d(V.X, V.Y, V.Z);
    }
  }
}

// Uses the matrix and colour already set. Only the normals change with time, so the movement shows
// through lighting while the corners stay put.
void DrawShimmerQuad(const TVec3& S, double Split) {
  CDrawKit* Kit = DrawKit;
  if (Kit == nullptr) return;
  const double T = RendererFrame != nullptr ? static_cast<double>(RendererFrame->FrameTime.load()) : 0.0;
  // Each weight stays between 0.1 and 0.3, so no normal component changes sign. The differing
  // divisors let the four corners drift out of step; without a frame all weights are 0.2.
  const double W1 = std::sin(T / 6100000) / 10 + 0.2;
  const double W2 = std::sin(T / 5500000) / 10 + 0.2;
  const double W3 = std::sin(T / 5200000) / 10 + 0.2;
  const double W4 = std::sin(T / 6000000) / 10 + 0.2;
  const TLevels L(S, Split);
  Kit->Begin(EPrimitive::Quads);
  Kit->Normal3d(-W1, -W1, W1);
  L.Emit(*Kit, ShimmerTop[0]);
  Kit->Normal3d(W2, -W2, W2);
  L.Emit(*Kit, ShimmerTop[1]);
  Kit->Normal3d(W3, W3, W3);
  L.Emit(*Kit, ShimmerTop[2]);
  Kit->Normal3d(-W4, W4, W4);
  L.Emit(*Kit, ShimmerTop[3]);
  Kit->End();
}

// The normals are chosen by position in BevelQuads, so reordering that table changes the shading.
// The faces at z = 0 and z = -S[2] are not drawn here.
void DrawBevelSlab(const TVec3& S, double Split) {
  CDrawKit* Kit = DrawKit;
  if (Kit == nullptr) return;
  const TLevels L(S, Split);
  Kit->Begin(EPrimitive::Quads);
  for (size_t V = 0; V < BevelQuads.size(); ++V) {
    // Quad 3 has a normal per vertex; from quad 4 on every part shares one.
    if (V == 0) Kit->Normal3d(0, -0.2, 0);
    if (V == 4) Kit->Normal3d(0, 0.2, 0);
    if (V >= 8 && V < 12) Kit->Normal3d(SideNormals[V - 8][0], SideNormals[V - 8][1], SideNormals[V - 8][2]);
    if (V == 12) Kit->Normal3d(0.2, 0, 0);
    L.Emit(*Kit, BevelQuads[V]);
  }
  Kit->End();
  Kit->Begin(EPrimitive::Triangles);
  // No normal is sent here, so the corners go on with the one set at vertex 12.
  for (const TCodedVertex& C : BevelTriangles) L.Emit(*Kit, C);
  Kit->End();
}

void DrawLitShimmerQuad(const TVec3& S, double Split) {
  CDrawKit* Kit = DrawKit;
  if (Kit == nullptr) return;
  Kit->Enable(ECapability::Lighting);
  DrawShimmerQuad(S, Split);
  // Lighting ends up off even if it was on before the call.
  Kit->Disable(ECapability::Lighting);
}

void DrawLitBevelSlab(const TVec3& S, double Split) {
  CDrawKit* Kit = DrawKit;
  if (Kit == nullptr) return;
  Kit->Enable(ECapability::Lighting);
  DrawBevelSlab(S, Split);
  Kit->Disable(ECapability::Lighting);
}

// Shows F as the opacity of a green square, with a grid over it once F passes 0.05. At zero or
// below nothing is drawn, but the state is still set and put back.
void DrawProgressPie(const TVec3& S, const TMatrix& M, double F) {
  CDrawKit* Kit = DrawKit;
  if (Kit == nullptr) return;
  Kit->DepthMask(false);
  TMatrix Scaled;
  // The square and grid run from 0 to 1, so the negative scale lays them over 0 to -S, where the
  // slab lies.
  MatrixScaleCopy(Scaled, M, -S[0], -S[1], -S[2]);
  Kit->Disable(ECapability::Texture2D);
  Kit->Disable(ECapability::DepthTest);
  Kit->BlendFunc(EBlendFactor::SrcAlpha, EBlendFactor::OneMinusSrcAlpha);
  Kit->LoadMatrix(Scaled);
  if (F > 0) {
    // The square's four corners in fan order, which quads draw alike.
    Kit->Begin(EPrimitive::Quads);
    EmitTexturedQuad({0, 1, 0}, static_cast<float>(F));
    Kit->End();
    // Must follow End, as the grid opens its own lines. Its alpha runs ahead of the square's: F =
    // 0.4 gives 0.6, and beyond two thirds it exceeds 1.
    if (F > 0.05) DrawGrid(5, Scaled, 1.5 * F);
  }
  Kit->BlendFunc(EBlendFactor::One, EBlendFactor::OneMinusSrcAlpha);
  Kit->Enable(ECapability::DepthTest);
  Kit->Enable(ECapability::Texture2D);
  Kit->DepthMask(true);
  Kit->RestoreColour();
}

void DrawWindowPictureQuad(const TTexture* Picture, int32_t WindowWidth, int32_t WindowHeight, const TVec3& S,
                           const TMatrix& M) {
  CDrawKit* Kit = DrawKit;
  if (Kit == nullptr || Picture == nullptr) return;
  TMatrix Scaled;
  // One unit stands for 128 window pixels, so a 1280 x 640 window becomes 10 x 5 units.
  MatrixScaleCopy(Scaled, M, WindowWidth / 128.0, WindowHeight / 128.0, S[2]);
  // Only pictures with alpha (windows with a region) are blended.
  const bool Opaque = Picture->TexKind != 2;
  if (Opaque) Kit->Disable(ECapability::Blend);
  Kit->BindTexture(Picture->GLName);
  Kit->LoadMatrix(Scaled);
  Kit->Color4f(1, 1, 1, 1);
  const TPictureBox& B = Picture->Box;
  const double MinS = Fraction(B.MinX, Picture->TexWidth);
  const double MaxS = Fraction(B.MaxX, Picture->TexWidth);
  // Rows count from the top while the texture coordinate rises from the bottom. With TexHeight
  // 512, MinRow 0 and MaxRow 384, Bottom is 0.25 and Top is 1.
  const double Bottom = 1 - Fraction(B.MaxRow, Picture->TexHeight);
  const double Top = 1 - Fraction(B.MinRow, Picture->TexHeight);
  Kit->Begin(EPrimitive::Quads);
  Kit->TexCoord2d(MinS, Bottom);
  Kit->Vertex3d(0, -1, 0);
  Kit->TexCoord2d(MaxS, Bottom);
  Kit->Vertex3d(-1, -1, 0);
  Kit->TexCoord2d(MaxS, Top);
  Kit->Vertex3d(-1, 0, 0);
  Kit->TexCoord2d(MinS, Top);
  Kit->Vertex3d(0, 0, 0);
  Kit->End();
  Kit->RestoreColour();
  // Blending is taken to have been on before the call.
  if (Opaque) Kit->Enable(ECapability::Blend);
}

// Block must not be null once a kit exists. Without a valid picture the cube is drawn in plain
// colour, otherwise with the picture on each face.
void DrawDefaultBody(const CBasicB* Block, const TVec3& S, const TColor3f& Colour, const TMatrix& M) {
  CDrawKit* Kit = DrawKit;
  if (Kit == nullptr) return;
  const auto Alpha = static_cast<float>(Block->BodyAlpha);
  const TTexture* Picture = Block->Picture;
  if (Picture == nullptr || Picture->Valid == 0) {
    TMatrix Scaled;
    // The cube already lies on the negative side, so S is used with its own sign, unlike in
    // DrawProgressPie.
    MatrixScaleCopy(Scaled, M, S[0], S[1], S[2]);
    Kit->Disable(ECapability::Texture2D);
    // The plain colour is not multiplied by its alpha beforehand, so the blend has to do it; the
    // resting blend would add the colour at full strength.
    Kit->BlendFunc(EBlendFactor::SrcAlpha, EBlendFactor::OneMinusSrcAlpha);
    Kit->LoadMatrix(Scaled);
    Kit->Begin(EPrimitive::Quads);
    DrawTexturedCube(Colour, Alpha);
    Kit->End();
    Kit->BlendFunc(EBlendFactor::One, EBlendFactor::OneMinusSrcAlpha);
    Kit->Enable(ECapability::Texture2D);
  } else {
    Kit->BindTexture(Picture->GLName);
    // S plays no part here: the cube takes its size from M alone.
    Kit->LoadMatrix(M);
    Kit->Begin(EPrimitive::Quads);
    DrawTexturedCube(Colour, Alpha);
    Kit->End();
  }
  Kit->RestoreColour();
}
