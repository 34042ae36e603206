// The desktop's items meet Explorer's list view here: shell items and list-view
// records are linked by name, every shell item gets a cell of the icon grid,
// and the positions saved in "IconPos.ini" are applied on top. Platform-free:
// the Windows half (DesktopGateWin.h) fills the records from the shell and
// from the list view.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/HelperProtocol.h"

// ShellItemKind.
inline constexpr int32_t KindVirtual = 1;
inline constexpr int32_t KindCommonDesktop = 2;
inline constexpr int32_t KindUserDesktop = 3;

// One desktop shell item. It owns its item id list (shell allocator) and its
// icon until a leaf takes them; whatever is still held when the record goes
// is freed then. Names are UTF-16 as the shell gives them.
struct TShellObj {
  std::u16string DisplayName;
  std::u16string ParsingName;
  std::u16string Path;
  int32_t Kind = 0;
  int32_t ListIndex = -1;
  void* ItemIdList = nullptr;  // PIDLIST_RELATIVE
  void* Icon = nullptr;  // HICON
  int32_t Column = -1;
  int32_t Row = -1;

  TShellObj() = default;
  TShellObj(const TShellObj&) = delete;
  TShellObj& operator=(const TShellObj&) = delete;
  TShellObj(TShellObj&& Other) noexcept;
  TShellObj& operator=(TShellObj&& Other) noexcept;
  ~TShellObj();

  // The caller owns what it takes.
  void* TakeItemIdList();
  void* TakeIcon();
  // Frees the id list and the icon still held.
  void ReleaseHandles();
};

// Frees a shell item id list and an icon (either may be null). The Windows
// trees free them (ShellHandlesWin.cpp); platform-free code never holds real
// ones.
void FreeShellHandles(void* ItemIdList, void* Icon);

// For each cell [column][row] the index of the shell item placed there, or -1.
class TIconGrid {
 public:
  TIconGrid() = default;
  TIconGrid(int32_t Columns, int32_t Rows) { Reset(Columns, Rows); }
  // Columns x Rows cells, all -1; a size below 1 on either side is an empty grid.
  void Reset(int32_t Columns, int32_t Rows);
  void Clear() { Reset(0, 0); }
  int32_t Columns() const { return NumColumns; }
  int32_t Rows() const { return NumRows; }
  bool Empty() const { return Cells.empty(); }
  bool Inside(int32_t Column, int32_t Row) const {
    return Column >= 0 && Column < NumColumns && Row >= 0 && Row < NumRows;
  }
  // Only for cells Inside the grid.
  int32_t& At(int32_t Column, int32_t Row) {
    return Cells[static_cast<size_t>(Column) * static_cast<size_t>(NumRows) + static_cast<size_t>(Row)];
  }
  int32_t At(int32_t Column, int32_t Row) const {
    return Cells[static_cast<size_t>(Column) * static_cast<size_t>(NumRows) + static_cast<size_t>(Row)];
  }

 private:
  int32_t NumColumns = 0;
  int32_t NumRows = 0;
  std::vector<int32_t> Cells;
};

// One list-view item as the matching uses it, decoded from a TDesktopListItem.
struct TListItem {
  std::u16string Name;
  int32_t IconLeft = 0;
  int32_t IconTop = 0;
  int32_t IconRight = 0;
  int32_t IconBottom = 0;
  int32_t Kind = 0;
  int32_t Match = -1;
};

// A record count from another process or the shared block: at most 625.
int32_t ClampListItemCount(uint32_t Count);
// The name of a record: up to its first zero, at most all 261 units when the
// writer left no terminator.
std::u16string ListItemName(const TDesktopListItem& Record);
// The first ClampListItemCount(Count) records, no more than Records holds.
std::vector<TListItem> DecodeListItems(std::span<const TDesktopListItem> Records, uint32_t Count);

// The grid and the cell size in pixels of Explorer's view.
struct TGridGeometry {
  int32_t Columns = 0;
  int32_t Rows = 0;
  int32_t SpacingX = 1;
  int32_t SpacingY = 1;
};

// Links shell items to list-view items by name (exact UTF-16), gives kinds
// (virtual items by their "::{" parsing name, items whose path contains
// CommonDesktopPath as the all-users desktop's), and places every shell item
// in Grid, which is rebuilt to Geometry's size. Items that find no cell keep
// Column and Row -1.
void MatchDesktopItems(std::vector<TShellObj>& ShellObjs, std::vector<TListItem>& ListItems,
                       std::u16string_view CommonDesktopPath, const TGridGeometry& Geometry,
                       TIconGrid& Grid);

// A name in the 8-bit code page "IconPos.ini" stores its texts in.
using TCodePageText = std::function<std::string(std::u16string_view)>;

// Applies the contents of "IconPos.ini" (File, read whole) to ShellObjs in
// Grid: an entry whose three names equal an item's (converted by ToCodePage)
// moves the item to the saved cell, and the cell's occupant to the item's old
// cell. A file with a wrong checksum or version changes nothing; a damaged
// entry ends the reading with the moves made so far. Grid is freed in every
// case. Returns the number of moves made.
int32_t LoadIconPositions(std::string_view File, std::vector<TShellObj>& ShellObjs, TIconGrid& Grid,
                          const TCodePageText& ToCodePage);
