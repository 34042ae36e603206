/*
 * Turns one buffer of folder changes into updates of the icon grid. ParseChangeBuffer cuts the raw
 * bytes into records, and ApplyWatchRecords first resolves the names through the shell and only
 * then takes SceneLock to fill, clear or rename cells. It ends with RefreshVirtualIcons, which
 * copies item lists under the lock, asks the shell without it and takes the lock again for each
 * result. Icons and item lists pass to a leaf on the way, and what no leaf took goes back to the
 * shell.
 */
#include "desktop/DirectoryWatch.h"

#include <cstring>
#include <mutex>
#include <optional>

#include "desktop/SDesktop.h"
#include "render/FrameState.h"

namespace {

constexpr size_t RecordHeader = 12;
constexpr uint32_t ErrorNotifyEnumDir = 1022;

uint32_t ReadWord(const uint8_t* P) {
  uint32_t V;
  // Copying the bytes lets P have any alignment.
  std::memcpy(&V, P, sizeof V);
  return V;
}

void SetLeaf(CLeafDeskIcon1* Leaf, TWatchItem& Item) {
  SetDeskIconData(Leaf, Item.DisplayName, Item.ParsingName, Item.Icon, Item.ItemIdList, Item.Path,
                  Item.WideParsingName, Item.WidePath);
  // SetDeskIconData owns or frees both handles on every path, so the item must forget them, or the
  // release at the end would free them twice.
  Item.Icon = nullptr;
  Item.ItemIdList = nullptr;
}

struct TResolved {
  EWatchAction Action;
  std::string Name;
  std::optional<TWatchItem> Item;  // for the actions that bring an item
};

}  // namespace

std::vector<TWatchRecord> ParseChangeBuffer(const uint8_t* Data, size_t Bytes) {
  std::vector<TWatchRecord> Records;
  if (Data == nullptr) return Records;
  size_t Offset = 0;
  while (Bytes >= RecordHeader && Offset <= Bytes - RecordHeader) {
    const uint8_t* R = Data + Offset;
    const uint32_t Next = ReadWord(R);
    const uint32_t Action = ReadWord(R + 4);
    const size_t NameBytes = ReadWord(R + 8);
    // The loop condition keeps this subtraction from wrapping. With 20 bytes left, 8 remain after
    // the header, so a name of 10 bytes ends the list.
    if (NameBytes > Bytes - Offset - RecordHeader) break;
    TWatchRecord Record;
    Record.Action = Action;
    Record.Name.resize(NameBytes / 2);
    if (!Record.Name.empty()) std::memcpy(Record.Name.data(), R + RecordHeader, Record.Name.size() * 2);
    Records.push_back(std::move(Record));
    // An offset that would not move on ends the list as the last one does.
    if (Next == 0 || Next < RecordHeader || Next > Bytes - Offset) break;
    Offset += Next;
  }
  return Records;
}

EWatchRead ClassifyWatchRead(bool Succeeded, uint32_t Error, size_t Bytes) {
  if (Succeeded) return Bytes > 0 ? EWatchRead::Records : EWatchRead::Overflow;
  if (Error == ErrorNotifyEnumDir) return EWatchRead::Overflow;
  return EWatchRead::Stop;
}

void ApplyWatchRecords(CDesktop1& Desktop, const std::string& Folder, const std::vector<TWatchRecord>& Records,
                       CWatchShell& Shell) {
  std::vector<TResolved> Work;
  Work.reserve(Records.size());
  for (const TWatchRecord& R : Records) {
    // Only 1 to 5 name an EWatchAction, so the cast below yields a listed value.
    if (R.Action < 1 || R.Action > 5) continue;
    TResolved W{static_cast<EWatchAction>(R.Action), Shell.ToCodePage(R.Name), std::nullopt};
    // An empty name would make Folder itself the path to look up.
    if (W.Name.empty() || W.Name.find('\\') != std::string::npos) continue;
    if (W.Action == EWatchAction::Added || W.Action == EWatchAction::Modified ||
        W.Action == EWatchAction::RenamedNew) {
      TWatchItem Item;
      // When the name no longer parses, Item stays empty: Added then does nothing, while Modified
      // and RenamedNew empty the cell.
      if (Shell.ItemFromWideName(R.Name, Item)) W.Item = std::move(Item);
    }
    Work.push_back(std::move(W));
  }
  if (Work.empty()) return;
  {
    const std::lock_guard Lock(SceneLock);
    // F carries the cell from a RenamedOld record to the RenamedNew after it. For "a.txt" then
    // "b.txt", the first clears the cell's data and the second fills the same cell, so the icon
    // keeps its place.
    CLeafDeskIcon1* F = nullptr;
    // A cell whose old name was cleared keeps its picture for the new name;
    // when no new name follows (the item moved into a subfolder) it must not
    // stay as an icon without a name, which would open or delete "".
    const auto Forget = [&F] {
      if (F != nullptr && !IsEmptyIcon(F) && F->ParsingName.empty()) ClearDeskIconData(F, true);
      F = nullptr;
    };
    const auto Add = [&Desktop](TResolved& W) {
      if (!W.Item) return;
      CLeafDeskIcon1* Cell = FindEmptyIconNamed(&Desktop, W.Name);
      if (Cell == nullptr) Cell = FindEmptyIcon(&Desktop);
      if (Cell != nullptr) SetLeaf(Cell, *W.Item);
    };
    for (TResolved& W : Work) {
      switch (W.Action) {
        case EWatchAction::Added:
          Forget();
          Add(W);
          break;
        case EWatchAction::Removed:
          Forget();
          if (CLeafDeskIcon1* L = FindIconByPath(&Desktop, Folder + W.Name)) ClearDeskIconData(L, true);
          break;
        case EWatchAction::Modified:
          Forget();
          if (CLeafDeskIcon1* L = FindIconByPath(&Desktop, Folder + W.Name)) {
            if (W.Item) {
              // The old picture stays up until SetLeaf brings the new one.
              ClearDeskIconData(L, false);
              SetLeaf(L, *W.Item);
            } else {
              ClearDeskIconData(L, true);
            }
          }
          break;
        case EWatchAction::RenamedOld:
          Forget();
          F = FindIconByPath(&Desktop, Folder + W.Name);
          if (F != nullptr) ClearDeskIconData(F, false);
          break;
        case EWatchAction::RenamedNew:
          if (F != nullptr) {
            if (W.Item)
              SetLeaf(F, *W.Item);
            else
              ClearDeskIconData(F, true);
            F = nullptr;
          } else {
            // Moved in from a subfolder, or renamed from a name no cell showed.
            Add(W);
          }
          break;
      }
    }
    // A RenamedOld that ends the buffer has no later record to settle its cell.
    Forget();
  }
  // What no cell took.
  for (TResolved& W : Work)
    if (W.Item && (W.Item->ItemIdList != nullptr || W.Item->Icon != nullptr)) Shell.ReleaseItem(*W.Item);
  RefreshVirtualIcons(Desktop, Shell);
}

void RefreshVirtualIcons(CDesktop1& Desktop, CWatchShell& Shell) {
  struct TVirtual {
    CLeafDeskIcon1* Leaf;
    uint32_t Serial;
    TItemIdList Copy;
  };
  std::vector<TVirtual> Found;
  {
    const std::lock_guard Lock(SceneLock);
    for (CLightB* Row = Desktop.ChildHead; Row != nullptr; Row = Row->NextSibling)
      for (CLightB* Slot = Row->ChildHead; Slot != nullptr; Slot = Slot->NextSibling) {
        // A slot without a child gives null here and is skipped like a leaf of another class.
        auto* Leaf = dynamic_cast<CLeafDeskIcon1*>(static_cast<CBasicB*>(Slot->ChildHead));
        if (Leaf == nullptr || Leaf->ParsingName.find("::{") == std::string::npos) continue;
        // The list is cloned under the lock because the leaf may free its own once the lock is
        // gone; the serial tells later whether the item changed.
        Found.push_back({Leaf, Leaf->ItemSerial, DeskIconShell->CloneItemIdList(Leaf->ItemIdList)});
      }
  }
  for (TVirtual& V : Found) {
    TWatchItem Item;
    const bool Got = V.Copy != nullptr && Shell.ItemFromList(V.Copy, Item);
    DeskIconShell->ReleaseItemIdList(V.Copy);
    {
      const std::lock_guard Lock(SceneLock);
      // A cell that took another item meanwhile is left to it.
      if (V.Leaf->ItemSerial == V.Serial) {
        if (Got && !Item.ParsingName.empty()) {
          SetLeaf(V.Leaf, Item);
        } else {
          ClearDeskIconData(V.Leaf, true);
        }
      }
    }
    // SetLeaf nulls both handles, so this frees only an item that no leaf took.
    if (Item.ItemIdList != nullptr || Item.Icon != nullptr) Shell.ReleaseItem(Item);
  }
}
