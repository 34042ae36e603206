#include "render/SceneFrame.h"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/RAOrderIcon.h"
#include "render/TextTestKit.h"
#include "scene/OGLFold.h"
#include "shared/ProgramVersion.h"

namespace {

// A fold that queues a caption, an edited caption, a screen text and an
// ordered icon for Victim, as a fold's content does while it is drawn, and
// then fails when told to.
class CQueueingFold final : public CFoldB1 {
 public:
  CQueueingFold(std::vector<std::string>* Log, const char* Name) : CFoldB1(nullptr, Name), Log(Log) {}

  bool DrawFold(const std::array<int32_t, 4>& Rect, int32_t X, int32_t Y) override {
    Log->push_back(Name);
    SeenRect = Rect;
    SeenX = X;
    SeenY = Y;
    SeenDrawing = DrawingFold;
    if (Victim != nullptr) {
      QueueLabelAt(Victim, 100, 100, &Victim->Name, 0);
      QueueEditLabelAt(Victim, 100, 120, &Victim->Name, 0);
      QueueTextAt(Victim, 100, 140, &Victim->Name, 0, {1, 1, 1}, 1);
      AddOrderedIcon(Victim, IdentityMatrix, 0);
      QueueScreenText(0, -20, 480, 0.5, 1, 1, 1, 0, "queued before the failure");
    }
    if (Fails) throw std::runtime_error("drawing failed");
    return true;
  }

  std::vector<std::string>* Log;
  CBasicB* Victim = nullptr;
  bool Fails = false;
  std::array<int32_t, 4> SeenRect{};
  int32_t SeenX = 0, SeenY = 0;
  CFoldB1* SeenDrawing = nullptr;
};

class SceneFrameTest : public TextTest {
 protected:
  void TearDown() override {
    OrderedIcons.Count = 0;
    SearchMode = false;
    SearchText.clear();
    FoldDesktop = nullptr;
    TextTest::TearDown();
  }

  std::vector<std::string> ScreenTexts() {
    std::vector<std::string> Texts;
    for (const TDrawn& D : OfKind(ReadDrawn(Kit), TDrawn::EKind::Run)) Texts.push_back(D.Text);
    return Texts;
  }

  std::vector<std::string> Log;
  CBasicB Root{nullptr, "Root"};
};

TEST_F(SceneFrameTest, FailedFrameLeavesNothingThatAFreedBlockCouldBeReadThrough) {
  auto* Fold = new CQueueingFold(&Log, "Fold");
  Root.AddChild(Fold);
  auto* Victim = new CBasicB(nullptr, "victim");
  Fold->Victim = Victim;
  Fold->Fails = true;
  // A frame the size of the queues' first growth step, so that the check of
  // kept storage below means something.
  EXPECT_THROW(DrawSceneFrame(Root, {640, 480, 0, 0, false, false}), std::runtime_error);

  EXPECT_EQ(LabelQueue.Count, 0);
  EXPECT_EQ(EditLabelQueue.Count, 0);
  EXPECT_EQ(TextQueue.Count, 0);
  EXPECT_EQ(OrderedIcons.Count, 0);
  EXPECT_EQ(StringPoolIndex, 0);
  EXPECT_EQ(DrawingFold, nullptr);
  EXPECT_GT(LabelQueue.Capacity(), 0);
  EXPECT_GT(EditLabelQueue.Capacity(), 0);
  EXPECT_GT(TextQueue.Capacity(), 0);
  EXPECT_GT(OrderedIcons.Capacity, 0);

  // Freed between the failed frame and the next one; the next frame must not
  // reach it (AddressSanitizer reports the read if it does).
  Free(Victim);
  Fold->Victim = nullptr;
  Fold->Fails = false;
  ActiveFold = FoldDesktop = Fold;
  Kit.Calls.clear();
  DrawSceneFrame(Root, {640, 480, 0, 0, false, false});
  EXPECT_TRUE(ScreenTexts().empty());
  EXPECT_EQ(StringPoolIndex, 0);
}

TEST_F(SceneFrameTest, FoldsDrawInChildOrderThenTheScreenTextsInTheirOrder) {
  auto* Second = new CQueueingFold(&Log, "Second");
  Root.AddChild(Second);
  Root.AddChild(new CBasicB(nullptr, "not a fold"));
  auto* First = new CQueueingFold(&Log, "First");
  Root.AddChild(First);
  SearchMode = true;
  SearchText = "abc";
  ActiveFold = FoldDesktop = First;

  DrawSceneFrame(Root, {640, 480, 12, 34, true, true});
  EXPECT_EQ(Log, (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(Second->SeenRect, (std::array<int32_t, 4>{0, 0, 640, 480}));
  EXPECT_EQ(Second->SeenX, 12);
  EXPECT_EQ(Second->SeenY, 34);
  EXPECT_EQ(First->SeenDrawing, First);
  EXPECT_EQ(Second->SeenDrawing, Second);
  EXPECT_EQ(DrawingFold, nullptr);
  const std::string Version = std::string("Version ") + ProgramVersion;
  EXPECT_EQ(ScreenTexts(), (std::vector<std::string>{Version, "Vorlane 3D desktop - hold F1 to show this again",
                                                      "LOADING! Please wait...", "Search:abc"}));
  EXPECT_TRUE(SearchMode);

  // Search mode ends as soon as another fold is the active one; no flags, no
  // texts.
  ActiveFold = Second;
  Kit.Calls.clear();
  DrawSceneFrame(Root, {640, 480, 0, 0, false, false});
  EXPECT_TRUE(ScreenTexts().empty());
  EXPECT_FALSE(SearchMode);
}

}  // namespace
