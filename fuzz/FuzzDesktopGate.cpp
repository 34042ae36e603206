// Arbitrary bytes as list-view records from another process and as an
// "IconPos.ini": the decoding never reads past the records, the matching and
// the saved positions never write outside the grid, and grid and items agree.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/LengthPrefixedFile.h"
#include "desktop/DesktopGate.h"

namespace {

void Check(bool Condition) {
  if (!Condition) __builtin_trap();
}

void CheckPlacement(const std::vector<TShellObj>& Objs, const TIconGrid& Grid) {
  for (size_t S = 0; S < Objs.size(); ++S) {
    if (Objs[S].Column == -1) {
      Check(Objs[S].Row == -1);
      continue;
    }
    Check(Grid.Inside(Objs[S].Column, Objs[S].Row));
    if (!Grid.Empty()) Check(Grid.At(Objs[S].Column, Objs[S].Row) == static_cast<int32_t>(S));
  }
}

std::string ToLatin(std::u16string_view Text) {
  std::string Out;
  for (const char16_t C : Text) Out += C < 0x100 ? static_cast<char>(C) : '?';
  return Out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 8) return 0;
  uint32_t Count = 0;
  std::memcpy(&Count, Data, 4);
  const int32_t Columns = Data[4] % 12;
  const int32_t Rows = Data[5] % 12;
  const int32_t Spacing = static_cast<int8_t>(Data[6]);
  const size_t ShellCount = Data[7] % 40;
  const std::string_view Rest(reinterpret_cast<const char*>(Data + 8), Size - 8);

  // The records exactly as long as the bytes that hold them (a copy, so that
  // the sanitizer sees a read past them).
  const size_t RecordCount = Rest.size() / sizeof(TDesktopListItem);
  std::vector<TDesktopListItem> Records(RecordCount);
  if (RecordCount > 0) std::memcpy(Records.data(), Rest.data(), RecordCount * sizeof(TDesktopListItem));
  std::vector<TListItem> Items = DecodeListItems(std::span<const TDesktopListItem>(Records), Count);
  Check(Items.size() <= RecordCount && Items.size() <= static_cast<size_t>(MaxListItems));
  for (const TListItem& Item : Items) Check(Item.Name.size() <= static_cast<size_t>(ListItemNameUnits));

  // Shell items named like some of the records, so that links happen.
  std::vector<TShellObj> Objs(ShellCount);
  for (size_t S = 0; S < ShellCount; ++S) {
    Objs[S].DisplayName = Items.empty() ? std::u16string(1, char16_t(S)) : Items[S % Items.size()].Name;
    Objs[S].ParsingName = S % 3 == 0 ? u"::{x}" : Objs[S].DisplayName;
    Objs[S].Path = (S % 3 == 1 ? u"C:\\P\\" : u"C:\\U\\") + Objs[S].DisplayName;
  }
  TIconGrid Grid;
  MatchDesktopItems(Objs, Items, u"C:\\P", TGridGeometry{Columns, Rows, Spacing, Spacing}, Grid);
  CheckPlacement(Objs, Grid);
  for (const TListItem& Item : Items) Check(Item.Kind >= 0 && Item.Kind <= 3);

  // The same bytes as a positions file, raw and behind a matching checksum
  // and the right version.
  LoadIconPositions(Rest, Objs, Grid, ToLatin);
  Check(Grid.Empty());
  MatchDesktopItems(Objs, Items, u"C:\\P", TGridGeometry{Columns, Rows, Spacing, Spacing}, Grid);
  const std::string Body = MakeLPString("1.0") + std::string(Rest);
  LoadIconPositions(MakeLPString(IntToText(static_cast<int32_t>(StringByteSum(Body)))) + Body, Objs, Grid,
                    ToLatin);
  Check(Grid.Empty());
  TIconGrid Full(Columns, Rows);
  for (const TShellObj& Obj : Objs) {
    if (Obj.Column != -1) {
      Check(Full.Inside(Obj.Column, Obj.Row) && Full.At(Obj.Column, Obj.Row) == -1);
      Full.At(Obj.Column, Obj.Row) = 0;
    }
  }
  return 0;
}
