/*
 * Runs the OpenGL set-up and the start of a frame on a real window, then reads the outcome back
 * from GL state, texture memory and pixels. The suite makes one popup and one context, calls
 * InitGL once and shares them, so a test that needs a certain viewport or work area sets it
 * itself. Depth tables built through GL are held against the same search in doubles. The wallpaper
 * fixture adds a small picture and a known desktop colour to the shared context and takes both
 * back after each test.
 */
#include "render/win/GLContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/Settings.h"
#include "render/win/GLDrawKit.h"
#include "render/win/GLPopup.h"
#include "render/GlyphMetrics.h"

namespace {

constexpr int WindowW = 320, WindowH = 240;

struct TRGB {
  int R, G, B;
};

// The pixel format asks for 16 colour bits: a 5-6-5 buffer may round each
// channel by up to 8.
void ExpectColour(const TRGB& Got, const TRGB& Want, const char* Where) {
  EXPECT_NEAR(Got.R, Want.R, 8) << Where;
  EXPECT_NEAR(Got.G, Want.G, 8) << Where;
  EXPECT_NEAR(Got.B, Want.B, 8) << Where;
}

// GL counts from the lower left, so a larger Y is higher in the window. With double buffering the
// back buffer is read unless GL is told otherwise, so no swap is needed first.
TRGB PixelAt(int X, int Y) {
  uint8_t P[4]{};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(X, Y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, P);
  return {P[0], P[1], P[2]};
}

TRGB FromColorRef(COLORREF C) { return {GetRValue(C), GetGValue(C), GetBValue(C)}; }

class GLContextTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    MakeGLPopup("VorlaneGLContextTest", WindowW, WindowH, Surface);
    // The wallpaper tests stretch the picture over a desktop larger than the window.
    Surface.DesktopArea = {0, 0, 1280, 1024};
    Surface.WorkArea = Surface.DesktopArea;
    DWORD_PTR System = 0;
    // Taken before InitGL, so that the first test can tell whether the process got the same mask
    // back.
    GetProcessAffinityMask(GetCurrentProcess(), &ProcessMaskBefore, &System);

    Frame = new CFrameState;
    InitGL(Surface, *Frame);
    // glGetError clears the flag it returns, so the result is kept for the test that looks at it.
    ErrorAfterInit = glGetError();
  }

  static void TearDownTestSuite() {
    // The context is released before it is deleted, and the DC goes back while its window still
    // exists.
    wglMakeCurrent(nullptr, nullptr);
    if (Surface.GLContext) wglDeleteContext(Surface.GLContext);
    if (Surface.DC) ReleaseDC(Surface.Window, Surface.DC);
    DestroyWindow(Surface.Window);
    delete Frame;
    Frame = nullptr;
  }

  // A fatal failure here keeps the test body from running, so no test makes GL calls without a
  // context.
  void SetUp() override { ASSERT_NE(Surface.GLContext, nullptr); }

  static void Pump() { PumpMessages(); }

  static inline TGLSurface Surface;
  static inline CFrameState* Frame = nullptr;
  static inline DWORD_PTR ProcessMaskBefore = 0;
  static inline GLenum ErrorAfterInit = GL_NO_ERROR;
};

TEST_F(GLContextTest, InitGLLeavesACurrentContextAndTheStandingState) {
  EXPECT_EQ(wglGetCurrentContext(), Surface.GLContext);
  EXPECT_EQ(wglGetCurrentDC(), Surface.DC);
  EXPECT_EQ(ErrorAfterInit, static_cast<GLenum>(GL_NO_ERROR));

  PIXELFORMATDESCRIPTOR Format{};
  ASSERT_NE(DescribePixelFormat(Surface.DC, GetPixelFormat(Surface.DC), sizeof(Format), &Format), 0);
  const DWORD Wanted = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  // The driver may pick a richer format than requested, so the flags are masked and the bit counts
  // are lower bounds.
  EXPECT_EQ(Format.dwFlags & Wanted, Wanted);
  EXPECT_EQ(Format.iPixelType, PFD_TYPE_RGBA);
  EXPECT_GE(Format.cColorBits, 16);
  EXPECT_GE(Format.cDepthBits, 16);

  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  GLint Value = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &Value);
  EXPECT_EQ(Value, static_cast<GLint>(GL_COMBINE_VALUE));
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &Value);
  // Greater than 0 drops fully transparent fragments, which then leave no depth behind either.
  EXPECT_EQ(Value, GL_GREATER);
  GLfloat Ref = -1;
  glGetFloatv(GL_ALPHA_TEST_REF, &Ref);
  EXPECT_EQ(Ref, 0);
  glGetIntegerv(GL_BLEND_SRC, &Value);
  // A source factor of one suits colours already multiplied by their alpha. The atlas fits that,
  // as its texels have the same value in all four channels.
  EXPECT_EQ(Value, GL_ONE);
  glGetIntegerv(GL_BLEND_DST, &Value);
  EXPECT_EQ(Value, GL_ONE_MINUS_SRC_ALPHA);
  glGetIntegerv(GL_DEPTH_FUNC, &Value);
  EXPECT_EQ(Value, GL_LESS);
  GLfloat Colour[4]{};
  glGetFloatv(GL_CURRENT_COLOR, Colour);
  EXPECT_FLOAT_EQ(Colour[0], Theme.IconTextColour.R);
  EXPECT_FLOAT_EQ(Colour[1], Theme.IconTextColour.G);
  EXPECT_FLOAT_EQ(Colour[2], Theme.IconTextColour.B);
  EXPECT_FLOAT_EQ(Colour[3], 1);

  // The process gets its mask back; the GUI thread stays on the second
  // processor where there is one.
  DWORD_PTR Process = 0, System = 0;
  GetProcessAffinityMask(GetCurrentProcess(), &Process, &System);
  EXPECT_EQ(Process, ProcessMaskBefore);
  // SetThreadAffinityMask returns the mask that was in force before, so a result of 2 means the
  // thread was already on the second processor. Bit 1 of System tells whether there is one.
  if (System & 2) {
    EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), 2), static_cast<DWORD_PTR>(2));
  }
}

TEST_F(GLContextTest, EveryGlyphHasMetricsInItsOwnCell) {
  // Scene units per pixel for each font: 20 pixels are 0.19375 units in font 0 and 20 in font 1.
  const double Scales[FontCount] = {0.0096875, 1.0};
  for (int F = 0; F < FontCount; ++F) {
    const TFontGlyphs& Glyphs = GlyphMetrics[F];
    const double Height = Glyphs[0].Height;
    EXPECT_GT(Height, 0) << "font " << F;
    for (int C = 0; C < GlyphCount; ++C) {
      SCOPED_TRACE(testing::Message() << "font " << F << " glyph " << C);
      const TGlyphMetric& G = Glyphs[C];
      // Codes run down a column of 16 cells of 64 pixels before the next column.
      EXPECT_EQ(G.U0, 64.0 * (C / 16) / 1024);
      // For 'A', code 65, the column is 65 / 16 = 4 and the row 65 % 16 = 1, so U0 is 256 / 1024 =
      // 0.25 and V0 is 64 / 1024 = 0.0625.
      EXPECT_EQ(G.V0, 64.0 * (C % 16) / 1024);
      EXPECT_GE(G.U1, G.U0);
      EXPECT_GE(G.V1, G.V0);
      EXPECT_NEAR((G.U1 - G.U0) * 1024 * Scales[F], G.Advance, 1e-12);
      EXPECT_NEAR((G.V1 - G.V0) * 1024 * Scales[F], G.Height, 1e-12);
      EXPECT_EQ(G.Height, Height);  // one line height per font
      // Just the printable codes after the space must have a width; the checks above let the
      // others be empty.
      if (C > 0x20 && C < 0x7F) {
        EXPECT_GT(G.Advance, 0);
      }
    }
  }
  // Font 0 is 51 pixels from its top to its baseline and beyond, in scene units.
  const double Pixels0 = GlyphMetrics[0]['A'].Height / 0.0096875;
  // Dividing by the scale gives pixels again. The upper limit is the cell height: a taller line
  // would run into the cell below.
  EXPECT_GE(Pixels0, 51);
  EXPECT_LE(Pixels0, 64);
  EXPECT_GT(GlyphMetrics[0]['W'].Advance, GlyphMetrics[0]['i'].Advance);
}

TEST_F(GLContextTest, AtlasTexturesHoldWhiteGlyphsOnTransparentBlack) {
  std::vector<uint8_t> Texels(1024 * 1024 * 4);
  for (int F = 0; F < FontCount; ++F) {
    SCOPED_TRACE(testing::Message() << "font " << F);
    ASSERT_TRUE(glIsTexture(FontTextures[F]));
    BindTexture2D(FontTextures[F]);
    GLint Width = 0, Height = 0, MipWidth = 0, Wrap = 0, MinFilter = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &Width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &Height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &MipWidth);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &Wrap);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &MinFilter);
    EXPECT_EQ(Width, 1024);
    EXPECT_EQ(Height, 1024);
    EXPECT_EQ(MipWidth, 512);  // the mipmap levels were generated
    EXPECT_EQ(Wrap, GL_CLAMP);
    EXPECT_EQ(MinFilter, GL_LINEAR);

    // 77 is neither 0 nor 255, so a texel that glGetTexImage did not write is counted as odd.
    std::fill(Texels.begin(), Texels.end(), 77);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, Texels.data());
    size_t White = 0, Odd = 0;
    for (size_t I = 0; I < Texels.size(); I += 4) {
      const uint8_t V = Texels[I];
      // A grey value would mean an antialiased glyph, and unequal channels would break the
      // premultiplied blending.
      if ((V != 0 && V != 255) || Texels[I + 1] != V || Texels[I + 2] != V || Texels[I + 3] != V) ++Odd;
      White += V == 255;
    }
    EXPECT_EQ(Odd, 0u);
    EXPECT_GT(White, 0u);

    // Texture row 0 is the atlas's top row, as V0 counts.
    auto InkIn = [&](int X0, int Y0, int X1, int Y1) {
      size_t Ink = 0;
      for (int Y = Y0; Y < Y1; ++Y)
        for (int X = X0; X < X1; ++X) Ink += Texels[(static_cast<size_t>(Y) * 1024 + X) * 4] == 255;
      return Ink;
    };
    for (int C = 0x21; C < 0x7F; ++C) {
      const TGlyphMetric& G = GlyphMetrics[F][C];
      // Rounded rather than cut off, because a coordinate a hair below a whole pixel would
      // otherwise lose a column or row.
      const int X0 = static_cast<int>(std::lround(G.U0 * 1024)), Y0 = static_cast<int>(std::lround(G.V0 * 1024));
      const int X1 = static_cast<int>(std::lround(G.U1 * 1024)), Y1 = static_cast<int>(std::lround(G.V1 * 1024));
      EXPECT_GT(InkIn(X0, Y0, X1, Y1), 0u) << "glyph " << C;
    }
    // The space is code 32: column 2, row 0, hence x from 128 to 192 and y from 0 to 64.
    EXPECT_EQ(InkIn(64 * 2, 0, 64 * 3, 64), 0u) << "the space cell";
  }
  BindTexture2D(0);
}

TEST_F(GLContextTest, CreateAtlasFontRemakesTheSelectedFontWithTheQuality) {
  HDC DC = CreateCompatibleDC(nullptr);
  LOGFONTA Log{};
  // A negative height asks for the height of the characters, not of the cell, so the sign has to
  // survive the copy as well.
  Log.lfHeight = -20;
  std::strcpy(Log.lfFaceName, "Arial");
  HFONT Font = CreateFontIndirectA(&Log);
  HGDIOBJ Old = SelectObject(DC, Font);
  const HFONT First = Font;
  CreateAtlasFont(DC, Font, NONANTIALIASED_QUALITY);
  EXPECT_NE(Font, First);
  EXPECT_EQ(GetCurrentObject(DC, OBJ_FONT), Font);
  LOGFONTA Now{};
  // GetObjectA returns the number of bytes it stored; the full size means that all the fields
  // compared below were filled in.
  ASSERT_EQ(GetObjectA(Font, sizeof(Now), &Now), static_cast<int>(sizeof(Now)));
  EXPECT_EQ(Now.lfQuality, NONANTIALIASED_QUALITY);
  EXPECT_EQ(Now.lfHeight, -20);
  EXPECT_STREQ(Now.lfFaceName, "Arial");

  // With no font to copy, the call must leave the handle null.
  HFONT Missing = nullptr;
  CreateAtlasFont(DC, Missing, NONANTIALIASED_QUALITY);
  EXPECT_EQ(Missing, nullptr);
  // Font has to leave the DC before it is deleted; DeleteObject fails on a font that is still
  // selected.
  SelectObject(DC, Old);
  EXPECT_TRUE(DeleteObject(Font));
  DeleteDC(DC);
}

TEST_F(GLContextTest, BeginFrameReadsBackViewportAndFrustum) {
  BeginFrame(Surface, *Frame, 10, 20, 300, 200);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(Frame->Viewport, (std::array<int32_t, 4>{10, 20, 300, 200}));
  // Half the height is 0.3 at distance 1, and the width follows the aspect ratio: 300 / 200 = 1.5
  // gives 0.45.
  const TMatrix Want = MatrixFrustum(-0.3 * 300 / 200, 0.3 * 300 / 200, -0.3, 0.3, 1, 2000);
  for (int I = 0; I < 16; ++I) EXPECT_NEAR(Frame->Projection[I], Want[I], 1e-4) << "element " << I;
  GLint Mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &Mode);
  EXPECT_EQ(Mode, GL_MODELVIEW);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
  GLfloat Specular[4]{}, Diffuse1[4]{};
  glGetMaterialfv(GL_FRONT, GL_SPECULAR, Specular);
  glGetLightfv(GL_LIGHT1, GL_DIFFUSE, Diffuse1);
  for (int I = 0; I < 4; ++I) {
    EXPECT_FLOAT_EQ(Specular[I], Theme.Specular[I]);
    EXPECT_FLOAT_EQ(Diffuse1[I], Theme.Light1Colour[I]);
  }

  // A viewport without area keeps the projection it had.
  const TMatrix Before = Frame->Projection;
  // Width / height has no usable value here. The new viewport is still recorded, but the
  // projection must not be replaced.
  BeginFrame(Surface, *Frame, 0, 0, 300, 0);
  EXPECT_EQ(Frame->Viewport[3], 0);
  EXPECT_EQ(Frame->Projection, Before);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLContextTest, DepthTableOnTheContextAgreesWithTheNativeOne) {
  ASSERT_TRUE(BuildDepthTableGL(Surface, *Frame));
  // Copies, because BuildDepthTable below writes its results to the same two globals.
  const auto OnGL = DepthTable;
  const auto AnchorsOnGL = AnchorMatrices;

  // The same search in plain doubles, first on what GL read back, then on the
  // frustum before GL rounded it to single precision.
  TDepthFrame Native;
  Native.Viewport = {0, 0, Surface.Width, Surface.Height};
  Native.ViewRect = Native.Viewport;
  Native.Projection = Frame->Projection;
  ASSERT_TRUE(BuildDepthTable(Native, CMathProjector()));
  auto Compare = [&](double Tolerance, bool Relative) {
    auto Near = [&](double A, double B, const char* What, int L) {
      // The relative limit grows with the value but never drops below the tolerance: for 50 it is
      // 0.005, for 0.2 still 0.0001.
      const double Limit = Relative ? Tolerance * std::max(1.0, std::fabs(B)) : Tolerance;
      EXPECT_NEAR(A, B, Limit) << What << " at level " << L;
    };
    for (int L = 0; L < DepthLevelCount; ++L) {
      // OnGL holds the copy from the first build, while DepthTable has whatever the latest native
      // build wrote, so both Compare calls test the same GL result.
      const TDepthLevel &G = OnGL[L], &N = DepthTable[L];
      Near(G.Z, N.Z, "Z", L);
      Near(G.WindowDepth, N.WindowDepth, "WindowDepth", L);
      for (int I = 0; I < 3; ++I) {
        Near(G.BottomLeft[I], N.BottomLeft[I], "BottomLeft", L);
        Near(G.BottomRight[I], N.BottomRight[I], "BottomRight", L);
        Near(G.TopLeft[I], N.TopLeft[I], "TopLeft", L);
        Near(G.TopRight[I], N.TopRight[I], "TopRight", L);
      }
    }
  };
  Compare(1e-4, false);
  for (int A = 0; A < AnchorCount; ++A)
    for (int I = 0; I < 16; ++I) EXPECT_NEAR(AnchorsOnGL[A][I], AnchorMatrices[A][I], 1e-4);

  ASSERT_TRUE(FrameProjection(Surface.Width, Surface.Height, Native.Projection));
  ASSERT_TRUE(BuildDepthTable(Native, CMathProjector()));
  Compare(1e-4, true);
  // 1 unit spans 128 pixels on level 7: the plane z = H / 76.8 - 1.
  EXPECT_NEAR(OnGL[7].Z, Surface.Height / 76.8 - 1, 1e-4);
}

TEST_F(GLContextTest, ZeroHeightResizeKeepsThePreviousDepthTable) {
  ASSERT_TRUE(BuildDepthTableGL(Surface, *Frame));
  const auto Table = DepthTable;
  const auto Anchors = AnchorMatrices;

  SetWindowPos(Surface.Window, nullptr, 0, 0, WindowW, 0, SWP_NOZORDER | SWP_NOACTIVATE);
  Pump();
  // The flat size goes into a copy, so the shared Surface keeps the size that the build at the end
  // and the other tests use.
  TGLSurface Flat = Surface;
  RECT Client{};
  GetClientRect(Surface.Window, &Client);
  Flat.Width = Client.right;
  Flat.Height = Client.bottom;
  EXPECT_EQ(Flat.Height, 0);
  EXPECT_FALSE(BuildDepthTableGL(Flat, *Frame));
  // Compares bytes, so even a single entry written before the refusal would show.
  EXPECT_EQ(std::memcmp(&Table, &DepthTable, sizeof(Table)), 0);
  EXPECT_EQ(Anchors, AnchorMatrices);
  // A division by the zero height would have left an infinity or a NaN here.
  for (double V : Frame->Projection) EXPECT_TRUE(std::isfinite(V));

  SetWindowPos(Surface.Window, nullptr, 0, 0, WindowW, WindowH, SWP_NOZORDER | SWP_NOACTIVATE);
  Pump();
  EXPECT_TRUE(BuildDepthTableGL(Surface, *Frame));
  // The same size must give the same table to the last bit, with no trace of the refused build.
  EXPECT_EQ(std::memcmp(&Table, &DepthTable, sizeof(Table)), 0);
}

// A wallpaper in the lower-left 40 x 32 of a 64 x 64 texture, rows bottom
// first, one colour per quadrant; green where the texture holds no picture.
class WallpaperTest : public GLContextTest {
 protected:
  static constexpr TRGB TopLeft{250, 0, 0}, TopRight{0, 0, 250}, BottomLeft{250, 250, 0}, BottomRight{250, 0, 250},
      Outside{0, 250, 0};
  static constexpr COLORREF DesktopColour = RGB(40, 120, 200);

  void SetUp() override {
    GLContextTest::SetUp();
    const int Elements[1] = {COLOR_BACKGROUND};
    const COLORREF Colours[1] = {DesktopColour};
    // SetSysColors changes the colour for the whole session, not just for this process, so the old
    // value is kept for TearDown.
    SavedDesktop = GetSysColor(COLOR_BACKGROUND);
    SetSysColors(1, Elements, Colours);

    std::vector<uint8_t> Rgb(64 * 64 * 3);
    for (int Row = 0; Row < 64; ++Row)
      for (int Col = 0; Col < 64; ++Col) {
        TRGB C = Outside;
        // Row 0 is the lowest, so rows 16 to 31 are the picture's upper half; columns split at 20.
        // Texels outside 40 x 32 stay green and give away a quad that reaches too far.
        if (Row < 32 && Col < 40)
          C = Row >= 16 ? (Col < 20 ? TopLeft : TopRight) : (Col < 20 ? BottomLeft : BottomRight);
        uint8_t* P = &Rgb[(Row * 64 + Col) * 3];
        P[0] = static_cast<uint8_t>(C.R);
        P[1] = static_cast<uint8_t>(C.G);
        P[2] = static_cast<uint8_t>(C.B);
      }
    GLuint Name = 0;
    glGenTextures(1, &Name);
    glBindTexture(GL_TEXTURE_2D, Name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The default filter wants mipmaps; with level 0 alone the texture would be incomplete and
    // could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 64, 64, 0, GL_RGB, GL_UNSIGNED_BYTE, Rgb.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    WallpaperTexture.GLName = Name;
    WallpaperTexture.Width = 40;
    WallpaperTexture.Height = 32;
    WallpaperTexture.TexWidth = 64;
    WallpaperTexture.TexHeight = 64;
    WallpaperTexture.Valid = 1;
  }

  void TearDown() override {
    // These globals are read by BeginFrame in other tests too, so they go back to the unloaded
    // state, and the work area to the full desktop.
    WallpaperShown = 0;
    glDeleteTextures(1, &WallpaperTexture.GLName);
    WallpaperTexture.GLName = NoGLName;
    WallpaperTexture.Valid = 0;
    WallpaperTexture.Width = WallpaperTexture.Height = WallpaperTexture.TexWidth = WallpaperTexture.TexHeight = 0;
    Surface.WorkArea = Surface.DesktopArea;
    const int Elements[1] = {COLOR_BACKGROUND};
    SetSysColors(1, Elements, &SavedDesktop);
  }

  // The centres of the window's four quadrants.
  static void ExpectQuadrants(const TRGB& TL, const TRGB& TR, const TRGB& BL, const TRGB& BR) {
    // In a 320 x 240 window the upper centres are (80, 180) and (240, 180), the lower ones (80,
    // 60) and (240, 60).
    const int W = Surface.Width, H = Surface.Height;
    ExpectColour(PixelAt(W / 4, H * 3 / 4), TL, "top left");
    ExpectColour(PixelAt(W * 3 / 4, H * 3 / 4), TR, "top right");
    ExpectColour(PixelAt(W / 4, H / 4), BL, "bottom left");
    ExpectColour(PixelAt(W * 3 / 4, H / 4), BR, "bottom right");
    // GL_LINEAR blends the outer half texel of the picture with what lies
    // beyond it (the texture's padding, its border or its wrap); 40 texels
    // over 320 pixels make that 4 pixels wide.
    ExpectColour(PixelAt(12, 12), BL, "bottom left corner");
    ExpectColour(PixelAt(W - 12, H - 12), TR, "top right corner");
  }

  COLORREF SavedDesktop = 0;
};

TEST_F(WallpaperTest, WithoutALoadedPictureTheFrameClearsToTheDesktopColour) {
  const TRGB Desktop = FromColorRef(DesktopColour);
  // What the last frame left, which BeginFrame must clear away.
  auto Stale = [] {
    // Pure green is far from the desktop colour, so a missing clear fails all the checks.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  };
  WallpaperShown = 0;  // the watcher has no wallpaper path
  Stale();
  BeginFrame(Surface, *Frame, 0, 0, Surface.Width, Surface.Height);
  ExpectQuadrants(Desktop, Desktop, Desktop, Desktop);

  // A path accepted, but the picture never loaded (or its load failed).
  WallpaperShown = 1;
  // Valid and Width are made good before Break spoils one field, so each call tests a single
  // cause. GLName is not reset here, which is why its case comes last.
  auto Unloaded = [&](auto Break) {
    WallpaperTexture.Valid = 1;
    WallpaperTexture.Width = 40;
    Break();
    Stale();
    BeginFrame(Surface, *Frame, 0, 0, Surface.Width, Surface.Height);
    ExpectQuadrants(Desktop, Desktop, Desktop, Desktop);
  };
  Unloaded([] { WallpaperTexture.Valid = 0; });
  Unloaded([] { WallpaperTexture.Width = 0; });
  const GLuint Name = WallpaperTexture.GLName;
  Unloaded([] { WallpaperTexture.GLName = NoGLName; });
  // Put back so that TearDown can delete the texture.
  WallpaperTexture.GLName = Name;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WallpaperTest, ALoadedPictureCoversTheWholeWindowWhateverTheViewport) {
  WallpaperShown = 1;
  BeginFrame(Surface, *Frame, 10, 10, 50, 50);
  ExpectQuadrants(TopLeft, TopRight, BottomLeft, BottomRight);
  // The picture reaches pixels far outside this 50 x 50 viewport, yet the frame must end up with
  // the one it was asked for.
  EXPECT_EQ(Frame->Viewport, (std::array<int32_t, 4>{10, 10, 50, 50}));
  GLint Env = 0, DepthWrite = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &Env);
  // glClear obeys the depth mask: if writing stayed off after the wallpaper, the next frame's
  // depth clear would do nothing.
  glGetIntegerv(GL_DEPTH_WRITEMASK, &DepthWrite);
  EXPECT_EQ(Env, static_cast<GLint>(GL_COMBINE_VALUE));
  EXPECT_EQ(DepthWrite, GL_TRUE);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WallpaperTest, TheQuadShowsThePartBehindTheWorkArea) {
  WallpaperShown = 1;
  // Taskbar at the bottom, half the desktop high: the picture's top half.
  Surface.WorkArea = {0, 0, 1280, 512};
  BeginFrame(Surface, *Frame, 0, 0, Surface.Width, Surface.Height);
  // The upper 16 texel rows now fill all 240 pixels, 15 each. Blending at the seam with the lower
  // half reaches 7.5 pixels, short of the 12 where the corner is read.
  ExpectQuadrants(TopLeft, TopRight, TopLeft, TopRight);
  // Taskbar at the left, half the desktop wide: the picture's right half.
  Surface.WorkArea = {640, 0, 640, 1024};
  BeginFrame(Surface, *Frame, 0, 0, Surface.Width, Surface.Height);
  // The area starts at 640 of 1280, which is texel 20 of 40, just where the right-hand colours
  // begin.
  ExpectQuadrants(TopRight, TopRight, BottomRight, BottomRight);
}

TEST_F(GLContextTest, DrawKitQuadReachesTheFramebuffer) {
  BeginFrame(Surface, *Frame, 0, 0, Surface.Width, Surface.Height);
  // No wallpaper is loaded in this test, so BeginFrame clears to the desktop colour, which is then
  // expected all around the quad.
  const TRGB Clear = FromColorRef(GetSysColor(COLOR_BACKGROUND));
  CGLDrawKit Kit;
  // With texturing on, the bound texture would take part in the colour, and plain magenta could
  // not be expected.
  Kit.Disable(ECapability::Texture2D);
  Kit.LoadMatrix(IdentityMatrix);
  // With an identity modelview and a projection as large as the window, one unit is one pixel, so
  // the vertices are window coordinates.
  Kit.PushOrtho(0, Surface.Width, 0, Surface.Height, -1, 1);
  Kit.Color4f(1, 0, 1, 1);
  Kit.Begin(EPrimitive::Quads);
  Kit.Vertex3d(40, 30, 0);
  Kit.Vertex3d(120, 30, 0);
  Kit.Vertex3d(120, 90, 0);
  Kit.Vertex3d(40, 90, 0);
  Kit.End();
  // Ends the PushOrtho above; without it the frame's own projection would stay hidden.
  Kit.PopProjection();
  Kit.Enable(ECapability::Texture2D);
  Kit.RestoreColour();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  ExpectColour(PixelAt(80, 60), {255, 0, 255}, "inside the quad");
  // One pixel inside the corner at (40, 30); the outside checks keep two pixels away, so rounding
  // at the edge cannot decide the result.
  ExpectColour(PixelAt(41, 31), {255, 0, 255}, "inside its corner");
  ExpectColour(PixelAt(38, 60), Clear, "left of it");
  ExpectColour(PixelAt(80, 92), Clear, "above it");
  ExpectColour(PixelAt(200, 200), Clear, "far from it");

  TMatrix Projection{};
  glGetDoublev(GL_PROJECTION_MATRIX, Projection.data());
  // Exact equality is fair here: Frame->Projection was itself read back from GL, and the pop must
  // bring that very matrix back.
  EXPECT_EQ(Projection, Frame->Projection);
  GLfloat Colour[4]{};
  glGetFloatv(GL_CURRENT_COLOR, Colour);
  // The magenta must not leak into later drawing: RestoreColour returns to the icon text colour
  // that InitGL also leaves current.
  EXPECT_FLOAT_EQ(Colour[0], Theme.IconTextColour.R);
  EXPECT_FLOAT_EQ(Colour[3], 1);
}

}  // namespace
