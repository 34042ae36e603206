#include "render/RAOrderIcon.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/Settings.h"
#include "render/IconDraw.h"
#include "render/StandingState.h"
#include "render/Texture.h"
#include "scene/BlockTestKit.h"
#include "scene/DBGLMatrix.h"

namespace {

using ECall = CRecordingKit::ECall;

class OrderedIconTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    SavedTheme = Theme;
    Theme.BaseImage = 0;  // the base shows the icon's own picture
    OrderedIcons = {};
    FoldDesktop = Desktop.AsFold();
    FoldWindow = Window.AsFold();
    for (size_t I = 0; I < 2; ++I) {
      Pictures[I].GLName = 100 + static_cast<uint32_t>(I);
      Icons[I].Picture = &Pictures[I];
    }
  }
  void TearDown() override {
    OrderedIcons = {};
    FoldDesktop = FoldWindow = nullptr;
    Theme = SavedTheme;
    BlockTest::TearDown();
  }

  // The texture names bound, in order.
  std::vector<double> Bound() const {
    std::vector<double> Out;
    for (const auto& C : Kit.Calls) {
      if (C.Kind == ECall::Bind) Out.push_back(C.V[0]);
    }
    return Out;
  }

  TTheme SavedTheme{};
  TFakeFold Desktop, Window;
  CRecordingKit Kit;
  TTexture Pictures[2];
  CTestBlock Icons[2]{CTestBlock("a"), CTestBlock("b")};
};

TEST_F(OrderedIconTest, QueueGrowsByThousandsAndIsReusedNextFrame) {
  for (int I = 0; I < 1001; ++I) AddOrderedIcon(&Icons[0], IdentityMatrix, 0);
  EXPECT_EQ(OrderedIcons.Count, 1001);
  EXPECT_EQ(OrderedIcons.Capacity, 2000);
  const TOrderedIcon* Storage = OrderedIcons.Entries.get();
  FlushOrderedIcons();
  EXPECT_EQ(OrderedIcons.Count, 0);
  EXPECT_EQ(OrderedIcons.Capacity, 2000);

  for (int I = 0; I < 1001; ++I) AddOrderedIcon(&Icons[1], Translation(I, 0, 0), 0);
  EXPECT_EQ(OrderedIcons.Entries.get(), Storage);
  EXPECT_EQ(OrderedIcons.Capacity, 2000);
  // What the first frame left behind is overwritten, the growth kept the
  // entries that were already queued.
  EXPECT_EQ(OrderedIcons.Entries[1000].Block, &Icons[1]);
  EXPECT_EQ(OrderedIcons.Entries[1000].Matrix[12], 1000);
  EXPECT_EQ(OrderedIcons.Entries[999].Matrix[12], 999);
}

TEST_F(OrderedIconTest, GrowthKeepsTheQueuedEntries) {
  for (int I = 0; I < 1500; ++I) AddOrderedIcon(&Icons[I % 2], Translation(I, 0, 0), I);
  ASSERT_EQ(OrderedIcons.Capacity, 2000);
  for (int I : {0, 999, 1000, 1499}) {
    EXPECT_EQ(OrderedIcons.Entries[static_cast<size_t>(I)].Block, &Icons[I % 2]);
    EXPECT_EQ(OrderedIcons.Entries[static_cast<size_t>(I)].Matrix[12], I);
    EXPECT_EQ(OrderedIcons.Entries[static_cast<size_t>(I)].Glow, I);
  }
}

TEST_F(OrderedIconTest, BasesOnlyWhileTheDesktopFoldIsActiveInQueueOrder) {
  DrawKit = &Kit;
  const TMatrix M0 = Translation(1, 0, 0), M1 = Translation(0, 1, 0);

  ActiveFold = FoldDesktop;
  AddOrderedIcon(&Icons[0], M0, 0);
  AddOrderedIcon(&Icons[1], M1, 0);
  FlushOrderedIcons();
  EXPECT_EQ(Bound(), (std::vector<double>{100, 100, 101, 101}));  // base, quad, base, quad
  // The base under the queued matrix, the quad from it as queued.
  std::vector<TMatrix> Loads;
  for (const auto& C : Kit.Calls) {
    if (C.Kind == ECall::LoadMatrix) Loads.push_back(C.Matrix);
  }
  ASSERT_EQ(Loads.size(), 4u);
  TMatrix Base1;
  MatrixTranslateCopy(Base1, M1, 0, 0, 0.09);
  EXPECT_EQ(Loads[2], Base1);
  EXPECT_NEAR(Loads[3][13], 1 - 2, 1e-12);
  EXPECT_EQ(Kit.Count(ECall::SphereMap), 2);
  EXPECT_EQ(StandingStateLeftChanged(Kit), "");
  EXPECT_EQ(OrderedIcons.Count, 0);

  for (CFoldB1* Other : {FoldWindow, static_cast<CFoldB1*>(nullptr)}) {
    Kit.Calls.clear();
    ActiveFold = Other;
    AddOrderedIcon(&Icons[1], M1, 0);
    AddOrderedIcon(&Icons[0], M0, 0);
    FlushOrderedIcons();
    EXPECT_EQ(Bound(), (std::vector<double>{101, 100}));
    EXPECT_EQ(Kit.Count(ECall::SphereMap), 0);
  }
}

TEST_F(OrderedIconTest, GlowReachesTheBase) {
  DrawKit = &Kit;
  ActiveFold = FoldDesktop;
  AddOrderedIcon(&Icons[0], IdentityMatrix, 0);
  AddOrderedIcon(&Icons[1], IdentityMatrix, 1);
  FlushOrderedIcons();
  std::vector<double> Emitted;
  for (const auto& C : Kit.Calls) {
    if (C.Kind == ECall::Emission) Emitted.push_back(C.V[0]);
  }
  ASSERT_EQ(Emitted.size(), 2u);
  EXPECT_FLOAT_EQ(static_cast<float>(Emitted[0]), Theme.IconTextHighlight.R);
  EXPECT_FLOAT_EQ(static_cast<float>(Emitted[1]), Theme.Emission[0]);
}

TEST_F(OrderedIconTest, IconWithoutPictureShowsItsBaseAloneAndNullBlocksAreNotQueued) {
  DrawKit = &Kit;
  ActiveFold = FoldDesktop;
  Icons[0].Picture = nullptr;
  AddOrderedIcon(nullptr, IdentityMatrix, 0);
  EXPECT_EQ(OrderedIcons.Count, 0);
  AddOrderedIcon(&Icons[0], IdentityMatrix, 0);
  FlushOrderedIcons();
  EXPECT_EQ(Kit.Count(ECall::SphereMap), 1);
  EXPECT_EQ(Kit.Count(ECall::Vertex), 4 + 16 * 4 + 8 * 3);
  EXPECT_TRUE(Bound().empty());
  EXPECT_EQ(StandingStateLeftChanged(Kit), "");
}

}  // namespace
