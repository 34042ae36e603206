/*
 * Checks how the desktop grid is laid out and searched: the three arrangements and their presets,
 * type-to-search, captions, the wheel, tree lookups and the sizing of the grid. Most tests build a
 * small grid, set globals such as SearchMode, ActiveFold and IconSpacingX, call one function
 * directly and read the result from the nodes or from a joint that started at zero. Those globals
 * outlive a test, so a test that changes one which the fixture does not reset has to put it back
 * itself. The last test builds its grid with BuildIconGrid and runs whole frames to compare world
 * positions.
 */
#include <cmath>
#include <string>
#include <vector>

#include "desktop/DeskIconTestKit.h"

namespace {

// Reaches the nodes above the leaves: rows are the desktop's direct children, slots are the rows'
// children, and each slot holds one leaf.
class ArrangeTest : public DeskTest {
 protected:
  // Takes R steps along the sibling chain with no bounds check, so R has to be below the number of
  // rows; the step after the last row gives null and one more would dereference it.
  CBasicB* Row(int R) {
    CLightB* C = Desktop->ChildHead;
    for (; R > 0; --R) C = C->NextSibling;
    return static_cast<CBasicB*>(C);
  }
  // Goes up from the leaf to its slot. The cell must exist, because DeskIconAt gives null outside
  // the grid.
  CBasicB* Slot(int Column, int R) { return static_cast<CBasicB*>(Cell(Column, R)->Parent); }
};

// One preset and what it should leave behind. SlotSize holds for a spacing of 75 only, since the
// extent scales with the spacing.
struct TPresetCase {
  const char* Label;
  CDesktop1* (*Apply)(CDesktop1*);
  uint8_t Mode;
  uint8_t Ordered;
  double SlotSize;
  int32_t FoldPreset;
  int32_t FoldMode;
};

// All presets run on the same grid one after the other, so each must overwrite what the one before
// it set. SearchMode is switched on again for each case, as the previous preset has cleared it.
TEST_F(ArrangeTest, EachPresetSetsItsFiveValuesAndTheCommonFields) {
  BuildGrid(2, 3);
  IconSpacingX = IconSpacingY = 75;
  const std::vector<TPresetCase> Cases = {
      {"flat", ArrangeDesktopFlat, 0, 0, 0.58, 6, 5},
      {"parabola", ArrangeDesktopParabola, 1, 1, 0.6, 7, 6},
      {"cosine", ArrangeDesktopCosine, 2, 1, 0.6, 8, 7},
  };
  for (const TPresetCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    SearchMode = true;
    NextFrame();
    EXPECT_EQ(C.Apply(Desktop), Desktop);
    EXPECT_EQ(Desktop->ArrangementMode, C.Mode);
    EXPECT_EQ(Desktop->Ordered, C.Ordered);
    EXPECT_EQ(FoldDesktop->Preset, C.FoldPreset);
    EXPECT_EQ(FoldDesktop->FoldMode, C.FoldMode);
    EXPECT_EQ(FoldDesktop->AlignMask, 2);
    EXPECT_EQ(FoldDesktop->FoldStage.StepLength, 400000);
    EXPECT_FALSE(SearchMode) << "a preset ends type-to-search";
    for (int R = 0; R < 2; ++R) {
      EXPECT_EQ(Row(R)->GlideUntil, Frame.FrameTime + 800000);
      EXPECT_EQ(Row(R)->Align, (TAxisBytes{0, 1, 2}));
      for (int Col = 0; Col < 3; ++Col) {
        const CBasicB* S = Slot(Col, R);
        EXPECT_EQ(S->LayoutMode, 1);
        EXPECT_NEAR(S->DefaultExtent[0], C.SlotSize, 1e-12);
        EXPECT_NEAR(S->DefaultExtent[1], C.SlotSize, 1e-12);
        EXPECT_EQ(S->DefaultExtent[2], 0.01);
        const CLeafDeskIcon1* I = Cell(Col, R);
        EXPECT_EQ(I->Align, (TAxisBytes{2, 2, 0}));
        EXPECT_EQ(I->Margins, (TVec3{0.3, 0.3, 0}));
        EXPECT_EQ(I->HoverStage.StepLength, 1200000);
        EXPECT_EQ(I->StateStage.StepLength, 1200000);
        EXPECT_EQ(I->StateStage.Direction, 1);
        EXPECT_EQ(I->StateJoint.Duration, 1200000);
      }
    }
  }
  // A wider spacing widens the cells.
  IconSpacingX = 150;
  // The extent grows in proportion to the spacing: 0.58 * 150 / 75 = 1.16.
  ArrangeDesktopFlat(Desktop);
  EXPECT_NEAR(Slot(0, 0)->DefaultExtent[0], 1.16, 1e-12);
  IconSpacingX = 75;
}

// Stored ids 6, 7 and 8 select their own preset. Others, here 0, 5, 9 and -1, fall back to the
// flat preset 6.
TEST_F(ArrangeTest, StoredIdsAndTheDoubleClickCycle) {
  BuildGrid(1, 1);
  const std::vector<std::pair<int32_t, int32_t>> Ids = {{6, 6}, {7, 7}, {8, 8}, {0, 6}, {5, 6}, {9, 6}, {-1, 6}};
  for (auto [Stored, Applied] : Ids) {
    ArrangeDesktopById(Desktop, Stored);
    EXPECT_EQ(FoldDesktop->Preset, Applied) << "stored " << Stored;
  }
  ArrangeDesktopFlat(Desktop);
  std::vector<int32_t> Seen;
  // From flat (mode 0) the cycle goes to 1, then 2, then wraps to 0, so the fourth call gives 1
  // again.
  for (int I = 0; I < 4; ++I) Seen.push_back(CycleDesktopArrangement(Desktop)->ArrangementMode);
  EXPECT_EQ(Seen, (std::vector<int32_t>{1, 2, 0, 1}));
}

// The search text is upper case and may match anywhere in a name, so "My Docs.txt" stays for
// "DOC". "Do c" is pushed because the space breaks the run of letters, and an empty name cannot
// contain the text.
TEST_F(ArrangeTest, SearchPushesNonMatchingIconsAway) {
  BuildGrid(1, 1);
  CLeafDeskIconSlotB1* S = static_cast<CLeafDeskIconSlotB1*>(Slot(0, 0));
  CLeafDeskIcon1* Icon = Cell(0, 0);
  struct TCase {
    const char* Name;
    uint8_t Mode;
    bool Pushed;
  };
  SearchMode = true;
  SearchText = "DOC";
  const std::vector<TCase> Cases = {
      {"Documents", 0, false}, {"My Docs.txt", 0, false}, {"doc", 0, false}, {"Pictures", 0, true},
      {"Pictures", 1, true},   {"Do c", 0, true},         {"", 0, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + " mode " + std::to_string(C.Mode));
    Icon->Name = C.Name;
    Desktop->ArrangementMode = C.Mode;
    // Cleared for each case, so that a 1 found afterwards was set by this call and not left by the
    // previous case.
    Icon->NoLabel = 0;
    TJoint J = ZeroJoint;
    S->AdjustChildJoint(Icon, J, 0, 1);
    if (!C.Pushed) {
      EXPECT_EQ(J.TranslationAbsolute, (TVec3{0, 0, 0}));
      EXPECT_EQ(Icon->NoLabel, 0);
      continue;
    }
    EXPECT_EQ(J.TranslationAbsolute[2], 20);
    EXPECT_EQ(J.TranslationAbsolute[1], C.Mode == 1 ? 20 : 0);
    // Mode 1 lifts the icon by 20 as well and tilts it by 10, while mode 0 only moves it back by
    // 20 and tilts it by 60.
    EXPECT_EQ(J.Angle, C.Mode == 1 ? 10 : 60);
    EXPECT_EQ(J.Axis, (TVec3{1, 0, 0}));
    EXPECT_EQ(Icon->NoLabel, 1);
  }
  // Only a to z change case.
  EXPECT_TRUE(NameMatchesSearch("r\xE9sum\xE9", "R\xE9SUM"));
  // The bytes E9 and C9 are the small and capital accented e in Latin-1; they stay different, so
  // the match fails although the other letters agree.
  EXPECT_FALSE(NameMatchesSearch("r\xE9sum\xE9", "R\xC9SUM"));
  EXPECT_TRUE(NameMatchesSearch("anything", ""));
}

// A caption shows only while the desktop fold is the active one and IconTextOff is 0; another
// active fold or none hides it. "Pictures" does not contain "DOC", so the case with the search on
// under FoldWindow would move the icon if the search ignored the active fold.
TEST_F(ArrangeTest, CaptionModeFollowsTheFoldAndTheSetting) {
  BuildGrid(1, 1);
  CLeafDeskIconSlotB1* S = static_cast<CLeafDeskIconSlotB1*>(Slot(0, 0));
  CLeafDeskIcon1* Icon = Cell(0, 0);
  Icon->Name = "Pictures";
  struct TCase {
    CFoldB1* Active;
    bool Search;
    int32_t TextOff;
    uint8_t NoLabel;
  };
  const std::vector<TCase> Cases = {
      {FoldDesktop, false, 0, 0}, {FoldDesktop, false, 1, 1}, {FoldWindow, false, 0, 1},
      {FoldWindow, true, 0, 1},   {nullptr, false, 0, 1},
  };
  SearchText = "DOC";
  for (const TCase& C : Cases) {
    ActiveFold = C.Active;
    SearchMode = C.Search;
    IconTextOff = C.TextOff;
    TJoint J = ZeroJoint;
    S->AdjustChildJoint(Icon, J, 0, 1);
    EXPECT_EQ(Icon->NoLabel, C.NoLabel);
    EXPECT_EQ(J.TranslationAbsolute, (TVec3{0, 0, 0})) << "only the desktop fold's search moves icons";
  }
}

TEST_F(ArrangeTest, CurvedArrangementsBendTheRows) {
  BuildGrid(1, 1);
  struct TCase {
    uint8_t Mode;
    int32_t Index;
    int32_t Count;
    double Y;
    double Z;
  };
  const double Pi = std::acos(-1.0);
  const std::vector<TCase> Cases = {
      {1, 0, 8, 0.64, 0},
      {1, 7, 8, 0.01, 0},
      {2, 3, 8, 0, 0},
      {2, 0, 8, 0, (1 - std::cos(-3 * 1.1 * Pi / 8)) * 3},
      {2, 0, 0, 0, (1 - std::cos(-3 * 1.1 * Pi)) * 3},
      {0, 0, 8, 0, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(C.Mode) << " index " << C.Index);
    Desktop->ArrangementMode = C.Mode;
    TJoint J = ZeroJoint;
    Desktop->AdjustChildJoint(Row(0), J, C.Index, C.Count);
    EXPECT_NEAR(J.TranslationAbsolute[1], C.Y, 1e-12);
    EXPECT_NEAR(J.TranslationAbsolute[2], C.Z, 1e-12);
    // 1 - cos is at most 2, and times 3 that makes 6 the furthest a row can go.
    EXPECT_LE(J.TranslationAbsolute[2], 6);
  }
  // The same row and count gave 0.64 above; with another fold active the curve is not applied.
  ActiveFold = FoldWindow;
  Desktop->ArrangementMode = 1;
  TJoint J = ZeroJoint;
  Desktop->AdjustChildJoint(Row(0), J, 0, 8);
  EXPECT_EQ(J.TranslationAbsolute[1], 0);
}

// The wheel marks the row to come first with Ordinal -1 and drops the focus. From row 0 of 4, a
// delta of 120 or 0 picks row 1, and -120 wraps round to row 3.
TEST_F(ArrangeTest, TheWheelTurnsTheRowsOnlyWhenCurved) {
  BuildGrid(4, 1);
  CLeafDeskIcon1* Focused = Cell(0, 0);
  Fill(Focused, "a.txt");

  ArrangeDesktopFlat(Desktop);
  FocusChild(FoldDesktop, Focused);
  Desktop->HandleWheel(nullptr, 120, 0);
  EXPECT_EQ(FoldDesktop->Focus(), Focused) << "the wheel does nothing in flat mode";
  for (int R = 0; R < 4; ++R) EXPECT_NE(Row(R)->Ordinal, -1);

  struct TCase {
    int16_t Delta;
    int Front;
  };
  for (const TCase C : {TCase{120, 1}, TCase{0, 1}, TCase{-120, 3}}) {
    SCOPED_TRACE(C.Delta);
    ArrangeDesktopParabola(Desktop);
    // Undoes the -1 of the previous case, so that each case starts from row 0 with the rows in
    // their natural order.
    for (int R = 0; R < 4; ++R) Row(R)->Ordinal = R;
    FocusChild(FoldDesktop, Focused);
    Desktop->HandleWheel(nullptr, C.Delta, 0);
    EXPECT_EQ(Row(C.Front)->Ordinal, -1);
    EXPECT_EQ(FoldDesktop->Focus(), nullptr);
    // The next ordered pass starts at that row.
    CBasicB* First = nullptr;
    Desktop->FirstChild(Desktop, First);
    EXPECT_EQ(First, Row(C.Front));
  }
}

// Grid order is row by row: with Cell(0, 0) filled, the first empty one is column 1 of row 0, not
// column 0 of row 1. Paths and names compare without regard to case.
TEST_F(ArrangeTest, TreeSearchesFindTheFirstCellInGridOrder) {
  BuildGrid(2, 2);
  Fill(Cell(0, 0), "a.txt", "C:\\Desk\\a.txt");
  Fill(Cell(1, 1), "B.TXT", "C:\\Desk\\B.TXT");
  EXPECT_EQ(FindEmptyIcon(Desktop), Cell(1, 0));
  EXPECT_EQ(FindIconByPath(Desktop, "c:\\desk\\b.txt"), Cell(1, 1));
  EXPECT_EQ(FindIconByPath(Desktop, "C:\\Desk\\c.txt"), nullptr);
  EXPECT_EQ(FindIconByPath(Row(0), "C:\\Desk\\B.TXT"), nullptr) << "only below the node";

  // A cell named by a drop.
  Cell(0, 1)->ParsingName = "Dropped.doc";
  EXPECT_EQ(FindEmptyIconNamed(Desktop, "dropped.DOC"), Cell(0, 1));
  EXPECT_EQ(FindEmptyIconNamed(Desktop, "a.txt"), nullptr) << "a filled cell is not empty";

  Fill(Cell(1, 0), "c");
  Fill(Cell(0, 1), "d");
  EXPECT_EQ(FindEmptyIcon(Desktop), nullptr);
  EXPECT_EQ(DeskIconAt(Desktop, 2, 0), nullptr);
  EXPECT_EQ(DeskIconAt(Desktop, 0, 2), nullptr);
  EXPECT_EQ(DeskIconAt(Desktop, -1, 0), nullptr);

  // Compared as a difference, because filling cells may already have released lists. Four filled
  // cells give four releases.
  const int Before = Shell.Released;
  ClearDeskIcons(Desktop);
  EXPECT_EQ(Shell.Released, Before + 4);
  for (int R = 0; R < 2; ++R)
    for (int C = 0; C < 2; ++C) EXPECT_TRUE(IsEmptyIcon(Cell(C, R)));
}

// The body shows (NoBody 0) only if the drawn fold is the hovered one and its stage direction is
// 1; the other two cases each break one of these conditions.
TEST_F(ArrangeTest, TheDesktopShowsItsBodyOnlyUnderABackwardHoverFold) {
  BuildGrid(1, 1);
  static constexpr TVec3 Zero{};
  struct TCase {
    bool Hovered;
    uint8_t Direction;
    uint8_t NoBody;
  };
  for (const TCase C : {TCase{true, 1, 0}, TCase{true, 0, 1}, TCase{false, 1, 1}}) {
    DrawingFold = FoldDesktop;
    Frame.HoverFold = C.Hovered ? FoldDesktop : FoldWindow;
    FoldDesktop->FoldStage.Direction = C.Direction;
    NextFrame();
    Desktop->ProcessBlock(Desktop, Unbounded, Zero, 6, Desktop->Colour, 2.0, IdentityMatrix);
    EXPECT_EQ(Desktop->NoBody, C.NoBody);
  }
  // Both globals may still point to a fold that TearDown is about to free.
  Frame.HoverFold = nullptr;
  DrawingFold = nullptr;
}

}  // namespace

namespace {

// Divides and rounds down: 1280 / 75 gives 17 columns, 1274 / 75 just misses 17 and gives 16, and
// 1024 / 75 gives 13 rows. A zero or negative spacing gives a count of 0 on that axis instead of a
// division.
TEST_F(ArrangeTest, TheGridComesFromTheWorkAreaAndTheSpacing) {
  struct TCase {
    int32_t W, H, SX, SY, Columns, Rows;
  };
  for (const TCase C : {TCase{1280, 1024, 75, 75, 17, 13}, TCase{1274, 1024, 75, 75, 16, 13},
                        TCase{1280, 1024, 0, 75, 0, 13}, TCase{1280, 1024, 75, -5, 17, 0},
                        TCase{0, 0, 75, 75, 0, 0}}) {
    SizeIconGrid(C.W, C.H, C.SX, C.SY);
    EXPECT_EQ(GridColumns, C.Columns) << C.W << " / " << C.SX;
    EXPECT_EQ(GridRows, C.Rows) << C.H << " / " << C.SY;
  }
  IconSpacingX = IconSpacingY = 75;
}

TEST_F(ArrangeTest, ExplorersTopLeftCellIsDrawnTopLeftWhenFlat) {
  // 225 / 75 = 3 columns and 150 / 75 = 2 rows, the counts that the loops below expect.
  SizeIconGrid(225, 150, 75, 75);
  Desktop = NewDesktop(DesktopNode, "Desktop");
  BuildIconGrid(Desktop, nullptr);
  int Rows = 0;
  for (CLightB* R = Desktop->ChildHead; R != nullptr; R = R->NextSibling, ++Rows) {
    int Slots = 0;
    for (CLightB* S = R->ChildHead; S != nullptr; S = S->NextSibling, ++Slots) {
      ASSERT_NE(S->ChildHead, nullptr);
      EXPECT_EQ(S->ChildHead->NextSibling, nullptr) << "one leaf per slot";
      EXPECT_TRUE(IsEmptyIcon(static_cast<CBasicB*>(S->ChildHead)));
      EXPECT_EQ(static_cast<CBasicB*>(S)->LayoutMode, 1) << "the flat slot step ran";
    }
    EXPECT_EQ(Slots, 3);
  }
  EXPECT_EQ(Rows, 2);

  ArrangeDesktopFlat(Desktop);
  static constexpr TVec3 Zero{};
  // A preset starts a glide, so the positions are read after a run of frames and not straight
  // after the call.
  for (int I = 0; I < 60; ++I) {
    NextFrame();
    Desktop->ProcessBlock(Desktop, Unbounded, Zero, 6, Desktop->Colour, 2.0, IdentityMatrix);
  }
  const auto At = [this](int Column, int R) {
    // Elements 12 and 13 of the matrix are the x and y of its translation.
    const TMatrix& M = Slot(Column, R)->WorldMatrix.Current;
    return std::pair{M[12], M[13]};
  };
  // Row 0, the first child, is on top; texts and rows run toward negative
  // x, which the camera shows left to right.
  EXPECT_GT(At(0, 0).second, At(0, 1).second + 0.5);
  EXPECT_GT(At(0, 0).first, At(1, 0).first + 0.5);
  EXPECT_GT(At(1, 0).first, At(2, 0).first + 0.5);
  EXPECT_DOUBLE_EQ(At(2, 0).second, At(0, 0).second);
  IconSpacingX = IconSpacingY = 75;
}

}  // namespace
