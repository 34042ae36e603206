// The per-frame process allocates nothing once a tree has been built and
// drawn: counted with a replaced global operator new, so this test is a
// program of its own.
#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

#include "CountedAllocations.h"
#include "render/CountingDrawKit.h"
#include "render/Texture.h"
#include "scene/BlockTestKit.h"
#include "scene/ESubB.h"
#include "scene/ShelfB.h"

namespace {

using CountedAllocations::Allocations;
using CountedAllocations::Counting;

using CCountingKit = CCountingDrawKit;

class ProcessBlockAllocTest : public BlockTest {};

TEST_F(ProcessBlockAllocTest, TenFramesOfABuiltTreeAllocateNothing) {
  SimpleProjection();
  TTexture Icon;
  Icon.Width = Icon.Height = 128;
  Icon.Valid = 1;
  // Root, four shelves, eight icons on each; every other icon pickable, a
  // label painter for the shelves, one focused icon with controls beside it.
  CTestBlock Painter("painter");
  Painter.PaintsLabels = true;
  CESubB1* Root = NewESub(nullptr, "Root");
  Root->Ordered = 1;
  CBasicB* Focused = nullptr;
  for (int S = 0; S < 4; ++S) {
    CShelfB1* Shelf = NewShelf(nullptr, "Shelf");
    Shelf->LabelPainter = &Painter;
    Shelf->HoverStage.Steps = 1;
    Shelf->HoverStage.Variant = 1;
    Shelf->HoverSet = 3;
    Shelf->LayoutMode = S % 2 == 0 ? 0 : 1;
    Root->AddChild(Shelf);
    for (int I = 0; I < 8; ++I) {
      CESubB1* Leaf = NewESub(nullptr, "Icon");
      Leaf->Picture = I % 3 == 0 ? nullptr : &Icon;
      Leaf->NoLabel = 1;
      Leaf->Pickable = I % 2;
      Shelf->AddChild(Leaf);
      Focused = Leaf;
    }
  }
  CTestBlock Orient("ORIENT"), Controls2("Controls2");
  FoldAccess.OrientShelf = &Orient;
  FoldAccess.Controls2Shelf = &Controls2;
  Fold.Content = Root;
  Fold.Focus = Focused;
  DrawingFold = ActiveFold = Fold.AsFold();
  // A grid of probes over the tree's part of the window.
  for (int I = 0; I < 20; ++I) {
    Frame.PickProbes[static_cast<size_t>(I)].PointX = 130 + (I % 5) * 12;
    Frame.PickProbes[static_cast<size_t>(I)].PointY = 40 + (I / 5) * 45;
  }
  TMatrix Place = Translation(0.9, 0.9, 0.5);
  Place[0] = Place[5] = Place[10] = 0.1;
  CCountingKit Kit;
  DrawKit = &Kit;

  const auto RunFrame = [&] {
    NextFrame();
    // The probes keep their links: releasing them belongs to the frame.
    for (TPickProbe& P : Frame.PickProbes) {
      P.Depth = std::numeric_limits<double>::infinity();
      P.Fold = nullptr;
    }
    for (CLightB* B = Focused; B != nullptr; B = B->Parent) static_cast<CBasicB*>(B)->FocusFrame = Frame.FrameNumber;
    Root->ProcessBlock(Root, Unbounded, {}, 4, {}, 2.0, Place);
  };
  for (int F = 0; F < 20; ++F) RunFrame();  // links made, layout settled

  Kit.Reset();
  Allocations = 0;
  Counting = true;
  for (int F = 0; F < 10; ++F) RunFrame();
  Counting = false;
  EXPECT_EQ(Allocations.load(), 0);
  // The frames did draw and pick, so the paths that could allocate ran.
  EXPECT_GT(Kit.Vertices, 10 * 24);
  EXPECT_GT(Orient.Visits, 0);
  int Hits = 0;
  for (const TPickProbe& P : Frame.PickProbes) Hits += P.Fold == DrawingFold;  // registered this frame
  EXPECT_GT(Hits, 0);
  Free(Root);
}

}  // namespace
