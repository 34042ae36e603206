// Once the queues and the string pool have grown, a frame of captions, edited
// captions and screen texts allocates nothing: counted with a replaced global
// operator new, so this test is a program of its own.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "CountedAllocations.h"
#include "render/CountingDrawKit.h"
#include "render/TextTestKit.h"

namespace {

using CountedAllocations::Allocations;
using CountedAllocations::Counting;

using CNullKit = CCountingDrawKit;

class TextAllocTest : public TextTest {};

TEST_F(TextAllocTest, AFrameOfTextsAllocatesNothingOnceGrown) {
  CNullKit Null;
  DrawKit = &Null;
  std::vector<CBasicB*> Icons;
  std::vector<std::string> Names;
  for (int I = 0; I < 6000; ++I) {
    Icons.push_back(new CBasicB(nullptr, "icon"));
    Icons.back()->LineChars = 13;
    Icons.back()->MaxLines = 2;
    Icons.back()->Caret = I % 20;
    Names.push_back("a name with words " + std::to_string(I));
  }
  const std::string Overlay = "LOADING! Please wait... and a line long enough to need the heap";

  auto OneFrame = [&] {
    for (size_t I = 0; I < Icons.size(); ++I) {
      QueueLabelAt(Icons[I], static_cast<int32_t>(I), 10, &Names[I], 0.5);
      if (I % 100 == 0) QueueEditLabelAt(Icons[I], 0, 0, &Names[I], 0.5);
    }
    for (int I = 0; I < StringPoolSize; ++I) QueueScreenText(0, -20, 480, 0.5, 1, 1, 1, 0.3, Overlay);
    FlushLabelQueue();
    FlushEditLabelQueue();
    FlushTextQueue();
    ResetStringPool();
  };
  OneFrame();
  OneFrame();
  Counting = true;
  OneFrame();
  Counting = false;
  EXPECT_EQ(Allocations.load(), 0);
  EXPECT_EQ(LabelQueue.Capacity(), 10000);
  EXPECT_EQ(EditLabelQueue.Capacity(), 100);
  for (CBasicB* B : Icons) delete B;
  DrawKit = nullptr;
}

}  // namespace
