// A small scene drawn the way the frame draws it, on a real GL window, then
// read back: the checks look at where the projection puts each part and at
// the colours and coverage found there, never at exact bytes.
#include <gtest/gtest.h>

#include <windows.h>
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "render/FrameState.h"
#include "render/win/GLContext.h"
#include "render/win/GLDrawKit.h"
#include "render/win/GLPopup.h"
#include "render/win/Textures.h"
#include "render/RAOrderIcon.h"
#include "render/RAText.h"
#include "render/Texture.h"
#include "scene/DBGLMatrix.h"
#include "scene/DBTiming.h"
#include "scene/ESubB.h"
#include "scene/OGLFold.h"
#include "scene/TextMasterB.h"

namespace {

constexpr int WindowW = 640, WindowH = 480;
// The pixel format asks for 16 colour bits; llvmpipe's 5-6-5 buffer rounds a
// channel by up to 8.
constexpr int Tolerance = 8;
constexpr int64_t FrameStep = 40000;  // us, a 25 fps frame

struct TRGB {
  int R = 0, G = 0, B = 0;
};

TRGB ToRGB(const TColor3f& C) {
  return {static_cast<int>(std::lround(C.R * 255)), static_cast<int>(std::lround(C.G * 255)),
          static_cast<int>(std::lround(C.B * 255))};
}

// What a colour drawn at Alpha with (SrcAlpha, OneMinusSrcAlpha) leaves over Under.
TRGB Over(const TRGB& C, double Alpha, const TRGB& Under) {
  auto Mix = [Alpha](int Top, int Bottom) { return static_cast<int>(std::lround(Top * Alpha + Bottom * (1 - Alpha))); };
  return {Mix(C.R, Under.R), Mix(C.G, Under.G), Mix(C.B, Under.B)};
}

bool Near(const TRGB& A, const TRGB& B, int Tol = Tolerance) {
  return std::abs(A.R - B.R) <= Tol && std::abs(A.G - B.G) <= Tol && std::abs(A.B - B.B) <= Tol;
}

// Window pixels, y from the bottom as glReadPixels counts them; X1/Y1 exclusive.
struct TRect {
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  int Area() const { return std::max(0, X1 - X0) * std::max(0, Y1 - Y0); }
  TRect Inset(int N) const { return {X0 + N, Y0 + N, X1 - N, Y1 - N}; }
};

// The frame as read back from the back buffer before it is swapped.
struct TPixels {
  int W = 0, H = 0;
  std::vector<uint8_t> RGBA;

  TRGB At(int X, int Y) const {
    const uint8_t* P = &RGBA[(static_cast<size_t>(Y) * W + X) * 4];
    return {P[0], P[1], P[2]};
  }
  template <class TPred>
  int Count(const TRect& R, TPred Pred) const {
    int N = 0;
    for (int Y = std::max(0, R.Y0); Y < std::min(H, R.Y1); ++Y)
      for (int X = std::max(0, R.X0); X < std::min(W, R.X1); ++X) N += Pred(At(X, Y)) ? 1 : 0;
    return N;
  }
  int CountNear(const TRect& R, const TRGB& C, int Tol = Tolerance) const {
    return Count(R, [&](const TRGB& P) { return Near(P, C, Tol); });
  }
};

// A block that keeps what the process last asked its body to be drawn with.
class CRecordedBlock : public CESubB1 {
 public:
  using CESubB1::CESubB1;
  TVec3 BodySize{};
  TMatrix BodyMatrix{};

  void DrawBody(CBasicB* Block, const TVec3& Size, const TColor3f& Colour, uint8_t Highlighted,
                const TMatrix& Matrix) override {
    BodySize = Size;
    BodyMatrix = Matrix;
    CESubB1::DrawBody(Block, Size, Colour, Highlighted, Matrix);
  }
};

TColor3f Rgb(int R, int G, int B) { return {R / 255.0f, G / 255.0f, B / 255.0f}; }

class SceneDrawTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    MakeGLPopup("VorlaneSceneDrawTest", WindowW, WindowH, Surface);

    Frame = new CFrameState;
    Frame->FrameTime = 1000000;
    Frame->ViewRect = {0, 0, Surface.Width, Surface.Height};
    InitTiming();
    // A text colour of the test's own, so that no default white passes for it.
    SavedTheme = Theme;
    Theme.IconTextColour = Rgb(255, 230, 80);
    InitGL(Surface, *Frame);
    if (Surface.GLContext == nullptr) return;
    Kit = new CGLDrawKit;
    DrawKit = Kit;

    Background = ToRGB(Rgb(GetRValue(GetSysColor(COLOR_BACKGROUND)), GetGValue(GetSysColor(COLOR_BACKGROUND)),
                           GetBValue(GetSysColor(COLOR_BACKGROUND))));
    BuildScene();
    for (int I = 0; I < 40; ++I) DrawFrame(I == 39);
  }

  static void TearDownTestSuite() {
    {
      const std::lock_guard Guard(SceneLock);
      if (Fold != nullptr) Free(Fold);
      if (Content != nullptr) Free(Content);
      if (Icon != nullptr) Free(Icon);
      Fold = nullptr;
      Content = nullptr;
      Icon = nullptr;
      FoldDesktop = ActiveFold = DrawingFold = nullptr;
    }
    if (IconPicture.GLName != NoGLName) glDeleteTextures(1, &IconPicture.GLName);
    DrawKit = nullptr;
    delete Kit;
    Kit = nullptr;
    wglMakeCurrent(nullptr, nullptr);
    if (Surface.GLContext) wglDeleteContext(Surface.GLContext);
    if (Surface.DC) ReleaseDC(Surface.Window, Surface.DC);
    DestroyWindow(Surface.Window);
    delete Frame;
    Frame = nullptr;
    Theme = SavedTheme;
  }

  void SetUp() override { ASSERT_NE(Surface.GLContext, nullptr) << "no GL context"; }

  static void Pump() { PumpMessages(); }

  // One fold holding a content block with three coloured children, the
  // middle one focused; an icon with a solid picture queued beside them.
  static void BuildScene() {
    CreateTextMaster();
    static CFoldB FoldNode("FoldB");
    if (ESubClassNode == nullptr) CESubB::Create();
    // Preset 7 rests on the top-left anchor at full scale, 128 pixels per
    // unit: bodies and glyphs large enough to count pixels in.
    Fold = SetFoldState7(NewFold(&FoldNode, "Desk"));
    Content = new CRecordedBlock(ESubClassNode, "Content");
    const char* Names[3] = {"Alpha", "Bravo", "Charlie"};
    const TColor3f Colours[3] = {Rgb(230, 40, 40), Rgb(40, 60, 230), Rgb(230, 200, 30)};
    // AddChild puts a node first: add in reverse to keep the reading order.
    for (int I = 2; I >= 0; --I) {
      Blocks[I] = new CRecordedBlock(ESubClassNode, Names[I]);
      Blocks[I]->Colour = Colours[I];
      Content->AddChild(Blocks[I]);
    }
    AttachFoldContent(Fold, Content, Blocks[Focused], 6);
    InstallFoldAccess();
    FoldDesktop = Fold;
    SetActiveFold(Fold);

    Icon = NewESub(ESubClassNode, "Icon");
    std::vector<uint8_t> Texels(static_cast<size_t>(IconSide) * IconSide * 4);
    for (size_t I = 0; I < Texels.size(); I += 4) {
      Texels[I] = static_cast<uint8_t>(IconColour.R);
      Texels[I + 1] = static_cast<uint8_t>(IconColour.G);
      Texels[I + 2] = static_cast<uint8_t>(IconColour.B);
      Texels[I + 3] = 255;
    }
    glGenTextures(1, &IconPicture.GLName);
    glBindTexture(GL_TEXTURE_2D, IconPicture.GLName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, IconSide, IconSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, Texels.data());
    IconPicture.Kind = 2;
    IconPicture.Width = IconPicture.TexWidth = IconSide;
    IconPicture.Height = IconPicture.TexHeight = IconSide;
    IconPicture.Valid = 1;
    Icon->Picture = &IconPicture;
  }

  // Advance false draws the frame again at the same time: the same picture.
  static void DrawFrame(bool ReadBack, bool Advance = true) {
    Frame->PrevFrameNumber = Frame->FrameNumber;
    Frame->PrevFrameTime = Frame->FrameTime.load();
    if (Advance) {
      ++Frame->FrameNumber;
      Frame->FrameTime = Frame->FrameTime + FrameStep;
    }
    BeginFrame(Surface, *Frame, 0, 0, Surface.Width, Surface.Height);
    {
      const std::lock_guard Guard(SceneLock);
      DrawingFold = Fold;
      StampFocusChain(Fold);
      Fold->DrawFold({0, 0, Surface.Width, Surface.Height}, 0, 0);
      DrawingFold = nullptr;
      IconAt = IconPlacement();
      AddOrderedIcon(Icon, IconAt, 0);
      TMatrix Caption = IconAt;
      MatrixTranslate(Caption, -1, -2.2, 0);
      QueueLabel(Icon, &Icon->Name, Caption, 0);
      FlushLabelQueue();
      FlushEditLabelQueue();
      FlushTextQueue();
      ResetStringPool();
      FlushOrderedIcons();
    }
    glFinish();
    if (ReadBack) {
      Pixels.W = Surface.Width;
      Pixels.H = Surface.Height;
      Pixels.RGBA.assign(static_cast<size_t>(Pixels.W) * Pixels.H * 4, 0);
      glReadBuffer(GL_BACK);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, Pixels.W, Pixels.H, GL_RGBA, GL_UNSIGNED_BYTE, Pixels.RGBA.data());
      // A Windows path here (Z:\tmp\scene.ppm) keeps the frame the checks
      // judged, for a look when one fails.
      if (const char* Dump = std::getenv("VORLANE_SCENE_DUMP")) WritePPM(Dump);
    }
    SwapBuffers(Surface.DC);
  }

  // The icon stands right of the content at half the cell size, on the
  // plane of the fold's anchor.
  static TMatrix IconPlacement() {
    TMatrix M = AnchorMatrices[11];
    MatrixTranslate(M, -3.2, -0.5, 0);
    MatrixScaleCopy(M, M, 0.5, 0.5, 0.5);
    return M;
  }

  static void WritePPM(const char* Path) {
    FILE* F = std::fopen(Path, "wb");
    if (F == nullptr) return;
    std::fprintf(F, "P6\n%d %d\n255\n", Pixels.W, Pixels.H);
    for (int Y = Pixels.H - 1; Y >= 0; --Y)
      for (int X = 0; X < Pixels.W; ++X) {
        const TRGB P = Pixels.At(X, Y);
        const unsigned char C[3] = {static_cast<unsigned char>(P.R), static_cast<unsigned char>(P.G),
                                    static_cast<unsigned char>(P.B)};
        std::fwrite(C, 1, 3, F);
      }
    std::fclose(F);
  }

  // Window position of a point of frame M under the frame's projection.
  static TVec3 Project(const TMatrix& M, double X, double Y, double Z) {
    TMatrix P = M;
    MatrixTranslate(P, X, Y, Z);
    TVec3 Win{};
    ProjectOrigin(P, Frame->Projection, Frame->Viewport, Win);
    return Win;
  }

  // The screen rectangle inside both the near and the far face of the box
  // [-S, 0] of frame M: pixels every projection of the box covers.
  static TRect InnerRect(const TMatrix& M, const TVec3& S) {
    double X0 = -1e9, Y0 = -1e9, X1 = 1e9, Y1 = 1e9;
    for (double Z : {0.0, -S[2]}) {
      double FX0 = 1e9, FY0 = 1e9, FX1 = -1e9, FY1 = -1e9;
      for (double X : {0.0, -S[0]})
        for (double Y : {0.0, -S[1]}) {
          const TVec3 W = Project(M, X, Y, Z);
          FX0 = std::min(FX0, W[0]);
          FY0 = std::min(FY0, W[1]);
          FX1 = std::max(FX1, W[0]);
          FY1 = std::max(FY1, W[1]);
        }
      X0 = std::max(X0, FX0);
      Y0 = std::max(Y0, FY0);
      X1 = std::min(X1, FX1);
      Y1 = std::min(Y1, FY1);
    }
    return {static_cast<int>(std::ceil(X0)), static_cast<int>(std::ceil(Y0)), static_cast<int>(std::floor(X1)),
            static_cast<int>(std::floor(Y1))};
  }

  static constexpr int Focused = 1;
  static constexpr int IconSide = 32;
  static constexpr double IconScale = 1;
  static constexpr TRGB IconColour{250, 140, 20};

  static inline TGLSurface Surface;
  static inline CFrameState* Frame = nullptr;
  static inline CGLDrawKit* Kit = nullptr;
  static inline CFoldB1* Fold = nullptr;
  static inline CRecordedBlock* Content = nullptr;
  static inline std::array<CRecordedBlock*, 3> Blocks{};
  static inline CESubB1* Icon = nullptr;
  static inline TTexture IconPicture;
  static inline TMatrix IconAt{};
  static inline TRGB Background;
  static inline TPixels Pixels;
  static inline TTheme SavedTheme;
};

// The commonest colour in R, for the failure messages.
std::string Commonest(const TPixels& P, const TRect& R) {
  std::vector<std::pair<int, int>> Counts;  // packed colour, count
  for (int Y = std::max(0, R.Y0); Y < std::min(P.H, R.Y1); ++Y)
    for (int X = std::max(0, R.X0); X < std::min(P.W, R.X1); ++X) {
      const TRGB C = P.At(X, Y);
      const int Key = (C.R << 16) | (C.G << 8) | C.B;
      auto It = std::find_if(Counts.begin(), Counts.end(), [Key](const auto& E) { return E.first == Key; });
      if (It == Counts.end()) Counts.push_back({Key, 1});
      else ++It->second;
    }
  if (Counts.empty()) return "(empty rectangle)";
  const auto Top = *std::max_element(Counts.begin(), Counts.end(),
                                     [](const auto& A, const auto& B) { return A.second < B.second; });
  char Text[80];
  std::snprintf(Text, sizeof Text, "commonest (%d, %d, %d) x %d", Top.first >> 16, (Top.first >> 8) & 255,
                Top.first & 255, Top.second);
  return Text;
}

std::string Describe(const TRect& R, const TRGB& C) {
  char Text[120];
  std::snprintf(Text, sizeof Text, "rect (%d, %d)-(%d, %d), colour (%d, %d, %d)", R.X0, R.Y0, R.X1, R.Y1, C.R, C.G,
                C.B);
  return Text;
}

TEST_F(SceneDrawTest, BodiesShowTheirColoursWhereTheProjectionPutsThem) {
  const TRGB ContentColour = ToRGB(Content->Colour);
  const double ContentAlpha = Content->BodyAlpha;
  for (int I = 0; I < 3; ++I) {
    CRecordedBlock* B = Blocks[I];
    SCOPED_TRACE(B->Name);
    if (I == Focused) continue;
    // The content's translucent front face lies nearer than its children's
    // and is drawn after them, so it tints every child.
    const TRGB Want = Over(ContentColour, ContentAlpha, Over(ToRGB(B->Colour), B->BodyAlpha, Background));
    const TRect R = InnerRect(B->BodyMatrix, B->BodySize).Inset(3);
    ASSERT_GT(R.Area(), 2000) << Describe(R, Want);
    // The label's glyphs cover part of the box; the body shows around them.
    EXPECT_GE(Pixels.CountNear(R, Want), R.Area() / 2) << Describe(R, Want) << ", " << Commonest(Pixels, R);
  }
  // Where only the content's body lies (its label row), its own colour over
  // the clear colour.
  const TRect Whole = InnerRect(Content->BodyMatrix, Content->BodySize).Inset(3);
  const TRect Top = InnerRect(Blocks[0]->BodyMatrix, Blocks[0]->BodySize);
  const TRect LabelRow{Whole.X0, Top.Y1 + 3, Whole.X1, Whole.Y1};
  const TRGB Want = Over(ContentColour, ContentAlpha, Background);
  ASSERT_GT(LabelRow.Area(), 2000);
  EXPECT_GE(Pixels.CountNear(LabelRow, Want), LabelRow.Area() / 2)
      << Describe(LabelRow, Want) << ", " << Commonest(Pixels, LabelRow);
  // Beside the content and away from the icon nothing is drawn over the clear colour.
  const TRect Empty{Whole.X1 + 10, 0, Whole.X1 + 100, Pixels.H};
  EXPECT_EQ(Pixels.CountNear(Empty, Background), Empty.Area()) << Commonest(Pixels, Empty);
}

TEST_F(SceneDrawTest, FocusedBlockShowsTheHighlightInPlaceOfItsColour) {
  const TRGB Highlight{90, 198, 79};
  const TRGB ContentColour = ToRGB(Content->Colour);
  for (int I = 0; I < 3; ++I) {
    CRecordedBlock* B = Blocks[I];
    SCOPED_TRACE(B->Name);
    const TRect R = InnerRect(B->BodyMatrix, B->BodySize).Inset(3);
    const TRGB Lit = Over(ContentColour, Content->BodyAlpha, Over(Highlight, B->BodyAlpha, Background));
    const TRGB Own = Over(ContentColour, Content->BodyAlpha, Over(ToRGB(B->Colour), B->BodyAlpha, Background));
    if (I == Focused) {
      EXPECT_GE(Pixels.CountNear(R, Lit), R.Area() / 2) << Describe(R, Lit) << ", " << Commonest(Pixels, R);
      EXPECT_EQ(Pixels.CountNear(R, Own), 0) << Describe(R, Own);
    } else {
      EXPECT_EQ(Pixels.CountNear(R, Lit), 0) << Describe(R, Lit);
    }
  }
}

TEST_F(SceneDrawTest, LabelsShowInTheIconTextColour) {
  const TRGB Text = ToRGB(Theme.IconTextColour);
  const TRGB ContentColour = ToRGB(Content->Colour);
  const TRGB Highlight{90, 198, 79};
  // The glyphs lie inside their block's box, behind its translucent front
  // face and the content's.
  for (int I = 0; I < 3; ++I) {
    CRecordedBlock* B = Blocks[I];
    SCOPED_TRACE(B->Name);
    const TRGB Body = I == Focused ? Highlight : ToRGB(B->Colour);
    const TRGB Want = Over(ContentColour, Content->BodyAlpha, Over(Body, B->BodyAlpha, Text));
    const TRect R = InnerRect(B->BodyMatrix, B->BodySize);
    EXPECT_GE(Pixels.CountNear(R, Want), 300) << Describe(R, Want);
  }
  const TRect Whole = InnerRect(Content->BodyMatrix, Content->BodySize);
  const TRect Top = InnerRect(Blocks[0]->BodyMatrix, Blocks[0]->BodySize);
  const TRect LabelRow{Whole.X0, Top.Y1, Whole.X1, Whole.Y1};
  const TRGB Want = Over(ContentColour, Content->BodyAlpha, Text);
  EXPECT_GE(Pixels.CountNear(LabelRow, Want), 300) << Describe(LabelRow, Want);

  // The icon's caption comes from the label queue, drawn on top of the scene
  // and centred under its anchor.
  TMatrix Caption = IconAt;
  MatrixTranslate(Caption, -1, -2.2, 0);
  const TVec3 Anchor = Project(Caption, 0, 0, 0);
  const int X = static_cast<int>(Anchor[0]), Y = static_cast<int>(Anchor[1]);
  const TRect Under{X - 40, Y - 30, X + 40, Y + 1};
  const int Found = Pixels.CountNear(Under, Text);
  EXPECT_GE(Found, 15) << Describe(Under, Text);
  // Centred: the caption's pixels fall on both sides of the anchor.
  EXPECT_GE(Pixels.CountNear({X - 40, Y - 30, X, Y + 1}, Text), Found / 4);
  EXPECT_GE(Pixels.CountNear({X, Y - 30, X + 40, Y + 1}, Text), Found / 4);
  EXPECT_EQ(Pixels.CountNear({X - 40, Y + 1, X + 40, Y + 30}, Text), 0) << "caption above its anchor";
}

TEST_F(SceneDrawTest, IconBaseShowsItsLitColoursAroundThePicture) {
  // The icon's cell spans two units down and to the right of its matrix's
  // origin; the picture covers it inset by 0.18, the base's top shows in the
  // rim between.
  auto Square = [](double From, double To) {
    double X0 = 1e9, Y0 = 1e9, X1 = -1e9, Y1 = -1e9;
    for (double X : {-From, -To})
      for (double Y : {-From, -To}) {
        const TVec3 W = Project(IconAt, X, Y, 0);
        X0 = std::min(X0, W[0]), Y0 = std::min(Y0, W[1]), X1 = std::max(X1, W[0]), Y1 = std::max(Y1, W[1]);
      }
    return TRect{static_cast<int>(std::ceil(X0)), static_cast<int>(std::ceil(Y0)), static_cast<int>(std::floor(X1)),
                 static_cast<int>(std::floor(Y1))};
  };
  const TRect Picture = Square(0.3, 1.7);
  ASSERT_GT(Picture.Area(), 2000);
  EXPECT_GE(Pixels.CountNear(Picture, IconColour), Picture.Area() * 95 / 100)
      << Describe(Picture, IconColour) << ", " << Commonest(Pixels, Picture);

  // The lights' ambient and diffuse colours are black in this theme: the top
  // is lit by the material's emission and the scene's ambient (0.2 x 0.2),
  // and the specular term adds only green and blue. The picture modulates it.
  const float Ambient = 0.04f;
  auto Lit = [&](int Channel, float Texel) { return (Theme.Emission[Channel] + Ambient) * Texel; };
  const float Texel[3] = {static_cast<float>(IconColour.R), static_cast<float>(IconColour.G),
                          static_cast<float>(IconColour.B)};
  auto IsLitTop = [&](const TRGB& P) {
    return std::abs(P.R - Lit(0, Texel[0])) <= Tolerance && P.G >= Lit(1, Texel[1]) - Tolerance &&
           P.G <= Texel[1] + Tolerance && P.B >= Lit(2, Texel[2]) - Tolerance && P.B <= Texel[2] + Tolerance;
  };
  const TRect Outer = Square(0.07, 1.93), Inner = Square(0.17, 1.83);
  const TRect Rims[4] = {{Outer.X0, Outer.Y0, Inner.X0, Outer.Y1},
                         {Inner.X1, Outer.Y0, Outer.X1, Outer.Y1},
                         {Inner.X0, Outer.Y0, Inner.X1, Inner.Y0},
                         {Inner.X0, Inner.Y1, Inner.X1, Outer.Y1}};
  for (const TRect& Rim : Rims) {
    ASSERT_GT(Rim.Area(), 100);
    EXPECT_GE(Pixels.Count(Rim, IsLitTop), Rim.Area() * 8 / 10)
        << Describe(Rim, {}) << ", " << Commonest(Pixels, Rim);
  }
}

// The kit leaves out state calls that would set what GL already holds: the
// frame it draws must be the frame of a kit that forwards every call.
TEST_F(SceneDrawTest, FilteringKitDrawsTheSameFrameAsAPlainOne) {
  const TPixels Saved = Pixels;
  CGLDrawKit Plain(false);
  auto Draw = [](CDrawKit& With) {
    DrawKit = &With;
    DrawFrame(true, false);
    return Pixels.RGBA;
  };
  const std::vector<uint8_t> Before = Draw(Plain);
  const std::vector<uint8_t> Filtered = Draw(*Kit);
  const std::vector<uint8_t> After = Draw(Plain);
  DrawKit = Kit;
  Pixels = Saved;
  ASSERT_TRUE(Before == After) << "the scene has not settled";
  EXPECT_TRUE(Filtered == Before);
}

GLuint BoundTexture() {
  GLint Name = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &Name);
  return static_cast<GLuint>(Name);
}

// What changes GL state behind the kit's back must make it call GL again: a
// forget after a direct call, an upload (which binds its texture directly)
// and a texture delete (which unbinds the name that glGenTextures may give
// out again).
TEST_F(SceneDrawTest, KitCallsGLAgainAfterStateChangedBehindIt) {
  CGLDrawKit K;
  GLuint Own = 0;
  glGenTextures(1, &Own);

  K.Disable(ECapability::Blend);
  glEnable(GL_BLEND);
  ForgetDrawKitState();
  K.Disable(ECapability::Blend);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  K.Enable(ECapability::Blend);  // the standing state
  EXPECT_TRUE(glIsEnabled(GL_BLEND));

  std::vector<uint8_t> Texels(4 * 4 * 4, 200);
  TTexture* Picture = NewWindowTexture();
  Picture->Kind = 2;
  Picture->SrcWidth = Picture->SrcHeight = Picture->PotWidth = Picture->PotHeight = 4;
  Picture->Pixels = Texels.data();
  K.BindTexture(Own);
  UploadWindowTexture(*Picture);
  ASSERT_NE(Picture->GLName, Own);
  K.BindTexture(Own);
  EXPECT_EQ(BoundTexture(), Own) << "after an upload";

  const GLuint Uploaded = Picture->GLName;
  K.BindTexture(Uploaded);
  Picture->Pixels = nullptr;
  FreeWindowTexture(Picture);
  EXPECT_EQ(BoundTexture(), 0u);
  K.BindTexture(Uploaded);  // the name may be anyone's again
  EXPECT_EQ(BoundTexture(), Uploaded) << "after a delete";

  K.BindTexture(0);
  glDeleteTextures(1, &Own);
  ForgetDrawKitState();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
