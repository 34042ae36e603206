/*
 * Checks the frame object's starting values, its registration in the global RendererFrame, and how
 * its handles behave when blocks or the frame itself go away. A handle refers to a block through a
 * counted link, so the link can outlive the block and then reports no target. Destroying the frame
 * releases the handles it still holds and clears the global.
 */
#include "render/FrameState.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include "scene/Clock.h"

namespace {

TEST(FrameState, InitialValues) {
  // The constructor reads the clock itself, so its time can only be bracketed by readings before
  // and after.
  const int64_t Before = TimeMicroseconds();
  auto Frame = std::make_unique<CFrameState>();
  const int64_t After = TimeMicroseconds();
  EXPECT_EQ(RendererFrame, Frame.get());
  EXPECT_GE(Frame->FrameTime, Before);
  EXPECT_LE(Frame->FrameTime, After);
  EXPECT_EQ(Frame->PrevFrameTime, 0);
  EXPECT_EQ(Frame->FrameNumber, 2);
  EXPECT_EQ(Frame->PrevFrameNumber, 1);
  EXPECT_EQ(Frame->Viewport, (std::array<int32_t, 4>{}));
  EXPECT_EQ(Frame->ViewRect, (std::array<int32_t, 4>{}));
  EXPECT_EQ(Frame->Projection, TMatrix{});
  EXPECT_EQ(Frame->PointerX, 0);
  EXPECT_EQ(Frame->PointerY, 0);
  EXPECT_EQ(Frame->PressedLink, NullLink);
  EXPECT_EQ(Frame->HoverLink, NullLink);
  EXPECT_EQ(Frame->HoverFold, nullptr);
  for (const TPickProbe& P : Frame->PickProbes) {
    EXPECT_EQ(P.HitLink, NullLink);
    EXPECT_EQ(P.Fold, nullptr);
  }
  Frame.reset();
  EXPECT_EQ(RendererFrame, nullptr);
}

// The frame's handles see a freed block as gone, and the frame releases what
// it still holds when it goes (a leak under ASan otherwise).
TEST(FrameState, HandlesOnFreedBlocks) {
  // Declared outside the inner scope so that it outlives the frame and its link can be inspected
  // afterwards.
  CLightB Alive(nullptr, "Alive");
  {
    CFrameState Frame;
    auto* Block = new CLightB(nullptr, "Hover");
    HandleAssign(Frame.PickProbes[19].HitLink, Block);
    HandleCopy(Frame.HoverLink, Frame.PickProbes[19].HitLink);
    HandleAssign(Frame.PressedLink, Block);
    // All three handles share the block's single link, whether they were assigned from the block
    // or copied from another handle.
    EXPECT_EQ(Block->Link->Count, 3);
    Free(Block);
    EXPECT_EQ(Frame.HoverLink->Target, nullptr);
    EXPECT_EQ(Frame.PickProbes[19].HitLink->Target, nullptr);
    HandleAssign(Frame.PickProbes[3].HitLink, &Alive);
  }
  EXPECT_EQ(Alive.Link, nullptr);  // released with the frame
}

TEST(FrameState, FrameTimeIsAtomic) {
  static_assert(std::is_same_v<decltype(CFrameState::FrameTime), std::atomic<int64_t>>);
  CFrameState Frame;
  EXPECT_TRUE(Frame.FrameTime.is_lock_free());
}

}  // namespace
