#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "render/TextTestKit.h"
#include "scene/DBGLMatrix.h"

namespace {

using EKind = TDrawn::EKind;
using ECall = CRecordingKit::ECall;

struct TWrapCase {
  const char* Name;
  std::string Text;
  int32_t LineChars;
  int32_t MaxLines;
  std::vector<std::string> Caption;  // screen caption lines; '~' is the ellipsis
  std::vector<std::string> Caption3D;
};

std::vector<TWrapCase> WrapCases() {
  const std::string Letters26 = "abcdefghijklmnopqrstuvwxyz";
  return {
      {"BlankInsideOneLine", "abcdefg xyz", 13, 2, {"abcdefg xyz"}, {"abcdefg xyz"}},
      // The line ends at 13 before the blank there is looked at; the counter
      // restarts at 9, so line 2 takes 14 characters in a caption.
      {"TwoBlanksLastLine", "ab cdefghijk lmnopq", 13, 2, {"ab", "cdefghijk lmno~"}, {"ab", "cdefghijk lmn~"}},
      {"ExactTwoLines", Letters26, 13, 2, {"abcdefghijklm", "nopqrstuvwxyz"}, {"abcdefghijklm", "nopqrstuvwxyz"}},
      {"OneOverTwoLines", Letters26 + "A", 13, 2, {"abcdefghijklm", "nopqrstuvwxy~"}, {"abcdefghijklm", "nopqrstuvwxy~"}},
      {"BlankAtLineEnd", "ab cd", 3, NoLimit, {"ab", "cd"}, {"ab ", "cd"}},
      {"DefaultsOneLine", "ORIENT", NoLimit, NoLimit, {"ORIENT"}, {"ORIENT"}},
      {"LastLineEndsText", "abcdefgh", 3, 3, {"abc", "def", "gh"}, {"abc", "def", "gh"}},
      {"SingleLineCut", "abcdef", 3, 1, {"ab~"}, {"ab~"}},
      {"ZeroLineChars", "abc", 0, NoLimit, {"a", "b", "c"}, {"a", "b", "c"}},
      {"NegativeLineChars", "abc", -7, NoLimit, {"a", "b", "c"}, {"a", "b", "c"}},
  };
}

class WordWrapTest : public TextTest {};

TEST_F(WordWrapTest, CaptionsAndThreeDCaptionsBreakByTheirRules) {
  for (const TWrapCase& C : WrapCases()) {
    SCOPED_TRACE(C.Name);
    CBasicB Block(nullptr, "caption");
    Block.LineChars = C.LineChars;
    Block.MaxLines = C.MaxLines;

    Kit.Calls.clear();
    QueueLabelAt(&Block, 300, 200, &C.Text, 0);
    FlushLabelQueue();
    const std::vector<TDrawn> Caption = OfKind(ReadDrawn(Kit), EKind::Run);
    EXPECT_EQ(RunTexts(Caption), C.Caption);
    for (size_t J = 0; J < Caption.size(); ++J) {
      // Each line centred on the anchor to a whole pixel, one first-glyph
      // height below the line before it, in front of the scene.
      const double W = 10.0 * static_cast<double>(Caption[J].Text.size()) -
                       (Caption[J].Text.back() == '~' ? 3.0 : 0.0);
      EXPECT_DOUBLE_EQ(Caption[J].Matrix[12], 300 + std::trunc(-W / 2));
      EXPECT_DOUBLE_EQ(Caption[J].Matrix[13], 200 - 12.0 * static_cast<double>(J));
      EXPECT_DOUBLE_EQ(Caption[J].Matrix[14], -99900);
    }

    Kit.Calls.clear();
    const TMatrix Base = Translation(5, 6, 7);
    DrawWrappedText(&Block, C.Text, 0, Base, 0);
    const std::vector<TDrawn> Flat = OfKind(ReadDrawn(Kit), EKind::Run);
    EXPECT_EQ(RunTexts(Flat), C.Caption3D);
    for (size_t J = 0; J < Flat.size(); ++J) {
      EXPECT_DOUBLE_EQ(Flat[J].Matrix[12], 5);
      EXPECT_NEAR(Flat[J].Matrix[13], 6 - 0.12 * static_cast<double>(J), 1e-12);
    }
  }
}

TEST_F(WordWrapTest, CentringTruncatesTowardZero) {
  // 14 glyphs and the ellipsis are 147 wide: -73.5 goes to -73, not -74.
  TMatrix M = IdentityMatrix;
  M[12] = 1000;
  DrawRunCentred("abcdefghijklmn", M, 1, true, 0);
  EXPECT_DOUBLE_EQ(M[12], 1000 - 73);
  const std::vector<TDrawn> Runs = OfKind(ReadDrawn(Kit), EKind::Run);
  ASSERT_EQ(Runs.size(), 1u);
  EXPECT_DOUBLE_EQ(Runs[0].Matrix[12], 1000 - 73);

  // Negative half widths too: a run of width 5 moves by -2.
  GlyphMetrics[1]['q'].Advance = 5;
  TMatrix N = IdentityMatrix;
  DrawRunCentred("q", N, 1, false, 0);
  EXPECT_DOUBLE_EQ(N[12], -2);
}

TEST_F(WordWrapTest, EmptyTextsAndUnknownFontsDrawNothing) {
  CBasicB Block(nullptr, "b");
  DrawWrappedText(&Block, "", 0, IdentityMatrix, 0);
  DrawWrappedText(&Block, "abc", 2, IdentityMatrix, 0);
  DrawWrappedText(&Block, "abc", -1, IdentityMatrix, 0);
  DrawRun("abc", IdentityMatrix, 5, false, 1);
  EXPECT_TRUE(Kit.Calls.empty());
}

class RunTest : public TextTest {};

TEST_F(RunTest, GlyphQuadsAdvanceTowardNegativeX) {
  GlyphMetrics[1]['b'].Advance = 6;
  GlyphMetrics[1]['b'].Height = 20;
  const TMatrix M = Translation(1, 2, 3);
  DrawRun("ab", M, 1, true, 0);
  const std::vector<TDrawn> All = ReadDrawn(Kit);
  ASSERT_EQ(All.size(), 1u);
  const TDrawn& R = All[0];
  EXPECT_EQ(R.Text, "ab~");
  EXPECT_EQ(R.Matrix, M);
  const std::vector<std::array<double, 3>> Vertices = {
      {0, 0, 0},   {0, -12, 0},  {-10, -12, 0}, {-10, 0, 0},  {-10, 0, 0},  {-10, -20, 0},
      {-16, -20, 0}, {-16, 0, 0}, {-16, 0, 0},   {-16, -14, 0}, {-23, -14, 0}, {-23, 0, 0}};
  EXPECT_EQ(R.Vertices, Vertices);
  using TTexCoords = std::vector<std::array<double, 2>>;
  const TTexCoords FirstGlyph = {{'a', 0.25}, {'a', 0.75}, {'a' + 0.5, 0.75}, {'a' + 0.5, 0.25}};
  ASSERT_GE(R.TexCoords.size(), 4u);
  EXPECT_EQ(TTexCoords(R.TexCoords.begin(), R.TexCoords.begin() + 4), FirstGlyph);
  EXPECT_EQ(Kit.Count(ECall::Bind), 0);  // the caller binds the atlas
  EXPECT_EQ(Kit.Count(ECall::DepthMask), 0);

  EXPECT_DOUBLE_EQ(RunWidth("ab", 1), -16);
  EXPECT_DOUBLE_EQ(RunWidth("", 1), 0);
}

TEST_F(RunTest, BackgroundBoxOnlyAboveZeroAlpha) {
  for (const double Alpha : {0.0, -0.5}) {
    Kit.Calls.clear();
    DrawRun("ab", IdentityMatrix, 1, false, Alpha);
    EXPECT_TRUE(OfKind(ReadDrawn(Kit), EKind::Box).empty()) << Alpha;
    EXPECT_EQ(Kit.Count(ECall::DepthMask), 0);
  }

  Kit.Calls.clear();
  GlyphMetrics[1]['T'].Height = 30;
  DrawRun("aT", IdentityMatrix, 1, true, 0.5);
  const std::vector<TDrawn> All = ReadDrawn(Kit);
  ASSERT_EQ(All.size(), 2u);
  ASSERT_EQ(All[0].Kind, EKind::Box);
  // The run's width with the ellipsis, its tallest glyph.
  const std::vector<std::array<double, 3>> Box = {{0, -30, 0}, {0, 0, 0}, {-27, 0, 0}, {-27, -30, 0}};
  EXPECT_EQ(All[0].Vertices, Box);
  EXPECT_EQ(All[1].Text, "aT~");

  // Depth writes and texturing off for the box in the highlight colour, then
  // the standing state back before the glyphs.
  std::vector<ECall> Order;
  for (const auto& C : Kit.Calls)
    if (C.Kind != ECall::Vertex && C.Kind != ECall::TexCoord) Order.push_back(C.Kind);
  const std::vector<ECall> Expected = {ECall::DepthMask, ECall::Colour, ECall::Disable, ECall::LoadMatrix,
                                       ECall::Begin,     ECall::End,    ECall::Enable,  ECall::RestoreColour,
                                       ECall::DepthMask, ECall::LoadMatrix, ECall::Begin, ECall::End};
  EXPECT_EQ(Order, Expected);
  EXPECT_EQ(Kit.Calls[0].V[0], 0);
  EXPECT_FLOAT_EQ(static_cast<float>(Kit.Calls[1].V[0]), 0.1f);
  EXPECT_FLOAT_EQ(static_cast<float>(Kit.Calls[1].V[2]), 0.3f);
  EXPECT_FLOAT_EQ(static_cast<float>(Kit.Calls[1].V[3]), 0.5f);
}

TEST_F(RunTest, CaretBlinksEveryHalfSecond) {
  const std::pair<int64_t, bool> Times[] = {{0, true},        {499999, true},   {500000, false}, {999999, false},
                                            {1000000, true},  {1499999, true},  {1500000, false}};
  for (const auto& [Time, Shows] : Times) {
    Kit.Calls.clear();
    Frame.FrameTime = Time;
    DrawCaret(1, Translation(3, 4, 0), -20);
    const std::vector<TDrawn> Carets = OfKind(ReadDrawn(Kit), EKind::Caret);
    ASSERT_EQ(Carets.size(), Shows ? 1u : 0u) << Time;
    if (Shows) {
      const std::vector<std::array<double, 3>> Bar = {{-20, -14, 0}, {-20, 0, 0}, {-18, 0, 0}, {-18, -14, 0}};
      EXPECT_EQ(Carets[0].Vertices, Bar);
      EXPECT_EQ(Kit.Count(ECall::Colour), 0);  // the current colour
      EXPECT_EQ(Kit.Calls.back().Kind, ECall::Enable);
    }
  }
}

class HardWrapTest : public TextTest {};

TEST_F(HardWrapTest, CaretAtEveryPosition) {
  struct TCase {
    int32_t Length;
    std::vector<std::string> Lines;
  };
  const TCase Cases[] = {
      {10, {"abcdefghij"}},
      {20, {"abcdefghijklm", "nopqrst"}},
      {26, {"abcdefghijklm", "nopqrstuvwxyz"}},
  };
  const std::string Letters = "abcdefghijklmnopqrstuvwxyz";
  for (const TCase& C : Cases) {
    const std::string Text = Letters.substr(0, static_cast<size_t>(C.Length));
    const int32_t LastLine = static_cast<int32_t>(C.Lines.size()) - 1;
    for (int32_t P = -1; P <= C.Length + 1; ++P) {
      SCOPED_TRACE(testing::Message() << "length " << C.Length << " caret " << P);
      CBasicB Block(nullptr, "edit");
      Block.LineChars = 13;
      Block.Caret = P;
      Kit.Calls.clear();
      QueueEditLabelAt(&Block, 50, 400, &Text, 0);
      FlushEditLabelQueue();
      const std::vector<TDrawn> All = ReadDrawn(Kit);
      const std::vector<TDrawn> Runs = OfKind(All, EKind::Run);
      EXPECT_EQ(RunTexts(Runs), C.Lines);
      for (size_t J = 0; J < Runs.size(); ++J) {
        EXPECT_DOUBLE_EQ(Runs[J].Matrix[12], 50);  // left-aligned
        EXPECT_DOUBLE_EQ(Runs[J].Matrix[13], 400 - 12.0 * static_cast<double>(J));
      }
      const std::vector<TDrawn> Carets = OfKind(All, EKind::Caret);
      if (P < 0 || P > C.Length) {
        EXPECT_TRUE(Carets.empty());
        continue;
      }
      ASSERT_EQ(Carets.size(), 1u);
      // A position on a line boundary other than the end opens the next line.
      const int32_t Line = std::min(P / 13, LastLine);
      EXPECT_DOUBLE_EQ(Carets[0].Matrix[13], 400 - 12.0 * Line);
      EXPECT_DOUBLE_EQ(Carets[0].Vertices[0][0], -10.0 * (P - Line * 13));
    }
  }
}

TEST_F(HardWrapTest, LineCharsBelowOneIsOneCharacterPerLine) {
  for (const int32_t LineChars : {0, -1, std::numeric_limits<int32_t>::min()}) {
    CBasicB Block(nullptr, "edit");
    Block.LineChars = LineChars;
    Block.Caret = 3;
    const std::string Text = "xyz";
    Kit.Calls.clear();
    QueueEditLabelAt(&Block, 0, 100, &Text, 0);
    FlushEditLabelQueue();
    const std::vector<TDrawn> All = ReadDrawn(Kit);
    EXPECT_EQ(RunTexts(All), (std::vector<std::string>{"x", "y", "z"})) << LineChars;
    const std::vector<TDrawn> Carets = OfKind(All, EKind::Caret);
    ASSERT_EQ(Carets.size(), 1u);
    EXPECT_DOUBLE_EQ(Carets[0].Matrix[13], 100 - 24);
    EXPECT_DOUBLE_EQ(Carets[0].Vertices[0][0], -10);
  }
}

class QueueTest : public TextTest {
 protected:
  // The calls other than the quads' contents.
  std::vector<ECall> StateCalls() const {
    std::vector<ECall> Out;
    for (const auto& C : Kit.Calls)
      if (C.Kind == ECall::PushOrtho || C.Kind == ECall::PopProjection || C.Kind == ECall::Bind ||
          C.Kind == ECall::RestoreColour)
        Out.push_back(C.Kind);
    return Out;
  }
};

TEST_F(QueueTest, CaptionsDrawInQueueOrderInAScreenProjection) {
  CBasicB Block(nullptr, "icon");
  const std::string A = "one", B = "two", C = "three";
  QueueLabelAt(&Block, 10, 20, &A, 0);
  QueueLabelAt(&Block, 30, 40, &B, 0);
  QueueLabelAt(&Block, 50, 60, &C, 0);
  EXPECT_EQ(LabelQueue.Capacity(), 5000);
  FlushLabelQueue();

  EXPECT_EQ(RunTexts(ReadDrawn(Kit)), (std::vector<std::string>{"one", "two", "three"}));
  ASSERT_GE(Kit.Calls.size(), 4u);
  const auto& Ortho = Kit.Calls.front();
  EXPECT_EQ(Ortho.Kind, ECall::PushOrtho);
  EXPECT_EQ((std::array<double, 4>{Ortho.V[0], Ortho.V[1], Ortho.V[2], Ortho.V[3]}),
            (std::array<double, 4>{0, 640, 0, 480}));
  EXPECT_EQ(Ortho.Matrix[0], -100000);
  EXPECT_EQ(Ortho.Matrix[1], 100000);
  EXPECT_EQ(Kit.Calls[1].Kind, ECall::Bind);
  EXPECT_EQ(Kit.Calls[1].V[0], 42);
  EXPECT_EQ(Kit.Calls[Kit.Calls.size() - 2].Kind, ECall::RestoreColour);
  EXPECT_EQ(Kit.Calls.back().Kind, ECall::PopProjection);

  // The camera's mirror at the anchor.
  const std::vector<TDrawn> Runs = ReadDrawn(Kit);
  TMatrix Expected = CameraMatrix;
  Expected[12] = 10 - 15;
  Expected[13] = 20;
  Expected[14] = -99900;
  EXPECT_EQ(Runs[0].Matrix, Expected);

  EXPECT_EQ(LabelQueue.Count, 0);
  EXPECT_EQ(LabelQueue.Capacity(), 5000);
}

TEST_F(QueueTest, TextsAreReadWhenDrawnAndEmptyOnesSkipped) {
  CBasicB Block(nullptr, "icon");
  std::string Name = "old";
  const std::string Empty;
  QueueLabelAt(&Block, 0, 0, &Empty, 0);
  QueueLabelAt(&Block, 0, 0, &Name, 0);
  QueueLabelAt(&Block, 0, 0, nullptr, 0);
  EXPECT_EQ(LabelQueue.Count, 2);
  Name = "new";
  FlushLabelQueue();
  EXPECT_EQ(RunTexts(ReadDrawn(Kit)), std::vector<std::string>{"new"});
}

TEST_F(QueueTest, QueuesGrowByTheirStepsAndKeepTheirStorage) {
  CBasicB Block(nullptr, "icon");
  const std::string T = "t";
  ReleaseTextQueues();
  EXPECT_EQ(EditLabelQueue.Capacity(), 0);
  // A nil text still makes room.
  QueueEditLabelAt(&Block, 0, 0, nullptr, 0);
  EXPECT_EQ(EditLabelQueue.Capacity(), 50);
  EXPECT_EQ(EditLabelQueue.Count, 0);
  for (int I = 0; I < 51; ++I) QueueEditLabelAt(&Block, 0, 0, &T, 0);
  EXPECT_EQ(EditLabelQueue.Capacity(), 100);
  QueueTextAt(&Block, 0, 0, &T, 0, {1, 1, 1}, 1);
  EXPECT_EQ(TextQueue.Capacity(), 5000);
  DrawKit = nullptr;  // nothing drawn, the queues still empty
  FlushEditLabelQueue();
  FlushTextQueue();
  EXPECT_EQ(EditLabelQueue.Count, 0);
  EXPECT_EQ(TextQueue.Count, 0);
  EXPECT_EQ(EditLabelQueue.Capacity(), 100);
}

TEST_F(QueueTest, LabelAnchorIsTheProjectedOrigin) {
  CBasicB Block(nullptr, "icon");
  const std::string T = "t";
  // Identity projection over 200 x 200: (0.505, -0.2551) lands at
  // (150.5, 74.49), truncated to whole pixels.
  QueueLabel(&Block, &T, Translation(0.505, -0.2551, 0), 0.25);
  QueueEditLabel(&Block, &T, Translation(-0.5, 0.5, 0), 0);
  ASSERT_EQ(LabelQueue.Count, 1);
  const TLabelEntry& E = *LabelQueue.begin();
  EXPECT_EQ(E.X, 150);
  EXPECT_EQ(E.Y, 74);
  EXPECT_EQ(E.Block, &Block);
  EXPECT_EQ(E.TextRef, &T);
  EXPECT_EQ(E.Alpha, 0.25);
  ASSERT_EQ(EditLabelQueue.Count, 1);
  EXPECT_EQ(EditLabelQueue.begin()->X, 50);
  EXPECT_EQ(EditLabelQueue.begin()->Y, 150);

  // An origin that is not a number has no pixel; one far outside keeps to
  // the integer range.
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  QueueLabel(&Block, &T, Translation(NaN, 0, 0), 0);
  EXPECT_EQ(LabelQueue.Count, 1);
  QueueLabel(&Block, &T, Translation(1e300, -1e300, 0), 0);
  ASSERT_EQ(LabelQueue.Count, 2);
  EXPECT_EQ(LabelQueue.begin()[1].X, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(LabelQueue.begin()[1].Y, std::numeric_limits<int32_t>::min());
}

TEST_F(QueueTest, ScreenTextAtTheTopLeftInItsColourAndScale) {
  QueueScreenText(0, -20, 480, 0.5, 1, 1, 1, 0, "LOADING! Please wait...");
  ASSERT_EQ(TextQueue.Count, 1);
  EXPECT_EQ(TextQueue.begin()->Y, 460);
  FlushTextQueue();

  EXPECT_EQ(StateCalls(), (std::vector<ECall>{ECall::PushOrtho, ECall::Bind, ECall::RestoreColour, ECall::PopProjection}));
  const auto& Ortho = Kit.Calls.front();
  EXPECT_EQ(Ortho.V[1], 640);
  EXPECT_EQ(Ortho.V[3], 480);
  EXPECT_EQ(Ortho.Matrix[0], -1000);
  EXPECT_EQ(Ortho.Matrix[1], 1000);
  EXPECT_EQ(Kit.Calls[1].V[0], 41);
  EXPECT_EQ(Kit.Calls[2].Kind, ECall::Colour);
  EXPECT_EQ((std::array<double, 4>{Kit.Calls[2].V[0], Kit.Calls[2].V[1], Kit.Calls[2].V[2], Kit.Calls[2].V[3]}),
            (std::array<double, 4>{1, 1, 1, 1}));

  const std::vector<TDrawn> All = ReadDrawn(Kit);
  ASSERT_EQ(All.size(), 1u);  // no box, no caret
  EXPECT_EQ(All[0].Text, "LOADING! Please wait...");
  // Font 0's 0.1-unit glyphs come out at half their 10.3-pixel atlas size.
  const double F = 0.5 / 0.0096875;
  const TMatrix& M = All[0].Matrix;
  EXPECT_DOUBLE_EQ(M[0], -F);
  EXPECT_DOUBLE_EQ(M[5], F);
  EXPECT_DOUBLE_EQ(M[10], -F);
  EXPECT_DOUBLE_EQ(M[12], 0);
  EXPECT_DOUBLE_EQ(M[13], 460);
  EXPECT_DOUBLE_EQ(M[14], -1);
  EXPECT_DOUBLE_EQ(M[15], 1);
  EXPECT_EQ(TextQueue.Count, 0);
}

TEST_F(QueueTest, ScreenTextsFollowTheScreenBlocksLinesAndCaret) {
  CBasicB Screen(nullptr, "renderer");
  Screen.LineChars = 4;
  Screen.Caret = 5;
  ScreenTextBlock = &Screen;
  QueueScreenText(10, -100, 480, 1.0, 0.5f, 0.25f, 0, 0.75, "Search:x");
  FlushTextQueue();
  const std::vector<TDrawn> All = ReadDrawn(Kit);
  EXPECT_EQ(RunTexts(All), (std::vector<std::string>{"Sear", "ch:x"}));
  ASSERT_EQ(OfKind(All, EKind::Box).size(), 2u);
  const std::vector<TDrawn> Carets = OfKind(All, EKind::Caret);
  ASSERT_EQ(Carets.size(), 1u);
  const double F = 1.0 / 0.0096875;
  EXPECT_NEAR(Carets[0].Matrix[13], 380 - 0.12 * F, 1e-9);
  EXPECT_NEAR(Carets[0].Vertices[0][0], -0.1, 1e-12);
}

TEST_F(QueueTest, ScreenTextsBeyondThePoolAreDropped) {
  for (int I = 0; I < StringPoolSize + 4; ++I) QueueScreenText(0, -I, 480, 1, 1, 1, 1, 0, "t" + std::to_string(I));
  EXPECT_EQ(TextQueue.Count, StringPoolSize);
  EXPECT_EQ(StringPoolIndex, StringPoolSize);
  for (const TTextEntry& E : TextQueue) {
    EXPECT_GE(E.TextRef, StringPool.data());
    EXPECT_LT(E.TextRef, StringPool.data() + StringPoolSize);
  }
  FlushTextQueue();
  const std::vector<std::string> Texts = RunTexts(ReadDrawn(Kit));
  ASSERT_EQ(Texts.size(), static_cast<size_t>(StringPoolSize));
  EXPECT_EQ(Texts.front(), "t0");
  EXPECT_EQ(Texts.back(), "t100");

  // The next frame has the whole pool again.
  ResetStringPool();
  Kit.Calls.clear();
  QueueScreenText(0, 0, 480, 1, 1, 1, 1, 0, "next");
  FlushTextQueue();
  EXPECT_EQ(RunTexts(ReadDrawn(Kit)), std::vector<std::string>{"next"});
}

}  // namespace
