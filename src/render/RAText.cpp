/*
 * Turns strings into rows of textured glyph quads and carries captions from the scene walk to a
 * later screen-space pass. The queueing functions store an anchor and a pointer to the text; the
 * flushes set an orthographic projection, bind one font's atlas, build a matrix for each entry and
 * hand the text to WordWrap or HardWrap, which cut it into runs for DrawRun. Those pointers are
 * followed only at the flush, so the texts have to outlive it, and ResetStringPool belongs after
 * FlushTextQueue because pool slots are reused from then on.
 */
#include "render/RAText.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/Settings.h"
#include "render/DrawKit.h"
#include "render/FrameState.h"
#include "render/GlyphMetrics.h"
#include "scene/BasicB.h"
#include "scene/DBGLMatrix.h"

TLabelQueue LabelQueue;
TEditLabelQueue EditLabelQueue;
TScreenTextQueue TextQueue;
std::array<std::string, StringPoolSize> StringPool;
int32_t StringPoolIndex = 0;
bool SearchMode = false;
std::string SearchText;
CBasicB* ScreenTextBlock = nullptr;

namespace {

// Font 0's metrics are atlas pixels times this.
constexpr double SceneUnitsPerPixel = 0.0096875;

const TFontGlyphs* FontOf(int32_t Font) {
  if (Font < 0 || Font >= FontCount) return nullptr;
  return &GlyphMetrics[static_cast<size_t>(Font)];
}

double SumAdvances(const TFontGlyphs& Glyphs, std::string_view Chars) {
  double W = 0;
  for (const char Ch : Chars) W += GlyphOf(Glyphs, Ch).Advance;
  return W;
}

const TGlyphMetric& Ellipsis(const TFontGlyphs& Glyphs) { return Glyphs[EllipsisGlyph]; }

// X is the pen: the quad spans X to X - Advance and leaves X there for the next glyph. Advances of
// 10 and 8 give quads from 0 to -10 and from -10 to -18.
void GlyphQuad(CDrawKit& Kit, const TGlyphMetric& G, double& X) {
  Kit.TexCoord2d(G.U0, G.V0);
  Kit.Vertex3d(X, 0, 0);
  Kit.TexCoord2d(G.U0, G.V1);
  Kit.Vertex3d(X, -G.Height, 0);
  Kit.TexCoord2d(G.U1, G.V1);
  Kit.Vertex3d(X - G.Advance, -G.Height, 0);
  Kit.TexCoord2d(G.U1, G.V0);
  Kit.Vertex3d(X - G.Advance, 0, 0);
  X -= G.Advance;
}

// Below one character per line every line would be empty and the hard wrap
// would divide by zero: such a block gets one character per line.
int64_t CharsPerLine(const CBasicB* Block) {
  const int32_t C = Block != nullptr ? Block->LineChars : NoLimit;
  return std::max<int64_t>(C, 1);
}

int32_t CaretOf(const CBasicB* Block) { return Block != nullptr ? Block->Caret : -1; }

// Text must not be empty, as Text[0] is read unchecked; both wrappers return early for that
// reason. They use this one height as the spacing of all lines.
double FirstHeight(const TFontGlyphs& Glyphs, std::string_view Text) { return GlyphOf(Glyphs, Text[0]).Height; }

void ViewSize(double& W, double& H) {
  W = RendererFrame != nullptr ? RendererFrame->ViewRect[2] : 0;
  H = RendererFrame != nullptr ? RendererFrame->ViewRect[3] : 0;
}

// Screen captions centre each line on the anchor and drop a blank at a line's
// end; 3D captions are left-aligned and keep it.
enum class EWrapStyle : uint8_t { Caption, Caption3D };

void DrawLine(EWrapStyle Style, std::string_view Run, const TMatrix& LineMatrix, int32_t Font, bool WithEllipsis,
              double Alpha) {
  if (Run.empty() && !WithEllipsis) return;
  if (Style == EWrapStyle::Caption) {
    TMatrix M = LineMatrix;
    DrawRunCentred(Run, M, Font, WithEllipsis, Alpha);
  } else {
    DrawRun(Run, LineMatrix, Font, WithEllipsis, Alpha);
  }
}

// Positions are 1-based as in S[1..L]. A line ends when its counter reaches
// C or at the text's end; it breaks at its last blank when it has one and is
// not the last line allowed, which ends in the ellipsis when text is left.
void WordWrap(EWrapStyle Style, const CBasicB* Block, std::string_view S, int32_t Font, const TMatrix& Matrix,
              double Alpha) {
  const TFontGlyphs* Glyphs = FontOf(Font);
  if (Glyphs == nullptr || S.empty()) return;
  const int64_t L = static_cast<int64_t>(S.size());
  const int64_t C = CharsPerLine(Block);
  const int64_t LastLine = static_cast<int64_t>(Block != nullptr ? Block->MaxLines : NoLimit) - 1;
  const double H1 = FirstHeight(*Glyphs, S);
  auto At = [S](int64_t I) { return S[static_cast<size_t>(I - 1)]; };
  auto Part = [S](int64_t From, int64_t N) {
    return S.substr(static_cast<size_t>(From - 1), static_cast<size_t>(std::max<int64_t>(N, 0)));
  };
  int64_t s = 1, b = 0, k = 0, j = 0;
  TMatrix LineMatrix;
  for (int64_t i = 1; i <= L; ++i) {
    ++k;
    if (k < C && L > i) {
      if (At(i) == ' ') b = i;
      continue;
    }
    // Makes the end of the text the break point. Otherwise "cd ef" would be cut at its blank here,
    // and the loop would end with "ef" never drawn.
    if (i == L) b = i;
    MatrixTranslateCopy(LineMatrix, Matrix, 0, -static_cast<double>(j) * H1, 0);
    // A blank at s itself does not count, since dropping it would leave an empty line. After a
    // break b is s - 1, which fails this test until the new line has a blank of its own.
    if (b > s && j < LastLine) {
      int64_t n = b - s + 1;
      if (At(b) == ' ') --n;
      DrawLine(Style, Part(s, n), LineMatrix, Font, false, Alpha);
      s = b + 1;
      k = i - s;
      ++j;
      b = s - 1;
      continue;
    }
    int64_t n = i - s + 1;
    if (j == LastLine) {
      // A full line gives up its last character to make room for the ellipsis: with C = 5 and one
      // line allowed, "abcdefgh" shows "abcd" and the ellipsis.
      const bool Full = Style == EWrapStyle::Caption ? n == C : k == C;
      if (i == L)
        DrawLine(Style, Part(s, n), LineMatrix, Font, false, Alpha);
      else
        DrawLine(Style, Part(s, Full ? n - 1 : n), LineMatrix, Font, true, Alpha);
      return;
    }
    if (Style == EWrapStyle::Caption && At(i) == ' ') --n;
    DrawLine(Style, Part(s, n), LineMatrix, Font, false, Alpha);
    s = i + 1;
    k = 0;
    ++j;
    b = i;
  }
}

// Lines of exactly C characters, the last one holding the rest; the caret
// shows in front of character P + 1, and after the last character for P = L.
void HardWrap(const CBasicB* Block, std::string_view S, int32_t Font, const TMatrix& Matrix, double Alpha) {
  const TFontGlyphs* Glyphs = FontOf(Font);
  if (Glyphs == nullptr || S.empty()) return;
  const int64_t L = static_cast<int64_t>(S.size());
  const int64_t C = CharsPerLine(Block);
  const int64_t P = CaretOf(Block);
  // Rounds up: 10 characters at C = 4 give (10 + 3) / 4 = 3 lines, holding 4, 4 and 2 characters.
  const int64_t Lines = (L + C - 1) / C;
  const double H1 = FirstHeight(*Glyphs, S);
  TMatrix LineMatrix;
  for (int64_t j = 0; j < Lines; ++j) {
    const int64_t Start = j * C;
    const int64_t n = std::min(C, L - Start);
    const std::string_view Line = S.substr(static_cast<size_t>(Start), static_cast<size_t>(n));
    MatrixTranslateCopy(LineMatrix, Matrix, 0, -static_cast<double>(j) * H1, 0);
    DrawRun(Line, LineMatrix, Font, false, Alpha);
    if (P >= 0 && Start <= P && P < Start + n)
      DrawCaret(Font, LineMatrix, RunWidth(Line.substr(0, static_cast<size_t>(P - Start)), Font));
    if (j == Lines - 1 && P == Start + n) DrawCaret(Font, LineMatrix, RunWidth(Line, Font));
  }
}

// The caption's anchor in whole pixels; a position that is not a number has
// no pixel and gets no caption, one beyond the integer range keeps to its edge.
bool AnchorPixel(double V, int32_t& Pixel) {
  // std::clamp would pass a NaN through, and converting a NaN or an out-of-range double to int32_t
  // is undefined behaviour, so both are dealt with before the cast. 12.9 becomes 12 and -0.5
  // becomes 0.
  if (std::isnan(V)) return false;
  constexpr double Lo = std::numeric_limits<int32_t>::min();
  constexpr double Hi = std::numeric_limits<int32_t>::max();
  Pixel = static_cast<int32_t>(std::trunc(std::clamp(V, Lo, Hi)));
  return true;
}

template <typename TQueue>
void QueueProjected(TQueue& Queue, CBasicB* Block, const std::string* TextRef, const TMatrix& Matrix,
                    double Alpha) {
  if (RendererFrame == nullptr) return;
  TVec3 Win{};
  ProjectOrigin(Matrix, RendererFrame->Projection, RendererFrame->Viewport, Win);
  int32_t X = 0, Y = 0;
  if (!AnchorPixel(Win[0], X) || !AnchorPixel(Win[1], Y)) return;
  Queue.Add({X, Y, Block, TextRef, Alpha});
}

// The caption matrix: the camera placed at the anchor, in front of every
// icon (the ortho range is +-100,000).
TMatrix CaptionMatrix(const TLabelEntry& E) {
  TMatrix M = CameraMatrix;
  M[12] = E.X;
  M[13] = E.Y;
  M[14] = -99900;
  return M;
}

template <typename TQueue, typename TDraw>
void FlushCaptions(TQueue& Queue, TDraw Draw) {
  CDrawKit* Kit = DrawKit;
  if (Kit != nullptr) {
    double W = 0, H = 0;
    ViewSize(W, H);
    Kit->PushOrtho(0, W, 0, H, -100000, 100000);
    Kit->BindTexture(FontTextures[1]);
    for (const TLabelEntry& E : Queue) {
      if (E.TextRef->empty()) continue;
      Draw(E, CaptionMatrix(E));
    }
    Kit->RestoreColour();
    Kit->PopProjection();
  }
  // Emptied even without a DrawKit, so entries pointing at this frame's texts do not linger into
  // the next one.
  Queue.Clear();
}

}  // namespace

void DrawRunBackground(std::string_view Chars, bool WithEllipsis, const TMatrix& Matrix, int32_t Font,
                       double Alpha) {
  CDrawKit* Kit = DrawKit;
  const TFontGlyphs* Glyphs = FontOf(Font);
  if (Kit == nullptr || Glyphs == nullptr) return;
  double W = 0, H = 0;
  for (const char Ch : Chars) {
    const TGlyphMetric& G = GlyphOf(*Glyphs, Ch);
    W += G.Advance;
    H = std::max(H, G.Height);
  }
  if (WithEllipsis) {
    W += Ellipsis(*Glyphs).Advance;
    H = std::max(H, Ellipsis(*Glyphs).Height);
  }
  const TColor3f& Box = Theme.IconTextHighlight;
  // The box lies in the same plane as the glyphs drawn over it; with depth writes off it leaves no
  // depth value that could make them fail the depth test.
  Kit->DepthMask(false);
  Kit->Color4f(Box.R, Box.G, Box.B, static_cast<float>(Alpha));
  Kit->Disable(ECapability::Texture2D);
  Kit->LoadMatrix(Matrix);
  Kit->Begin(EPrimitive::Quads);
  Kit->Vertex3d(0, -H, 0);
  Kit->Vertex3d(0, 0, 0);
  Kit->Vertex3d(-W, 0, 0);
  Kit->Vertex3d(-W, -H, 0);
  Kit->End();
  Kit->Enable(ECapability::Texture2D);
  Kit->RestoreColour();
  Kit->DepthMask(true);
}

void DrawRun(std::string_view Chars, const TMatrix& Matrix, int32_t Font, bool WithEllipsis, double Alpha) {
  CDrawKit* Kit = DrawKit;
  const TFontGlyphs* Glyphs = FontOf(Font);
  if (Kit == nullptr || Glyphs == nullptr) return;
  if (Alpha > 0) DrawRunBackground(Chars, WithEllipsis, Matrix, Font, Alpha);
  double X = 0;
  Kit->LoadMatrix(Matrix);
  Kit->Begin(EPrimitive::Quads);
  for (const char Ch : Chars) GlyphQuad(*Kit, GlyphOf(*Glyphs, Ch), X);
  if (WithEllipsis) GlyphQuad(*Kit, Ellipsis(*Glyphs), X);
  Kit->End();
}

void DrawRunCentred(std::string_view Chars, TMatrix& Matrix, int32_t Font, bool WithEllipsis, double Alpha) {
  const TFontGlyphs* Glyphs = FontOf(Font);
  if (Glyphs == nullptr) return;
  double W = SumAdvances(*Glyphs, Chars);
  if (WithEllipsis) W += Ellipsis(*Glyphs).Advance;
  Matrix[12] += std::trunc(-W / 2);
  DrawRun(Chars, Matrix, Font, WithEllipsis, Alpha);
}

double RunWidth(std::string_view Chars, int32_t Font) {
  const TFontGlyphs* Glyphs = FontOf(Font);
  // Subtracting from 0 gives an empty run 0 rather than -0. HardWrap uses the result as the
  // caret's x after these characters.
  return Glyphs != nullptr ? 0 - SumAdvances(*Glyphs, Chars) : 0;
}

void DrawCaret(int32_t Font, const TMatrix& Matrix, double X) {
  CDrawKit* Kit = DrawKit;
  const TFontGlyphs* Glyphs = FontOf(Font);
  if (Kit == nullptr || Glyphs == nullptr) return;
  const int64_t Time = RendererFrame != nullptr ? RendererFrame->FrameTime.load() : 0;
  // Integer division numbers the half-second spans, and even ones show the bar: a time of
  // 1,200,000 gives 2 and shows it, 1,700,000 gives 3 and hides it. Without a frame the time is 0,
  // so it shows.
  if ((Time / 500000) % 2 != 0) return;
  const double H = Ellipsis(*Glyphs).Height;
  Kit->Disable(ECapability::DepthTest);
  Kit->Disable(ECapability::Texture2D);
  Kit->LoadMatrix(Matrix);
  Kit->Begin(EPrimitive::Quads);
  Kit->Vertex3d(X, -H, 0);
  Kit->Vertex3d(X, 0, 0);
  Kit->Vertex3d(X + 2, 0, 0);
  Kit->Vertex3d(X + 2, -H, 0);
  Kit->End();
  Kit->Enable(ECapability::Texture2D);
  Kit->Enable(ECapability::DepthTest);
}

void DrawWrappedText(const CBasicB* Block, std::string_view Text, int32_t Font, const TMatrix& Matrix,
                     double Alpha) {
  if (DrawKit == nullptr) return;
  // No texture is bound here: unlike the flushes, this relies on the caller having bound the atlas
  // of Font.
  WordWrap(EWrapStyle::Caption3D, Block, Text, Font, Matrix, Alpha);
}

void QueueLabel(CBasicB* Block, const std::string* TextRef, const TMatrix& Matrix, double Alpha) {
  QueueProjected(LabelQueue, Block, TextRef, Matrix, Alpha);
}

void QueueEditLabel(CBasicB* Block, const std::string* TextRef, const TMatrix& Matrix, double Alpha) {
  QueueProjected(EditLabelQueue, Block, TextRef, Matrix, Alpha);
}

void QueueLabelAt(CBasicB* Block, int32_t X, int32_t Y, const std::string* TextRef, double Alpha) {
  LabelQueue.Add({X, Y, Block, TextRef, Alpha});
}

void QueueEditLabelAt(CBasicB* Block, int32_t X, int32_t Y, const std::string* TextRef, double Alpha) {
  EditLabelQueue.Add({X, Y, Block, TextRef, Alpha});
}

void QueueTextAt(CBasicB* Block, int32_t X, int32_t Y, const std::string* TextRef, double Alpha,
                 const TColor3f& Colour, double TextScale) {
  TextQueue.Add({X, Y, Block, TextRef, Alpha, Colour, TextScale});
}

void QueueScreenText(int32_t X, int32_t Y, int32_t Height, double TextScale, float R, float G, float B,
                     double Alpha, std::string_view Text) {
  // The queued entries point into the pool: a text beyond its room would
  // overwrite one still to be drawn, so it is dropped.
  if (StringPoolIndex < 0 || StringPoolIndex >= StringPoolSize) return;
  std::string& Slot = StringPool[static_cast<size_t>(StringPoolIndex)];
  Slot.assign(Text);
  // Summed in 64 bits and then clamped, as adding two int32_t values could overflow. A Height of
  // 1080 and a Y of -60 give 1020 from the bottom edge.
  const int64_t Top = static_cast<int64_t>(Height) + Y;
  const auto TopY = static_cast<int32_t>(
      std::clamp<int64_t>(Top, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  QueueTextAt(ScreenTextBlock, X, TopY, &Slot, Alpha, TColor3f{R, G, B}, TextScale);
  ++StringPoolIndex;
}

void FlushLabelQueue() {
  FlushCaptions(LabelQueue, [](const TLabelEntry& E, const TMatrix& M) {
    WordWrap(EWrapStyle::Caption, E.Block, *E.TextRef, 1, M, E.Alpha);
  });
}

void FlushEditLabelQueue() {
  FlushCaptions(EditLabelQueue,
                [](const TLabelEntry& E, const TMatrix& M) { HardWrap(E.Block, *E.TextRef, 1, M, E.Alpha); });
}

void FlushTextQueue() {
  CDrawKit* Kit = DrawKit;
  if (Kit != nullptr) {
    double W = 0, H = 0;
    ViewSize(W, H);
    Kit->PushOrtho(0, W, 0, H, -1000, 1000);
    Kit->BindTexture(FontTextures[0]);
    for (const TTextEntry& E : TextQueue) {
      TMatrix M = CameraMatrix;
      M[12] = E.X;
      M[13] = E.Y;
      // Font 0 is in scene units: this shows its glyphs at TextScale times
      // their atlas pixel size.
      const double F = E.TextScale / SceneUnitsPerPixel;
      // Scales the three axis columns and leaves the translation in M[12] to M[14] alone, so the
      // anchor stays put. At TextScale 0.5, a glyph 32 atlas pixels tall has height 32 * 0.0096875
      // = 0.31, and F of about 51.61 brings it to 16 pixels.
      for (size_t I = 0; I < 12; ++I) M[I] *= F;
      Kit->Color4f(E.Colour.R, E.Colour.G, E.Colour.B, 1.0f);
      if (!E.TextRef->empty()) HardWrap(E.Block, *E.TextRef, 0, M, E.Alpha);
      Kit->RestoreColour();
    }
    Kit->PopProjection();
  }
  TextQueue.Clear();
}

// Only the index moves. Called before FlushTextQueue, this would let new texts overwrite slots
// that queued entries still point at.
void ResetStringPool() { StringPoolIndex = 0; }

void ReleaseTextQueues() {
  LabelQueue.Release();
  EditLabelQueue.Release();
  TextQueue.Release();
  // Swapping with a temporary gives the buffer back, which clear() need not do. The queues are
  // released first, so no entry is left pointing at a pool string.
  for (std::string& S : StringPool) std::string().swap(S);
  StringPoolIndex = 0;
  std::string().swap(SearchText);
}
