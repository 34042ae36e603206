#include "render/SceneFrame.h"

#include <mutex>
#include <string>

#include "render/FrameState.h"
#include "render/RAOrderIcon.h"
#include "render/RAText.h"
#include "scene/OGLFold.h"
#include "shared/ProgramVersion.h"

namespace {

// The flushes empty the queues on the way out of a frame that ends normally;
// this also covers one that throws anywhere in between.
struct TFrameQueuesReset {
  TFrameQueuesReset() = default;
  TFrameQueuesReset(const TFrameQueuesReset&) = delete;
  TFrameQueuesReset& operator=(const TFrameQueuesReset&) = delete;
  ~TFrameQueuesReset() {
    DrawingFold = nullptr;
    LabelQueue.Clear();
    EditLabelQueue.Clear();
    TextQueue.Clear();
    OrderedIcons.Count = 0;
    StringPoolIndex = 0;
  }
};

}  // namespace

void QueueAboutOverlay(int32_t Height) {
  static const std::string VersionLine = std::string("Version ") + ProgramVersion;
  QueueScreenText(0, -60, Height, 0.5, 1, 1, 1, 0, VersionLine);
  QueueScreenText(0, -80, Height, 0.5, 1, 1, 1, 0, "Vorlane 3D desktop - hold F1 to show this again");
}

void DrawSceneFrame(CLightB& Root, const TSceneFrameInput& In) {
  const std::lock_guard Guard(SceneLock);
  const TFrameQueuesReset Reset;
  for (CLightB* Child = Root.ChildHead; Child != nullptr; Child = Child->NextSibling) {
    auto* Fold = dynamic_cast<CFoldB1*>(Child);
    if (Fold == nullptr) continue;
    DrawingFold = Fold;
    StampFocusChain(Fold);
    Fold->DrawFold({0, 0, In.Width, In.Height}, In.PointerX, In.PointerY);
  }
  DrawingFold = nullptr;
  const int32_t H = In.Height;
  if (In.AboutOverlay) QueueAboutOverlay(H);
  if (In.Startup) QueueScreenText(0, -20, H, 0.5, 1, 1, 1, 0, "LOADING! Please wait...");
  if (SearchMode) {
    if (FoldDesktop != nullptr && ActiveFold == FoldDesktop) {
      // The pool keeps its own copy; this line only saves an allocation per
      // frame.
      static std::string Line;
      Line.assign("Search:").append(SearchText);
      QueueScreenText(0, -20, H, 0.5, 1, 1, 1, 0, Line);
    } else {
      SearchMode = false;
    }
  }
  FlushLabelQueue();
  FlushEditLabelQueue();
  FlushTextQueue();
  ResetStringPool();
  FlushOrderedIcons();
}
