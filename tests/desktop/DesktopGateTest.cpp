/*
 * Checks how desktop items get their grid cells, how saved cells are applied, and how raw records
 * become list items. The helpers turn short entries into shell objects and view items;
 * MatchDesktopItems links the two by name, gives them kinds and cells, and writes the index of a
 * placed object into its cell. LoadIconPositions needs that result: the grid tells it who occupies
 * a target cell, and is empty when it returns. The placement is thus held twice, in the objects
 * and in the grid, and the two must agree.
 */
#include "desktop/DesktopGate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/LengthPrefixedFile.h"

namespace {

constexpr char16_t UserDesktop[] = u"C:\\users\\me\\Desktop\\";
constexpr char16_t CommonDesktop[] = u"C:\\users\\Public\\Desktop";

struct TShellEntry {
  std::u16string Name;
  // 'u' user's desktop, 'c' all-users desktop, 'v' virtual item.
  char Where = 'u';
};

struct TListEntry {
  std::u16string Name;
  int32_t Left = 0;
  int32_t Top = 0;
};

std::vector<TShellObj> MakeShellObjs(const std::vector<TShellEntry>& Entries) {
  std::vector<TShellObj> Objs;
  for (const TShellEntry& Entry : Entries) {
    TShellObj& Obj = Objs.emplace_back();
    Obj.DisplayName = Entry.Name;
    if (Entry.Where == 'v') {
      Obj.ParsingName = u"::{20d04fe0-3aea-1069-a2d8-08002b30309d}";
      Obj.Path = Obj.ParsingName;
    } else {
      Obj.ParsingName = Entry.Name + u".txt";
      Obj.Path = (Entry.Where == 'c' ? std::u16string(CommonDesktop) + u"\\" : std::u16string(UserDesktop)) +
                 Obj.ParsingName;
    }
  }
  return Objs;
}

// The expected cells follow from the left and top edges: Left 250 and Top 108 in cells of 100 by
// 100 give column 2, row 1.
std::vector<TListItem> MakeListItems(const std::vector<TListEntry>& Entries) {
  std::vector<TListItem> Items;
  for (const TListEntry& Entry : Entries) {
    TListItem& Item = Items.emplace_back();
    Item.Name = Entry.Name;
    Item.IconLeft = Entry.Left;
    Item.IconTop = Entry.Top;
    Item.IconRight = Entry.Left + 32;
    Item.IconBottom = Entry.Top + 32;
  }
  return Items;
}

using TCells = std::vector<std::pair<int32_t, int32_t>>;

TCells CellsOf(const std::vector<TShellObj>& Objs) {
  TCells Cells;
  for (const TShellObj& Obj : Objs) Cells.emplace_back(Obj.Column, Obj.Row);
  return Cells;
}

// Every placed item's cell names it, and every cell names an item placed there.
void ExpectGridAgrees(const std::vector<TShellObj>& Objs, const TIconGrid& Grid) {
  for (size_t S = 0; S < Objs.size(); ++S) {
    if (Objs[S].Column == -1) {
      EXPECT_EQ(Objs[S].Row, -1);
      continue;
    }
    ASSERT_TRUE(Grid.Inside(Objs[S].Column, Objs[S].Row));
    EXPECT_EQ(Grid.At(Objs[S].Column, Objs[S].Row), static_cast<int32_t>(S));
  }
  // The way back from cell to object finds what the first loop cannot: a second cell that still
  // names an object placed elsewhere.
  for (int32_t C = 0; C < Grid.Columns(); ++C) {
    for (int32_t R = 0; R < Grid.Rows(); ++R) {
      const int32_t S = Grid.At(C, R);
      if (S == -1) continue;
      ASSERT_LT(static_cast<size_t>(S), Objs.size());
      EXPECT_EQ(Objs[S].Column, C);
      EXPECT_EQ(Objs[S].Row, R);
    }
  }
}

struct TPlacementCase {
  const char* What;
  std::vector<TShellEntry> Shell;
  std::vector<TListEntry> List;
  TGridGeometry Geometry;
  TCells Expected;
};

class PlacementTest : public testing::TestWithParam<TPlacementCase> {};

TEST_P(PlacementTest, PlacesEveryItemAsExplorerShowsIt) {
  const TPlacementCase& Case = GetParam();
  std::vector<TShellObj> Objs = MakeShellObjs(Case.Shell);
  std::vector<TListItem> Items = MakeListItems(Case.List);
  TIconGrid Grid;
  MatchDesktopItems(Objs, Items, CommonDesktop, Case.Geometry, Grid);
  EXPECT_EQ(CellsOf(Objs), Case.Expected) << Case.What;
  ExpectGridAgrees(Objs, Grid);
}

const TGridGeometry Grid4x3{4, 3, 100, 100};

// Items found in the view get their cells before the others: new comes first in the shell list,
// yet a takes (0, 0) and new gets (0, 1), which ties with (1, 0) at distance 1 and wins by its
// smaller column. Positions beyond the grid are clamped, so 5000 and 9000 end in (3, 2). A cell
// size of 0 acts like 1 here: Left 2 and Top 1 give (2, 1). With two cells for three items, a
// keeps (1, 0), b gets (0, 0) and c stays at (-1, -1).
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementTest,
    testing::Values(
        TPlacementCase{"cells from the icon rectangles",
                       {{u"a"}, {u"b"}, {u"c", 'v'}},
                       {{u"c", 10, 8}, {u"a", 250, 108}, {u"b", 399, 299}},
                       Grid4x3,
                       {{2, 1}, {3, 2}, {0, 0}}},
        TPlacementCase{"right of the last column and below the last row",
                       {{u"a"}},
                       {{u"a", 5000, 9000}},
                       Grid4x3,
                       {{3, 2}}},
        TPlacementCase{"negative rectangles count as the first cell",
                       {{u"a"}, {u"b"}},
                       {{u"a", -150, 120}, {u"b", 210, -5}},
                       Grid4x3,
                       {{0, 1}, {2, 0}}},
        // b's nearest free cells to (1,1) are (0,1), (1,0), (1,2), (2,1) at
        // distance 1: the smaller column wins.
        TPlacementCase{"two items in one cell: the first keeps it, the second the nearest",
                       {{u"a"}, {u"b"}},
                       {{u"a", 150, 150}, {u"b", 120, 110}},
                       Grid4x3,
                       {{1, 1}, {0, 1}}},
        // b from (1,0): (0,0) taken, (1,1) and (2,0) tie at 1; column 1 comes first.
        TPlacementCase{"a taken cell: the next nearest free one, the earlier column first",
                       {{u"z"}, {u"a"}, {u"b"}},
                       {{u"z", 0, 0}, {u"a", 100, 0}, {u"b", 100, 0}},
                       Grid4x3,
                       {{0, 0}, {1, 0}, {1, 1}}},
        TPlacementCase{"an item missing from the view takes the cell nearest the origin",
                       {{u"new"}, {u"a"}},
                       {{u"a", 0, 0}},
                       Grid4x3,
                       {{0, 1}, {0, 0}}},
        TPlacementCase{"more items than cells: the surplus keeps no cell",
                       {{u"a"}, {u"b"}, {u"c"}},
                       {{u"a", 100, 0}},
                       TGridGeometry{2, 1, 100, 100},
                       {{1, 0}, {0, 0}, {-1, -1}}},
        TPlacementCase{"an empty grid places nothing",
                       {{u"a"}, {u"b"}},
                       {{u"a", 100, 100}},
                       TGridGeometry{0, 5, 100, 100},
                       {{-1, -1}, {-1, -1}}},
        TPlacementCase{"a cell size of 0 still gives cells inside the grid",
                       {{u"a"}},
                       {{u"a", 2, 1}},
                       TGridGeometry{4, 3, 0, 0},
                       {{2, 1}}},
        // "a?b" is what an 8-bit conversion makes of both names; in UTF-16
        // they differ, so the second item finds no name of its own.
        TPlacementCase{"names compare exactly in UTF-16",
                       {{u"a\u0416b"}, {u"a?b"}},
                       {{u"a\u0416b", 300, 200}},
                       Grid4x3,
                       {{3, 2}, {0, 0}}}));

TEST(MatchDesktopItems, SameNameInBothDesktopsLinksByTheNeighboursKinds) {
  // Neither "dup" links by its name alone. The first "dup" in the view sits
  // between a user item and an all-users item and takes the previous one's
  // kind; the second follows the all-users item. Same-kind pairs then link.
  std::vector<TShellObj> Objs = MakeShellObjs({{u"dup", 'c'}, {u"dup", 'u'}, {u"x", 'u'}, {u"y", 'c'}});
  // In the view the user's dup is item 1 and the all-users dup is item 3. The shell list has them
  // the other way round, so linking by order alone would swap them.
  std::vector<TListItem> Items =
      MakeListItems({{u"x", 0, 0}, {u"dup", 0, 100}, {u"y", 100, 0}, {u"dup", 100, 100}});
  TIconGrid Grid;
  MatchDesktopItems(Objs, Items, CommonDesktop, Grid4x3, Grid);

  std::vector<int32_t> Kinds, Links;
  for (const TListItem& Item : Items) Kinds.push_back(Item.Kind);
  for (const TShellObj& Obj : Objs) Links.push_back(Obj.ListIndex);
  // x and y link by name and bring their kinds, 3 for user and 2 for all-users; item 1 then takes
  // 3 from x and item 3 takes 2 from y.
  EXPECT_EQ(Kinds, (std::vector<int32_t>{3, 3, 2, 2}));
  EXPECT_EQ(Links, (std::vector<int32_t>{3, 1, 0, 2}));
  EXPECT_EQ(CellsOf(Objs), (TCells{{1, 1}, {0, 1}, {0, 0}, {1, 0}}));
}

// A kind goes to as many view items as the shell list has objects of it, and linked items use up
// their share. In the first case no name matches, so p, q and r take 1, 2 and 3 and nothing
// remains for s. In the second, u links and spends the single user place, so p gets 2 and q gets
// 1. In the third, u1 and v1 link, which leaves 2 for p.
TEST(MatchDesktopItems, KindQuotasAndFallbacks) {
  struct TCase {
    const char* What;
    std::vector<TShellEntry> Shell;
    std::vector<TListEntry> List;
    std::vector<int32_t> ExpectedKinds;
  } Cases[] = {
      {"no neighbour with a kind: virtual first, then all-users, then user",
       {{u"v", 'v'}, {u"c", 'c'}, {u"u", 'u'}},
       {{u"p"}, {u"q"}, {u"r"}, {u"s"}},
       {1, 2, 3, 0}},
      {"a user-kind follower falls back through all-users before virtual",
       {{u"v", 'v'}, {u"c", 'c'}, {u"u", 'u'}},
       {{u"p"}, {u"q"}, {u"u"}},
       {2, 1, 3}},
      {"different neighbours, the previous kind used up: the next kind's order",
       {{u"u1", 'u'}, {u"v1", 'v'}, {u"c1", 'c'}},
       {{u"u1"}, {u"p"}, {u"v1"}},
       {3, 2, 1}},
      {"every quota spent: an unlinked item keeps no kind",
       {{u"v", 'v'}},
       {{u"q"}, {u"v"}},
       {0, 1}},
  };
  for (const TCase& Case : Cases) {
    std::vector<TShellObj> Objs = MakeShellObjs(Case.Shell);
    std::vector<TListItem> Items = MakeListItems(Case.List);
    TIconGrid Grid;
    MatchDesktopItems(Objs, Items, CommonDesktop, Grid4x3, Grid);
    std::vector<int32_t> Kinds;
    for (const TListItem& Item : Items) Kinds.push_back(Item.Kind);
    EXPECT_EQ(Kinds, Case.ExpectedKinds) << Case.What;
  }
}

TEST(MatchDesktopItems, ShellKinds) {
  std::vector<TShellObj> Objs = MakeShellObjs({{u"v", 'v'}, {u"c", 'c'}, {u"u", 'u'}});
  std::vector<TListItem> Items;
  TIconGrid Grid;
  // With an empty view the kinds come from the paths alone. The cells go by distance from the
  // origin: v takes (0, 0), then (0, 1) and (1, 0) tie at 1 and c gets the one in the smaller
  // column.
  MatchDesktopItems(Objs, Items, CommonDesktop, Grid4x3, Grid);
  EXPECT_EQ(Objs[0].Kind, KindVirtual);
  EXPECT_EQ(Objs[1].Kind, KindCommonDesktop);
  EXPECT_EQ(Objs[2].Kind, KindUserDesktop);
  // With no view every item is unlinked and placed from the origin.
  EXPECT_EQ(CellsOf(Objs), (TCells{{0, 0}, {0, 1}, {1, 0}}));

  // An all-users folder that could not be found makes no item an all-users one.
  MatchDesktopItems(Objs, Items, u"", Grid4x3, Grid);
  // The same objects go in a second time, so this also shows that a kind from an earlier call does
  // not stick.
  EXPECT_EQ(Objs[1].Kind, KindUserDesktop);
}

TEST(MatchDesktopItems, TwoShellItemsOfOneNameShareTheSingleViewItem) {
  std::vector<TShellObj> Objs = MakeShellObjs({{u"a"}, {u"a", 'c'}});
  std::vector<TListItem> Items = MakeListItems({{u"a", 200, 100}});
  TIconGrid Grid;
  MatchDesktopItems(Objs, Items, CommonDesktop, Grid4x3, Grid);
  EXPECT_EQ(Objs[0].ListIndex, 0);
  EXPECT_EQ(Objs[1].ListIndex, 0);
  // Both objects link to item 0, but the item can name just one of them, and the later object's
  // index, 1, stays.
  EXPECT_EQ(Items[0].Match, 1);
  // Both start from (2, 1) and the first keeps it. Around it (1, 1), (2, 0), (2, 2) and (3, 1) are
  // free at distance 1, and column 1 comes first.
  EXPECT_EQ(CellsOf(Objs), (TCells{{2, 1}, {1, 1}}));
}

// --- "IconPos.ini" ---------------------------------------------------------

struct TEntry {
  std::string Display, Parsing, Path, Column, Row;
};

// Builds a whole file: checksum, version, count, then five strings for each entry. A negative
// Count means the true number of entries. The checksum is summed over the finished body, so it
// still fits a file with a wrong count; a ChecksumDelta other than 0 is what breaks it.
std::string IconPosFile(const std::vector<TEntry>& Entries, const std::string& Version = "1.0",
                        int32_t ChecksumDelta = 0, int32_t Count = -1) {
  std::string Body = MakeLPString(Version) + MakeLPString(IntToText(Count < 0 ? int32_t(Entries.size()) : Count));
  for (const TEntry& E : Entries) {
    Body += MakeLPString(E.Display) + MakeLPString(E.Parsing) + MakeLPString(E.Path) + MakeLPString(E.Column) +
            MakeLPString(E.Row);
  }
  return MakeLPString(IntToText(static_cast<int32_t>(StringByteSum(Body)) + ChecksumDelta)) + Body;
}

// The system code page of the tests: ASCII, everything else '?'.
std::string ToAsciiPage(std::u16string_view Text) {
  std::string Out;
  for (const char16_t C : Text) Out += C < 0x80 ? static_cast<char>(C) : '?';
  return Out;
}

TEntry EntryFor(const TShellObj& Obj, int32_t Column, int32_t Row) {
  return {ToAsciiPage(Obj.DisplayName), ToAsciiPage(Obj.ParsingName), ToAsciiPage(Obj.Path), IntToText(Column),
          IntToText(Row)};
}

class IconPositionsTest : public testing::Test {
 protected:
  // a (0,0), b (0,1), c (0,2); d has no cell (the grid is full).
  void SetUp() override {
    Objs = MakeShellObjs({{u"a"}, {u"b"}, {u"c"}, {u"d"}});
    std::vector<TListItem> Items;
    // With no view items the objects fill the single column from the top, and the three rows run
    // out before d.
    MatchDesktopItems(Objs, Items, CommonDesktop, TGridGeometry{1, 3, 100, 100}, Grid);
    ASSERT_EQ(CellsOf(Objs), (TCells{{0, 0}, {0, 1}, {0, 2}, {-1, -1}}));
    // Room for saved cells beyond the placement.
    Grid.Reset(2, 3);
    // Column 0 is written again in the wider grid, to agree with the cells the objects already
    // hold.
    for (size_t S = 0; S < 3; ++S) Grid.At(0, static_cast<int32_t>(S)) = static_cast<int32_t>(S);
  }
  int32_t Load(const std::string& File) { return LoadIconPositions(File, Objs, Grid, ToAsciiPage); }

  std::vector<TShellObj> Objs;
  TIconGrid Grid;
};

TEST_F(IconPositionsTest, MovesIntoAFreeCellAndSwapsWithAnOccupant) {
  // The result counts applied entries: the second one moves both c and b and still adds 1.
  EXPECT_EQ(Load(IconPosFile({EntryFor(Objs[0], 1, 2), EntryFor(Objs[2], 0, 1)})), 2);
  // a went to the free (1,2); c then swapped with b.
  EXPECT_EQ(CellsOf(Objs), (TCells{{1, 2}, {0, 2}, {0, 1}, {-1, -1}}));
  EXPECT_TRUE(Grid.Empty());
}

// The grid has columns 0 and 1 and rows 0 to 2, so column 2, row -1 and row 3 each miss it by one.
// In the names case just the path differs, as all three must match. Swapping d into (0, 0) would
// leave a without a cell, so that entry is dropped. The text 1x is refused whole and not read as
// column 1.
TEST_F(IconPositionsTest, WhatIsNotAppliedChangesNothing) {
  const TCells Before = CellsOf(Objs);
  struct TCase {
    const char* What;
    std::string File;
  } Cases[] = {
      {"wrong checksum", IconPosFile({EntryFor(Objs[0], 1, 0)}, "1.0", 1)},
      {"other version", IconPosFile({EntryFor(Objs[0], 1, 0)}, "1.1")},
      {"empty file", ""},
      {"cell outside the grid", IconPosFile({EntryFor(Objs[0], 2, 0), EntryFor(Objs[0], 0, -1),
                                             EntryFor(Objs[0], 0, 3)})},
      {"names differ in one of the three", IconPosFile({{"a", "a.txt", "C:\\other\\a.txt", "1", "0"}})},
      {"an item without a cell has none to give the occupant", IconPosFile({EntryFor(Objs[3], 0, 0)})},
      {"damaged column text", IconPosFile({{"a", "a.txt", ToAsciiPage(Objs[0].Path), "1x", "0"}})},
  };
  for (const TCase& Case : Cases) {
    // The load before this emptied the grid, so it is rebuilt for each case. Otherwise the d case
    // would find no occupant in (0, 0) and could not show that the swap is refused.
    Grid.Reset(2, 3);
    for (size_t S = 0; S < 3; ++S) Grid.At(0, static_cast<int32_t>(S)) = static_cast<int32_t>(S);
    EXPECT_EQ(Load(Case.File), 0) << Case.What;
    EXPECT_EQ(CellsOf(Objs), Before) << Case.What;
    EXPECT_TRUE(Grid.Empty()) << Case.What;
  }
}

TEST_F(IconPositionsTest, ACountBeyondTheEntriesReadsWhatIsThere) {
  // The file claims a million entries and holds one. Its checksum covers that claim and so is
  // right; reading stops at the end of the data with one move made.
  EXPECT_EQ(Load(IconPosFile({EntryFor(Objs[1], 1, 1)}, "1.0", 0, 1000000)), 1);
  EXPECT_EQ(Objs[1].Column, 1);
  EXPECT_EQ(Objs[1].Row, 1);
}

TEST(LoadIconPositions, NamesCompareInTheFilesCodePage) {
  std::vector<TShellObj> Objs = MakeShellObjs({{u"a\u0416b"}});
  std::vector<TListItem> Items;
  TIconGrid Grid;
  MatchDesktopItems(Objs, Items, CommonDesktop, Grid4x3, Grid);
  // The object's names are converted before they are compared, unlike in MatchDesktopItems, so a?b
  // matches the object and moves it from (0, 0) to (3, 2).
  const std::string File = IconPosFile({{"a?b", "a?b.txt", ToAsciiPage(Objs[0].Path), "3", "2"}});
  EXPECT_EQ(LoadIconPositions(File, Objs, Grid, ToAsciiPage), 1);
  EXPECT_EQ(CellsOf(Objs), (TCells{{3, 2}}));
}

TEST(LoadIconPositions, AFailingConversionKeepsTheMovesMadeAndFreesTheGrid) {
  std::vector<TShellObj> Objs = MakeShellObjs({{u"a"}});
  std::vector<TListItem> Items;
  TIconGrid Grid;
  MatchDesktopItems(Objs, Items, CommonDesktop, Grid4x3, Grid);
  // The return type is spelled out because a body that just throws would make it void.
  const auto Throwing = [](std::u16string_view) -> std::string { throw std::runtime_error("no code page"); };
  // EntryFor uses the working conversion, so the failure comes during the load. It strikes before
  // an entry is applied, hence 0, and the exception does not leave LoadIconPositions.
  EXPECT_EQ(LoadIconPositions(IconPosFile({EntryFor(Objs[0], 1, 1)}), Objs, Grid, Throwing), 0);
  EXPECT_EQ(CellsOf(Objs), (TCells{{0, 0}}));
  EXPECT_TRUE(Grid.Empty());
}

// --- Records from another process -------------------------------------------

TEST(DecodeListItems, ClampsCountsAndNames) {
  auto Records = std::make_unique<TDesktopListItem[]>(MaxListItems);
  std::memset(Records.get(), 0, sizeof(TDesktopListItem) * MaxListItems);
  for (int32_t i = 0; i < MaxListItems; ++i) {
    Records[i].Name[0] = u'n';
    Records[i].IconLeft = i;
    Records[i].IconTop = -i;
    Records[i].Kind = 7;
    Records[i].Match = 12;
  }
  // Record 1 has no terminator at all; record 2 has text after its terminator.
  std::fill(std::begin(Records[1].Name), std::end(Records[1].Name), u'\u0416');
  Records[1].Padding = u'X';
  Records[2].Name[1] = 0;
  Records[2].Name[2] = u'z';
  const std::span<const TDesktopListItem> All(Records.get(), MaxListItems);

  // Count is what the writer claims, Records how many the span really has. The result is the
  // smallest of these and 625: 10 with 4 records gives 4. Read as a signed number 0x80000000 would
  // be negative, yet it must give 625 as well.
  struct TCase {
    uint32_t Count;
    size_t Records;
    size_t Expected;
  } Cases[] = {{0, 625, 0},       {3, 625, 3},         {625, 625, 625},  {626, 625, 625},
               {0xFFFFFFFFu, 625, 625}, {0x80000000u, 625, 625}, {10, 4, 4}};
  for (const TCase& Case : Cases) {
    const std::vector<TListItem> Items = DecodeListItems(All.first(Case.Records), Case.Count);
    EXPECT_EQ(Items.size(), Case.Expected) << Case.Count;
  }

  const std::vector<TListItem> Items = DecodeListItems(All, 3);
  EXPECT_EQ(Items[0].Name, u"n");
  EXPECT_EQ(Items[1].Name, std::u16string(ListItemNameUnits, u'\u0416'));
  EXPECT_EQ(Items[2].Name, u"n");
  EXPECT_EQ(Items[2].IconLeft, 2);
  EXPECT_EQ(Items[2].IconTop, -2);
  // Whatever the writer left there, the matching starts from scratch.
  EXPECT_EQ(Items[2].Kind, 0);
  EXPECT_EQ(Items[2].Match, -1);
}

}  // namespace
