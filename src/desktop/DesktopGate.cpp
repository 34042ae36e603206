#include "desktop/DesktopGate.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "app/LengthPrefixedFile.h"

TShellObj::TShellObj(TShellObj&& Other) noexcept
    : DisplayName(std::move(Other.DisplayName)),
      ParsingName(std::move(Other.ParsingName)),
      Path(std::move(Other.Path)),
      Kind(Other.Kind),
      ListIndex(Other.ListIndex),
      ItemIdList(std::exchange(Other.ItemIdList, nullptr)),
      Icon(std::exchange(Other.Icon, nullptr)),
      Column(Other.Column),
      Row(Other.Row) {}

TShellObj& TShellObj::operator=(TShellObj&& Other) noexcept {
  if (this != &Other) {
    ReleaseHandles();
    DisplayName = std::move(Other.DisplayName);
    ParsingName = std::move(Other.ParsingName);
    Path = std::move(Other.Path);
    Kind = Other.Kind;
    ListIndex = Other.ListIndex;
    ItemIdList = std::exchange(Other.ItemIdList, nullptr);
    Icon = std::exchange(Other.Icon, nullptr);
    Column = Other.Column;
    Row = Other.Row;
  }
  return *this;
}

TShellObj::~TShellObj() { ReleaseHandles(); }

void* TShellObj::TakeItemIdList() { return std::exchange(ItemIdList, nullptr); }
void* TShellObj::TakeIcon() { return std::exchange(Icon, nullptr); }

void TShellObj::ReleaseHandles() {
  if (ItemIdList != nullptr || Icon != nullptr) {
    FreeShellHandles(std::exchange(ItemIdList, nullptr), std::exchange(Icon, nullptr));
  }
}

void TIconGrid::Reset(int32_t Columns, int32_t Rows) {
  if (Columns < 1 || Rows < 1) {
    NumColumns = NumRows = 0;
    Cells.clear();
    Cells.shrink_to_fit();
    return;
  }
  NumColumns = Columns;
  NumRows = Rows;
  Cells.assign(static_cast<size_t>(Columns) * static_cast<size_t>(Rows), -1);
}

int32_t ClampListItemCount(uint32_t Count) {
  return static_cast<int32_t>(std::min<uint32_t>(Count, static_cast<uint32_t>(MaxListItems)));
}

std::u16string ListItemName(const TDesktopListItem& Record) {
  const char16_t* Begin = Record.Name;
  const char16_t* End = std::find(Begin, Begin + ListItemNameUnits, u'\0');
  return std::u16string(Begin, End);
}

std::vector<TListItem> DecodeListItems(std::span<const TDesktopListItem> Records, uint32_t Count) {
  const size_t N = std::min(static_cast<size_t>(ClampListItemCount(Count)), Records.size());
  std::vector<TListItem> Items(N);
  for (size_t i = 0; i < N; ++i) {
    const TDesktopListItem& Record = Records[i];
    Items[i].Name = ListItemName(Record);
    Items[i].IconLeft = Record.IconLeft;
    Items[i].IconTop = Record.IconTop;
    Items[i].IconRight = Record.IconRight;
    Items[i].IconBottom = Record.IconBottom;
  }
  return Items;
}

namespace {

// KindQuota[k] counts the shell items of kind k, KindUsed[k] the list-view
// items given kind k so far (index 0 unused).
struct TKindQuotas {
  std::array<int32_t, 4> Quota{};
  std::array<int32_t, 4> Used{};

  bool Assign(TListItem& Item, int32_t Kind) {
    if (Kind < KindVirtual || Kind > KindUserDesktop || Used[Kind] >= Quota[Kind]) return false;
    Item.Kind = Kind;
    ++Used[Kind];
    return true;
  }

  // Tries the kinds in an order that starts with Kind; the all-users kind sits
  // between the other two because its items may stand either side of them.
  void AssignFallback(TListItem& Item, int32_t Kind) {
    static constexpr std::array<std::array<int32_t, 3>, 4> Orders{{
        {0, 0, 0}, {1, 2, 3}, {2, 1, 3}, {3, 2, 1}}};
    if (Kind < KindVirtual || Kind > KindUserDesktop) return;
    for (const int32_t K : Orders[Kind]) {
      if (Assign(Item, K)) return;
    }
  }
};

bool Contains(std::u16string_view Text, std::u16string_view Part) {
  return Text.find(Part) != std::u16string_view::npos;
}

void Link(std::vector<TShellObj>& ShellObjs, std::vector<TListItem>& ListItems, size_t S, size_t X) {
  ShellObjs[S].ListIndex = static_cast<int32_t>(X);
  ListItems[X].Match = static_cast<int32_t>(S);
}

// Links each unlinked shell item (of Kind, or of any kind when Kind is 0) to
// the first unlinked list-view item of that kind with the same name.
void LinkByName(std::vector<TShellObj>& ShellObjs, std::vector<TListItem>& ListItems, int32_t Kind) {
  for (size_t S = 0; S < ShellObjs.size(); ++S) {
    if (ShellObjs[S].ListIndex != -1 || (Kind != 0 && ShellObjs[S].Kind != Kind)) continue;
    for (size_t X = 0; X < ListItems.size(); ++X) {
      const TListItem& Item = ListItems[X];
      if (Item.Match != -1 || (Kind != 0 && Item.Kind != Kind)) continue;
      if (Item.Name == ShellObjs[S].DisplayName) {
        Link(ShellObjs, ListItems, S, X);
        break;
      }
    }
  }
}

int32_t CellOf(int32_t Pixel, int32_t Spacing, int32_t Cells) {
  // A rectangle left of or above the view's origin counts as the first cell.
  return std::clamp(Pixel / std::max(Spacing, 1), 0, Cells - 1);
}

// The free cell nearest to (Column, Row); scanned column by column, so on a
// tie the smaller column wins, then the smaller row. False when none is free.
bool NearestFreeCell(const TIconGrid& Grid, int32_t Column, int32_t Row, int32_t& BestColumn,
                     int32_t& BestRow) {
  int64_t Best = std::numeric_limits<int64_t>::max();
  for (int32_t C = 0; C < Grid.Columns(); ++C) {
    for (int32_t R = 0; R < Grid.Rows(); ++R) {
      if (Grid.At(C, R) != -1) continue;
      const int64_t DC = static_cast<int64_t>(C) - Column;
      const int64_t DR = static_cast<int64_t>(R) - Row;
      const int64_t Distance = DC * DC + DR * DR;
      if (Distance < Best) {
        Best = Distance;
        BestColumn = C;
        BestRow = R;
      }
    }
  }
  return Best != std::numeric_limits<int64_t>::max();
}

void Place(TShellObj& Obj, TIconGrid& Grid, int32_t Index, int32_t Column, int32_t Row) {
  Obj.Column = Column;
  Obj.Row = Row;
  Grid.At(Column, Row) = Index;
}

}  // namespace

void MatchDesktopItems(std::vector<TShellObj>& ShellObjs, std::vector<TListItem>& ListItems,
                       std::u16string_view CommonDesktopPath, const TGridGeometry& Geometry,
                       TIconGrid& Grid) {
  TKindQuotas Quotas;

  // Kinds, and links where a display name occurs exactly once in the view.
  // Two shell items of one name may both link to a single list-view item; the
  // item's Match then names the later one, and the placement below gives the
  // second shell item the nearest free cell.
  for (size_t S = 0; S < ShellObjs.size(); ++S) {
    TShellObj& Obj = ShellObjs[S];
    Obj.ListIndex = -1;
    Obj.Column = Obj.Row = -1;
    if (Contains(Obj.ParsingName, u"::{")) {
      Obj.Kind = KindVirtual;
    } else if (!CommonDesktopPath.empty() && Contains(Obj.Path, CommonDesktopPath)) {
      // An empty path (the folder could not be found) would be in every path.
      Obj.Kind = KindCommonDesktop;
    } else {
      Obj.Kind = KindUserDesktop;
    }
    ++Quotas.Quota[Obj.Kind];
    size_t Found = 0;
    size_t FoundIndex = 0;
    for (size_t X = 0; X < ListItems.size(); ++X) {
      if (ListItems[X].Name == Obj.DisplayName) {
        ++Found;
        FoundIndex = X;
      }
    }
    if (Found == 1) {
      Link(ShellObjs, ListItems, S, FoundIndex);
      Quotas.Assign(ListItems[FoundIndex], Obj.Kind);
    }
  }

  // Unlinked list-view items take the kind of their neighbours in Explorer's
  // order, the previous one first.
  int32_t Previous = -1;
  for (size_t J = 0; J < ListItems.size(); ++J) {
    TListItem& Item = ListItems[J];
    if (Item.Kind != 0) {
      Previous = static_cast<int32_t>(J);
      continue;
    }
    int32_t Next = -1;
    for (size_t Q = J + 1; Q < ListItems.size(); ++Q) {
      if (ListItems[Q].Kind != 0) {
        Next = static_cast<int32_t>(Q);
        break;
      }
    }
    const int32_t PreviousKind = Previous >= 0 ? ListItems[Previous].Kind : 0;
    const int32_t NextKind = Next >= 0 ? ListItems[Next].Kind : 0;
    if (Previous < 0 && Next < 0) {
      Quotas.AssignFallback(Item, KindVirtual);
    } else if (Previous < 0) {
      Quotas.AssignFallback(Item, NextKind);
    } else if (Next < 0 || PreviousKind == NextKind) {
      Quotas.AssignFallback(Item, PreviousKind);
    } else if (!Quotas.Assign(Item, PreviousKind)) {
      Quotas.AssignFallback(Item, NextKind);
    }
    Previous = static_cast<int32_t>(J);
  }

  for (const int32_t Kind : {KindVirtual, KindUserDesktop, KindCommonDesktop}) {
    LinkByName(ShellObjs, ListItems, Kind);
  }
  LinkByName(ShellObjs, ListItems, 0);

  Grid.Reset(Geometry.Columns, Geometry.Rows);
  if (Grid.Empty()) return;

  auto ListCell = [&](const TShellObj& Obj, int32_t& Column, int32_t& Row) {
    const TListItem& Item = ListItems[static_cast<size_t>(Obj.ListIndex)];
    Column = CellOf(Item.IconLeft, Geometry.SpacingX, Grid.Columns());
    Row = CellOf(Item.IconTop, Geometry.SpacingY, Grid.Rows());
  };
  for (size_t S = 0; S < ShellObjs.size(); ++S) {
    TShellObj& Obj = ShellObjs[S];
    if (Obj.ListIndex < 0) continue;
    int32_t Column = 0, Row = 0;
    ListCell(Obj, Column, Row);
    if (Grid.At(Column, Row) == -1) Place(Obj, Grid, static_cast<int32_t>(S), Column, Row);
  }
  for (size_t S = 0; S < ShellObjs.size(); ++S) {
    TShellObj& Obj = ShellObjs[S];
    if (Obj.ListIndex < 0 || Obj.Column != -1) continue;
    int32_t Column = 0, Row = 0, FreeColumn = 0, FreeRow = 0;
    ListCell(Obj, Column, Row);
    if (NearestFreeCell(Grid, Column, Row, FreeColumn, FreeRow)) {
      Place(Obj, Grid, static_cast<int32_t>(S), FreeColumn, FreeRow);
    }
  }
  for (size_t S = 0; S < ShellObjs.size(); ++S) {
    TShellObj& Obj = ShellObjs[S];
    if (Obj.Column != -1) continue;
    int32_t FreeColumn = 0, FreeRow = 0;
    if (!NearestFreeCell(Grid, 0, 0, FreeColumn, FreeRow)) break;
    Place(Obj, Grid, static_cast<int32_t>(S), FreeColumn, FreeRow);
  }
}

namespace {

int32_t ApplyIconPositions(std::string_view Body, std::vector<TShellObj>& ShellObjs, TIconGrid& Grid,
                           const TCodePageText& ToCodePage) {
  int32_t Checksum = 0;
  if (!TextToInt(TakeLPString(Body), Checksum) || static_cast<uint32_t>(Checksum) != StringByteSum(Body)) {
    return 0;
  }
  if (TakeLPString(Body) != "1.0") return 0;
  int32_t Count = 0;
  if (!TextToInt(TakeLPString(Body), Count)) return 0;

  // The items' names as the file holds them, converted once.
  struct TNames {
    std::string Display, Parsing, Path;
  };
  std::vector<TNames> Names;
  Names.reserve(ShellObjs.size());
  for (const TShellObj& Obj : ShellObjs) {
    Names.push_back({ToCodePage(Obj.DisplayName), ToCodePage(Obj.ParsingName), ToCodePage(Obj.Path)});
  }

  int32_t Moves = 0;
  // The count cannot claim more entries than the bytes hold: an empty body
  // ends the loop whatever it says.
  for (int32_t Entry = 0; Entry < Count && !Body.empty(); ++Entry) {
    const std::string_view Display = TakeLPString(Body);
    const std::string_view Parsing = TakeLPString(Body);
    const std::string_view Path = TakeLPString(Body);
    int32_t Column = 0, Row = 0;
    if (!TextToInt(TakeLPString(Body), Column) || !TextToInt(TakeLPString(Body), Row)) break;
    if (!Grid.Inside(Column, Row)) continue;
    for (size_t S = 0; S < ShellObjs.size(); ++S) {
      if (Names[S].Display != Display || Names[S].Parsing != Parsing || Names[S].Path != Path) continue;
      TShellObj& Obj = ShellObjs[S];
      // An item without a cell has none to give the occupant.
      if (!Grid.Inside(Obj.Column, Obj.Row)) continue;
      const int32_t Occupant = Grid.At(Column, Row);
      if (Occupant == -1) {
        Grid.At(Obj.Column, Obj.Row) = -1;
      } else {
        TShellObj& Other = ShellObjs[static_cast<size_t>(Occupant)];
        Other.Column = Obj.Column;
        Other.Row = Obj.Row;
        Grid.At(Obj.Column, Obj.Row) = Occupant;
      }
      Grid.At(Column, Row) = static_cast<int32_t>(S);
      Obj.Column = Column;
      Obj.Row = Row;
      ++Moves;
    }
  }
  return Moves;
}

}  // namespace

int32_t LoadIconPositions(std::string_view File, std::vector<TShellObj>& ShellObjs, TIconGrid& Grid,
                          const TCodePageText& ToCodePage) {
  int32_t Moves = 0;
  try {
    Moves = ApplyIconPositions(File, ShellObjs, Grid, ToCodePage);
  } catch (...) {
    // A conversion that fails (or runs out of memory) ends the reading; the
    // moves made so far stay.
  }
  Grid.Clear();
  return Moves;
}
