/*
 * Carries shell items from their shared records into the desktop's icon leaves. A refresh needs
 * Gather, LoadPositions and Fill in that order; they work on ShellObjs and IconGrid, which Fill
 * empties at the end. The watcher's calls take a single name or id list instead and build the same
 * TWatchItem, so both routes hand over names, icon and id list alike. InstallDesktopItems connects
 * both routes and the picture hooks to the provider.
 */
#include "desktop/win/DesktopItemsBridge.h"

#include <shlobj.h>

#include <cstdio>
#include <utility>

#include "app/Settings.h"
#include "desktop/LeafDeskIconSlot.h"
#include "desktop/win/DesktopGateWin.h"
#include "desktop/win/DesktopProvider.h"
#include "desktop/win/DesktopThreads.h"
#include "desktop/win/IconPictures.h"
#include "desktop/win/LeafDeskIconWin.h"
#include "desktop/win/ListViewGate.h"

CShellRefreshSteps ShellRefreshSteps;
CShellWatch ShellWatch;

namespace {

// A file that cannot be opened and an empty one both give an empty string. Bytes are appended by
// count, so zero bytes survive: 10000 bytes arrive as 4096, 4096 and 1808.
std::string ReadWholeFile(const std::string& Name) {
  std::string Bytes;
  if (std::FILE* File = std::fopen(Name.c_str(), "rb")) {
    char Block[4096];
    size_t Got = 0;
    while ((Got = std::fread(Block, 1, sizeof Block, File)) > 0) Bytes.append(Block, Got);
    std::fclose(File);
  }
  return Bytes;
}

}  // namespace

TWatchItem WatchItemFromShellObj(TShellObj& Obj) {
  TWatchItem Item;
  Item.DisplayName = ToSystemCodePage(Obj.DisplayName);
  Item.ParsingName = ToSystemCodePage(Obj.ParsingName);
  Item.Path = ToSystemCodePage(Obj.Path);
  Item.WideParsingName = Obj.ParsingName;
  Item.WidePath = Obj.Path;
  // Icon and id list change owner here: Obj gives them up, so clearing ShellObjs later cannot free
  // what the new holder uses.
  Item.Icon = Obj.TakeIcon();
  Item.ItemIdList = Obj.TakeItemIdList();
  return Item;
}

std::u16string UserDesktopFolder() {
  wchar_t Buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, Buffer))) return {};
  std::u16string Folder = FromWide(Buffer);
  // A drive root such as "D:\" already ends in a backslash and gets no second one; "C:\Desk"
  // becomes "C:\Desk\", ready for a name to be appended.
  if (!Folder.empty() && Folder.back() != u'\\') Folder += u'\\';
  return Folder;
}

void CShellRefreshSteps::Gather(CDesktop1& /*Desktop*/) {
  EnumDesktopItems();
  std::vector<TListItem> ListItems = RefreshAndReadListView(RefreshWorkerStopEvent());
  const TGridGeometry Geometry{GridColumns, GridRows, IconSpacingX, IconSpacingY};
  MatchDesktopItems(ShellObjs, ListItems, CommonDesktopPath(), Geometry, IconGrid);
}

void CShellRefreshSteps::LoadPositions(CDesktop1& /*Desktop*/) {
  const std::string File = ReadWholeFile((Folder.empty() ? DataFolder : Folder) + "IconPos.ini");
  LoadIconPositions(File, ShellObjs, IconGrid,
                    [](std::u16string_view Name) { return ToSystemCodePage(Name); });
}

void CShellRefreshSteps::Fill(CDesktop1& Desktop) {
  for (TShellObj& Obj : ShellObjs) {
    // An item still at -1 in either coordinate has no cell, so its handles stay in the record and
    // go with it.
    if (Obj.Column < 0 || Obj.Row < 0) continue;
    CLeafDeskIcon1* Leaf = DeskIconAt(&Desktop, Obj.Column, Obj.Row);
    if (Leaf == nullptr) continue;
    TWatchItem Item = WatchItemFromShellObj(Obj);
    SetDeskIconData(Leaf, Item.DisplayName, Item.ParsingName, Item.Icon, Item.ItemIdList, Item.Path,
                    Item.WideParsingName, Item.WidePath);
  }
  // What no leaf took (no cell, the hidden items) goes with its record.
  ShellObjs.clear();
  IconGrid.Clear();
}

std::string CShellWatch::ToCodePage(const std::u16string& Name) { return ToSystemCodePage(Name); }

bool CShellWatch::ItemFromName(const std::string& Name, TWatchItem& Item) {
  std::u16string Wide;
  if (!Name.empty()) {
    // The first call only measures. The length is passed explicitly, so N counts no terminator and
    // the buffer is filled exactly.
    const int N = MultiByteToWideChar(CP_ACP, 0, Name.data(), static_cast<int>(Name.size()), nullptr, 0);
    if (N <= 0) return false;
    std::wstring Buffer(static_cast<size_t>(N), L'\0');
    MultiByteToWideChar(CP_ACP, 0, Name.data(), static_cast<int>(Name.size()), Buffer.data(), N);
    Wide.assign(Buffer.begin(), Buffer.end());
  }
  return ItemFromWideName(Wide, Item);
}

bool CShellWatch::ItemFromWideName(const std::u16string& Name, TWatchItem& Item) {
  const std::u16string Folder = UserDesktopFolder();
  if (Name.empty() || Folder.empty()) return false;
  TShellObj Obj;
  if (!ShellObjFromPath(DesktopFolder(), Folder + Name, Obj)) return false;
  // An item gone again between the change and the parse reads without a name.
  if (Obj.ParsingName.empty()) return false;
  Item = WatchItemFromShellObj(Obj);
  return true;
}

bool CShellWatch::ItemFromList(TItemIdList List, TWatchItem& Item) {
  IShellFolder* Folder = DesktopFolder();
  if (List == nullptr || Folder == nullptr) return false;
  // FillShellObj makes the list Obj's own, so it gets a clone and the caller keeps List.
  LPITEMIDLIST Copy = ILClone(static_cast<LPCITEMIDLIST>(List));
  if (Copy == nullptr) return false;
  TShellObj Obj;
  FillShellObj(Folder, Copy, Obj);
  if (Obj.ParsingName.empty()) return false;
  Item = WatchItemFromShellObj(Obj);
  return true;
}

void CShellWatch::ReleaseItem(TWatchItem& Item) {
  FreeShellHandles(Item.ItemIdList, Item.Icon);
  Item.ItemIdList = nullptr;
  Item.Icon = nullptr;
}

void DeskIconToTexture(HICON Icon, TTexture& Picture) { IconToTexture(Icon, std::u16string(), Picture); }

void DeskIconToPicture(CLeafDeskIcon1& Leaf, HICON Icon, const std::string& /*Path*/, TTexture& Picture) {
  IconToRGBABuffer(&Leaf, Icon, Leaf.WidePath, Picture);
}

// CreateDesktop reads the steps and the watcher's shell, and DefaultIconPicture reads its hook, so
// pointers set later would miss those calls.
void InstallDesktopItems(CDesktopProvider& Provider) {
  Provider.RefreshSteps = &ShellRefreshSteps;
  Provider.WatchShell = &ShellWatch;
  Provider.IconToTexture = DeskIconToTexture;
  WinDeskIconShell.IconToPicture = DeskIconToPicture;
}
