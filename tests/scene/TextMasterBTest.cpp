#include "scene/TextMasterB.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/TextTestKit.h"
#include "scene/DBGLMatrix.h"

namespace {

using EKind = TDrawn::EKind;

class TextMasterTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    SavedPainter = DefaultLabelPainter;
    DefaultLabelPainter = nullptr;
    Node = CreateTextMaster();
    Master = TextMasterB1;
  }
  void TearDown() override {
    Free(Master);
    Free(Node);
    DefaultLabelPainter = SavedPainter;
    TextTest::TearDown();
  }

  // One visit of Block's label box in a new frame, as the block's process
  // makes it, with the box placed at the identity.
  void Visit(CBasicB& Block, const TVec3& Extent = Unbounded) {
    NextFrame();
    Master->ProcessBlock(&Block, Extent, TVec3{}, 1, TColor3f{}, 0, IdentityMatrix);
  }
  static void StopFade(CBasicB& Block) { Block.Fade.From = Block.Fade.Current = Block.Fade.Target = 1; }

  CSTextMasterB* Node = nullptr;
  CSTextMasterB1* Master = nullptr;
  CBasicB* SavedPainter = nullptr;
};

TEST_F(TextMasterTest, BecomesTheLabelPainterOfLaterBlocks) {
  ASSERT_NE(Master, nullptr);
  EXPECT_EQ(Node->Name, "TextMasterB");
  EXPECT_EQ(Node->Level, 0);
  EXPECT_EQ(Node->Owner, nullptr);
  EXPECT_EQ(Master->Name, "TextMasterB1");
  EXPECT_EQ(Master->Level, 1);
  EXPECT_EQ(Master->Owner, Node);
  EXPECT_EQ(Node->LabelPainter, nullptr);
  EXPECT_EQ(Master->LabelPainter, nullptr);
  EXPECT_EQ(DefaultLabelPainter, Master);
  EXPECT_EQ(TextMasterInstance, Master);
  CBasicB Later(nullptr, "later");
  EXPECT_EQ(Later.LabelPainter, Master);
}

TEST_F(TextMasterTest, LabelBoxIsTheMeasuredNameWithMargins) {
  CBasicB Block(nullptr, "abc");
  StopFade(Block);
  Visit(Block);
  const TBoxLayout& L = Block.LabelLayout;
  // Font 0: 0.1 wide and 0.12 high per glyph, depth 0.1; margins 0.03, 0.03, 0.01.
  EXPECT_NEAR(L.Need[0], 0.36, 1e-12);
  EXPECT_NEAR(L.Need[1], 0.18, 1e-12);
  EXPECT_NEAR(L.Need[2], 0.12, 1e-12);
  EXPECT_EQ(L.Size, L.Need);
  EXPECT_EQ(L.ChildGrowTo, TVec3{});
  EXPECT_EQ(L.ChildExtent, Unbounded);
  EXPECT_NEAR(Block.LabelSize.Target[0], 0.3, 1e-12);
  EXPECT_NEAR(Block.LabelSize.Target[1], 0.12, 1e-12);
  EXPECT_NEAR(Block.LabelSize.Target[2], 0.1, 1e-12);
  EXPECT_EQ(L.Shown, Block.LabelSize.Current);

  // An empty name is only its margins and draws nothing.
  CBasicB Empty(nullptr, "");
  for (int I = 0; I < 4; ++I) Visit(Empty);
  EXPECT_NEAR(Empty.LabelLayout.Need[0], 0.06, 1e-12);
  EXPECT_NEAR(Empty.LabelLayout.Need[2], 0.12, 1e-12);
  EXPECT_TRUE(ReadDrawn(Kit).empty());
}

TEST_F(TextMasterTest, LabelComesBackOverThreeVisitsAndGrowsIn) {
  CBasicB Block(nullptr, "abc");
  StopFade(Block);
  Block.BoxJoint.Current.TranslationAbsolute = {1, 2, 3};

  // First visit after missing frames: the size snaps to zero, nothing drawn.
  Visit(Block);
  EXPECT_EQ(Block.LabelResetPending, 1);
  EXPECT_EQ(Block.LabelFrame, Frame.FrameNumber);
  EXPECT_EQ(Block.LabelLayout.Shown, TVec3{});
  EXPECT_TRUE(ReadDrawn(Kit).empty());
  EXPECT_EQ(Block.BoxJoint.Current.TranslationAbsolute, (TVec3{1, 2, 3}));

  // Second: the box's placement snaps to the zero joint, still nothing drawn.
  Visit(Block);
  EXPECT_EQ(Block.LabelResetPending, 0);
  EXPECT_EQ(Block.BoxJoint.Current.TranslationAbsolute, TVec3{});
  EXPECT_TRUE(ReadDrawn(Kit).empty());

  // Third: drawn with the atlas of font 0, scaled by how far the size has
  // grown (two frames of 25 ms of 400 ms), moved in by the margins.
  Visit(Block);
  const std::vector<TDrawn> Runs = OfKind(ReadDrawn(Kit), EKind::Run);
  ASSERT_EQ(Runs.size(), 1u);
  EXPECT_EQ(Runs[0].Text, "abc");
  EXPECT_EQ(Kit.Calls.front().Kind, CRecordingKit::ECall::Bind);
  EXPECT_EQ(Kit.Calls.front().V[0], 41);
  const TMatrix& M = Runs[0].Matrix;
  EXPECT_NEAR(M[0], 0.125, 1e-12);
  EXPECT_NEAR(M[5], 0.125, 1e-12);
  EXPECT_NEAR(M[10], 0.125, 1e-12);
  EXPECT_NEAR(M[12], -0.03 * 0.125, 1e-12);
  EXPECT_NEAR(M[13], -0.03 * 0.125, 1e-12);
  EXPECT_NEAR(M[14], -0.01 * 0.125, 1e-12);

  // Once the transition has run the text is at full size.
  for (int I = 0; I < 16; ++I) Visit(Block);
  Kit.Calls.clear();
  Visit(Block);
  const std::vector<TDrawn> Full = OfKind(ReadDrawn(Kit), EKind::Run);
  ASSERT_EQ(Full.size(), 1u);
  EXPECT_DOUBLE_EQ(Full[0].Matrix[0], 1);
  EXPECT_DOUBLE_EQ(Full[0].Matrix[5], 1);

  // Off screen: laid out, not drawn.
  Block.OnScreen = 0;
  Kit.Calls.clear();
  Visit(Block);
  EXPECT_TRUE(ReadDrawn(Kit).empty());
  EXPECT_EQ(Block.LabelResetPending, 0);

  // A missed frame starts it all again.
  NextFrame();
  Block.OnScreen = 1;
  Visit(Block);
  EXPECT_EQ(Block.LabelResetPending, 1);
  EXPECT_TRUE(ReadDrawn(Kit).empty());
}

TEST_F(TextMasterTest, TextIsScaledByFadeAndTheDockedRoom) {
  CBasicB Block(nullptr, "abcdefghijklmnopqrst");
  Block.LineChars = 10;
  Block.MaxLines = 1;
  StopFade(Block);
  for (int I = 0; I < 20; ++I) Visit(Block);

  // Docked into 1.0 of x while the block is 4.0 and the label was 2.0 wide.
  Block.Layout.Size = {4, 0, 0};
  Block.LabelLayout.Size = {2, 0, 0};
  Block.Fade.From = Block.Fade.Current = Block.Fade.Target = 0.5;
  Kit.Calls.clear();
  Visit(Block, {1, Unbounded[1], Unbounded[2]});
  const std::vector<TDrawn> Runs = OfKind(ReadDrawn(Kit), EKind::Run);
  ASSERT_EQ(Runs.size(), 1u);
  EXPECT_EQ(Runs[0].Text, "abcdefghi~");  // the block's own line limits
  EXPECT_DOUBLE_EQ(Runs[0].Matrix[0], 0.25);
  EXPECT_DOUBLE_EQ(Runs[0].Matrix[5], 0.5);
  EXPECT_DOUBLE_EQ(Runs[0].Matrix[10], 0.5);
}

TEST_F(TextMasterTest, ScaleFromAZeroLabelSizeIsOne) {
  CBasicB Block(nullptr, "abc");
  StopFade(Block);
  for (int I = 0; I < 20; ++I) Visit(Block);
  Block.Layout.Size = {4, 4, 4};
  Block.LabelLayout.Size = {0, -0.0, 0};
  Kit.Calls.clear();
  Visit(Block, {1, 1, 1});
  const std::vector<TDrawn> Runs = OfKind(ReadDrawn(Kit), EKind::Run);
  ASSERT_EQ(Runs.size(), 1u);
  for (const double V : Runs[0].Matrix) EXPECT_TRUE(std::isfinite(V));
  EXPECT_DOUBLE_EQ(Runs[0].Matrix[0], 1);
  EXPECT_DOUBLE_EQ(Runs[0].Matrix[5], 1);
}

TEST(LabelScaleFactorTest, StretchesOnlyWhenTheBlockExceedsTheRoom) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    double Extent, BlockSize, PrevLabel, Factor;
  };
  const TCase Cases[] = {
      {1, 4, 2, 0.5},            // docked: the label fills its room
      {Unbounded[0], 4, 2, 1},   // flow layout
      {1, 0, 2, 1},              // the block had no size
      {4, 4, 2, 1},              // not strictly larger
      {1, 4, 0, 1},              // no label size to divide by
      {1, 4, -0.0, 1},
      {1, 4, 1e-320, 1},         // the quotient would not be finite
      {1, NaN, 2, 1},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(LabelScaleFactor(C.Extent, C.BlockSize, C.PrevLabel), C.Factor)
        << C.Extent << " " << C.BlockSize << " " << C.PrevLabel;
}

// A clipboard whose every step can be made to fail; it logs what was called.
class CFakeClipboard final : public CClipboardSource {
 public:
  bool Opens = true;
  bool Locks = true;
  bool Throws = false;
  std::string Data;
  bool HasData = true;
  std::vector<std::string> Log;

  bool Open() override {
    Log.push_back("open");
    return Opens;
  }
  void Close() override { Log.push_back("close"); }
  bool Lock(const char*& P, size_t& Size) override {
    Log.push_back("lock");
    if (Throws) throw std::runtime_error("lock");
    if (!HasData || !Locks) return false;
    P = Data.data();
    Size = Data.size();
    return true;
  }
  void Unlock() override { Log.push_back("unlock"); }
};

TEST(ClipboardTextTest, ReadsUpToTheNulAndAlwaysCloses) {
  using namespace std::string_literals;
  struct TCase {
    const char* Name;
    bool Opens, HasData, Locks;
    std::string Data;
    bool Result;
    std::string Text;
    std::vector<std::string> Log;
  };
  const std::string Before = "ab\0cd"s;
  const TCase Cases[] = {
      {"Text", true, true, true, "New name\0junk"s, true, "New name", {"open", "lock", "unlock", "close"}},
      {"NoNul", true, true, true, "abc", true, "abc", {"open", "lock", "unlock", "close"}},
      {"EmptyText", true, true, true, "\0"s, true, "", {"open", "lock", "unlock", "close"}},
      {"NoText", true, false, true, "", false, "ab", {"open", "lock", "close"}},
      {"CannotLock", true, true, false, "xyz", false, "ab", {"open", "lock", "close"}},
      {"CannotOpen", false, true, true, "xyz", false, Before, {"open"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    CFakeClipboard Clip;
    Clip.Opens = C.Opens;
    Clip.HasData = C.HasData;
    Clip.Locks = C.Locks;
    Clip.Data = C.Data;
    std::string Text = Before;
    EXPECT_EQ(ReadClipboardTextFrom(Clip, Text), C.Result);
    EXPECT_EQ(Text, C.Text);
    EXPECT_EQ(Clip.Log, C.Log);
  }

  CFakeClipboard Failing;
  Failing.Throws = true;
  std::string Text;
  EXPECT_THROW(ReadClipboardTextFrom(Failing, Text), std::runtime_error);
  EXPECT_EQ(Failing.Log, (std::vector<std::string>{"open", "lock", "close"}));
}

}  // namespace
