// Fake font metrics and a reader that turns the recorded draw calls back into
// the runs, boxes and carets the text routines drew.
#pragma once

#include <string>
#include <vector>

#include "app/Settings.h"
#include "render/GlyphMetrics.h"
#include "render/RAText.h"
#include "scene/BlockTestKit.h"

// Every glyph of font 1 is 10 pixels wide and 12 high, the ellipsis 7 by 14;
// font 0 the same in hundredths. A glyph's U0 is its character code, so a run
// reads back as its text; the ellipsis reads back as '~'.
inline void FillFakeGlyphs() {
  for (int Font = 0; Font < FontCount; ++Font) {
    const double Unit = Font == 1 ? 1.0 : 0.01;
    for (int Code = 0; Code < GlyphCount; ++Code) {
      TGlyphMetric& G = GlyphMetrics[static_cast<size_t>(Font)][static_cast<size_t>(Code)];
      const bool IsEllipsis = Code == EllipsisGlyph;
      G.Advance = (IsEllipsis ? 7 : 10) * Unit;
      G.Height = (IsEllipsis ? 14 : 12) * Unit;
      G.U0 = Code;
      G.V0 = 0.25;
      G.U1 = Code + 0.5;
      G.V1 = 0.75;
    }
  }
  FontTextures = {41, 42};
}

struct TDrawn {
  enum class EKind { Run, Box, Caret } Kind;
  TMatrix Matrix{};
  std::string Text;  // runs: the glyphs' codes, '~' for the ellipsis
  std::vector<std::array<double, 3>> Vertices;
  std::vector<std::array<double, 2>> TexCoords;
};

// Runs have texture coordinates; a caret's quad follows the depth test being
// switched off; any other untextured quad is a background box.
inline std::vector<TDrawn> ReadDrawn(const CRecordingKit& Kit) {
  using ECall = CRecordingKit::ECall;
  std::vector<TDrawn> Out;
  TMatrix Current{};
  bool DepthOff = false;
  TDrawn* Open = nullptr;
  for (const CRecordingKit::TCall& C : Kit.Calls) {
    switch (C.Kind) {
      case ECall::LoadMatrix:
        Current = C.Matrix;
        break;
      case ECall::Disable:
        if (C.V[0] == static_cast<double>(ECapability::DepthTest)) DepthOff = true;
        break;
      case ECall::Enable:
        if (C.V[0] == static_cast<double>(ECapability::DepthTest)) DepthOff = false;
        break;
      case ECall::Begin:
        Out.push_back({DepthOff ? TDrawn::EKind::Caret : TDrawn::EKind::Box, Current, {}, {}, {}});
        Open = &Out.back();
        break;
      case ECall::TexCoord:
        if (Open != nullptr) {
          Open->Kind = TDrawn::EKind::Run;
          if (Open->TexCoords.size() % 4 == 0) {
            const int Code = static_cast<int>(C.V[0]);
            Open->Text += Code == EllipsisGlyph ? '~' : static_cast<char>(Code);
          }
          Open->TexCoords.push_back({C.V[0], C.V[1]});
        }
        break;
      case ECall::Vertex:
        if (Open != nullptr) Open->Vertices.push_back({C.V[0], C.V[1], C.V[2]});
        break;
      case ECall::End:
        Open = nullptr;
        break;
      default:
        break;
    }
  }
  return Out;
}

inline std::vector<TDrawn> OfKind(const std::vector<TDrawn>& All, TDrawn::EKind Kind) {
  std::vector<TDrawn> Out;
  for (const TDrawn& D : All)
    if (D.Kind == Kind) Out.push_back(D);
  return Out;
}

inline std::vector<std::string> RunTexts(const std::vector<TDrawn>& All) {
  std::vector<std::string> Out;
  for (const TDrawn& D : All)
    if (D.Kind == TDrawn::EKind::Run) Out.push_back(D.Text);
  return Out;
}

// The block test frame with fake fonts, a known theme and a recording kit;
// the queues are emptied before and after.
class TextTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    SavedGlyphs = GlyphMetrics;
    SavedTheme = Theme;
    FillFakeGlyphs();
    Theme.IconTextColour = {0.9f, 0.8f, 0.7f};
    Theme.IconTextHighlight = {0.1f, 0.2f, 0.3f};
    SimpleProjection();
    Frame.ViewRect = {0, 0, 640, 480};
    Frame.FrameTime = 0;
    ResetQueues();
    DrawKit = &Kit;
  }
  void TearDown() override {
    ResetQueues();
    ScreenTextBlock = nullptr;
    GlyphMetrics = SavedGlyphs;
    Theme = SavedTheme;
    BlockTest::TearDown();
  }
  static void ResetQueues() {
    LabelQueue.Clear();
    EditLabelQueue.Clear();
    TextQueue.Clear();
    ResetStringPool();
  }

  CRecordingKit Kit;
  std::array<TFontGlyphs, FontCount> SavedGlyphs{};
  TTheme SavedTheme{};
};
