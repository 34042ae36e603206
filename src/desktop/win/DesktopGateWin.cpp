/*
 * Reads desktop items from the shell into TShellObj records. EnumDesktopItems gets the shared
 * desktop folder and lists its items; each id list goes through FillShellObj, which takes it over,
 * asks for the names and path, and ends with ExtractShellIcon. ShellObjFromPath enters the same
 * route from a name instead of an enumeration. ReleaseDesktopGate drops the records, the grid and
 * the folder at the end.
 */
#include "desktop/win/DesktopGateWin.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <mutex>
#include <utility>

std::vector<TShellObj> ShellObjs;
TIconGrid IconGrid;

namespace {

// Guards the cached folder pointer alone; ShellObjs and IconGrid are changed here without it.
std::mutex FolderLock;
IShellFolder* Desktop = nullptr;

std::u16string DisplayNameOf(IShellFolder* Folder, LPCITEMIDLIST ItemIdList, DWORD Flags) {
  STRRET Name{};
  if (FAILED(Folder->GetDisplayNameOf(ItemIdList, Flags, &Name))) return {};
  // StrRetToStrW frees a wide STRRET and reads the other kinds in place.
  LPWSTR Text = nullptr;
  if (FAILED(StrRetToStrW(&Name, ItemIdList, &Text)) || Text == nullptr) return {};
  std::u16string Result = FromWide(Text);
  CoTaskMemFree(Text);
  return Result;
}

}  // namespace

// The pointer is lent without an AddRef: callers must not release it, nor use it after
// ReleaseDesktopGate. A failure is not remembered, so the next call tries again.
IShellFolder* DesktopFolder() {
  std::lock_guard<std::mutex> Lock(FolderLock);
  if (Desktop == nullptr && FAILED(SHGetDesktopFolder(&Desktop))) Desktop = nullptr;
  return Desktop;
}

void ReleaseDesktopGate() {
  ShellObjs.clear();
  ShellObjs.shrink_to_fit();
  IconGrid.Clear();
  std::lock_guard<std::mutex> Lock(FolderLock);
  if (Desktop != nullptr) {
    Desktop->Release();
    Desktop = nullptr;
  }
}

// Obj becomes the owner of ItemIdList, so the caller must not free it. The path and icon lookups
// read the list relative to the desktop, so Folder should be the desktop folder.
void FillShellObj(IShellFolder* Folder, LPITEMIDLIST ItemIdList, TShellObj& Obj) {
  // Refilling a record from the id list it holds keeps that list.
  if (Obj.ItemIdList != ItemIdList) {
    if (Obj.ItemIdList != nullptr) CoTaskMemFree(Obj.TakeItemIdList());
    Obj.ItemIdList = ItemIdList;
  }
  Obj.ParsingName = DisplayNameOf(Folder, ItemIdList, SHGDN_FORPARSING | ShgdnIncludeNonFileSys | SHGDN_INFOLDER);
  Obj.DisplayName = DisplayNameOf(Folder, ItemIdList, ShgdnIncludeNonFileSys | SHGDN_INFOLDER);
  wchar_t Path[MAX_PATH + 1] = {};
  Obj.Path = SHGetPathFromIDListW(ItemIdList, Path) ? FromWide(Path) : std::u16string();
  // Items outside the file system, such as Control Panel, have no path and are known by their
  // parsing name.
  if (Obj.Path.empty()) Obj.Path = Obj.ParsingName;
  Obj.Kind = 0;
  // A refill also forgets the list index and cell, so a place in the grid has to be assigned after
  // this call.
  Obj.ListIndex = Obj.Column = Obj.Row = -1;
  ExtractShellIcon(Obj);
}

std::vector<TShellObj> EnumFolderItems(IShellFolder* Folder) {
  std::vector<TShellObj> Items;
  IEnumIDList* Enum = nullptr;
  // S_FALSE is a success code that comes without an enumerator, so the test is for S_OK and not
  // SUCCEEDED.
  if (Folder == nullptr || Folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &Enum) != S_OK ||
      Enum == nullptr) {
    return Items;
  }
  Items.reserve(500);
  LPITEMIDLIST ItemIdList = nullptr;
  while (Enum->Next(1, &ItemIdList, nullptr) == S_OK) {
    if (ItemIdList == nullptr) continue;
    TShellObj& Obj = Items.emplace_back();
    FillShellObj(Folder, ItemIdList, Obj);
    ItemIdList = nullptr;
  }
  Enum->Release();
  Items.shrink_to_fit();
  return Items;
}

bool EnumDesktopItems() {
  IShellFolder* Folder = DesktopFolder();
  // Emptied before the folder is checked, so a failure leaves no old records; references into the
  // list end here. True means the folder was there, even if it held no items.
  ShellObjs.clear();
  if (Folder == nullptr) return false;
  ShellObjs = EnumFolderItems(Folder);
  return true;
}

bool ShellObjFromPath(IShellFolder* Folder, const std::u16string& Name, TShellObj& Obj) {
  if (Folder == nullptr) return false;
  // ParseDisplayName may write into its argument.
  std::wstring Buffer(Name.begin(), Name.end());
  LPITEMIDLIST ItemIdList = nullptr;
  if (FAILED(Folder->ParseDisplayName(nullptr, nullptr, Buffer.data(), nullptr, &ItemIdList, nullptr)) ||
      ItemIdList == nullptr) {
    return false;
  }
  FillShellObj(Folder, ItemIdList, Obj);
  return true;
}

void ExtractShellIcon(TShellObj& Obj) {
  // The old icon goes first, so each early return below leaves the record without one.
  if (Obj.Icon != nullptr) DestroyIcon(static_cast<HICON>(Obj.TakeIcon()));
  IShellFolder* Folder = DesktopFolder();
  if (Folder == nullptr || Obj.ItemIdList == nullptr) return;
  HICON Large = nullptr;
  bool Located = false;
  try {
    IExtractIconW* Extract = nullptr;
    LPCITEMIDLIST One = static_cast<LPCITEMIDLIST>(Obj.ItemIdList);
    if (FAILED(Folder->GetUIObjectOf(nullptr, 1, &One, IID_IExtractIconW, nullptr,
                                     reinterpret_cast<void**>(&Extract))) ||
        Extract == nullptr) {
      return;
    }
    wchar_t Location[MAX_PATH] = {};
    int Index = 0;
    UINT Flags = 0;
    if (SUCCEEDED(Extract->GetIconLocation(0, Location, MAX_PATH, &Index, &Flags))) {
      Located = true;
      HICON Small = nullptr;
      // S_FALSE is a success that asks the caller to find the icon itself.
      const HRESULT Result = Extract->Extract(Location, static_cast<UINT>(Index), &Large, &Small, MAKELONG(64, 64));
      if (Small != nullptr) DestroyIcon(Small);
      if (Result != S_OK && Large != nullptr) {
        DestroyIcon(Large);
        Large = nullptr;
      }
    }
    Extract->Release();
  } catch (...) {
    if (Large != nullptr) DestroyIcon(Large);
    return;
  }
  // An item that names no icon location stays without an icon; the fallback below serves those
  // whose extraction gave none.
  if (!Located) return;
  if (Large == nullptr) {
    // ExtractAssociatedIconW may write another path back, so the buffer holds at least MAX_PATH
    // characters: a path of 10 gets 260, one of 300 gets 301 with its terminator.
    std::vector<wchar_t> Path(std::max<size_t>(Obj.Path.size() + 1, MAX_PATH), L'\0');
    std::copy(Obj.Path.begin(), Obj.Path.end(), Path.begin());
    WORD Index = 0;
    Large = ExtractAssociatedIconW(GetModuleHandleW(nullptr), Path.data(), &Index);
  }
  Obj.Icon = Large;
}

std::u16string CommonDesktopPath() {
  wchar_t Path[MAX_PATH + 1] = {};
  if (!SHGetSpecialFolderPathW(nullptr, Path, CSIDL_COMMON_DESKTOPDIRECTORY, FALSE)) return {};
  return FromWide(Path);
}

std::string ToSystemCodePage(std::u16string_view Text) {
  // A zero length is an error to WideCharToMultiByte, so empty text is answered here.
  if (Text.empty()) return {};
  const auto* Wide = reinterpret_cast<const wchar_t*>(Text.data());
  const int Length = static_cast<int>(Text.size());
  // The first call only measures. Length leaves out a terminator, so Bytes does too and matches
  // the string's size. Characters the code page lacks are replaced, so the result may not convert
  // back.
  const int Bytes = WideCharToMultiByte(CP_ACP, 0, Wide, Length, nullptr, 0, nullptr, nullptr);
  if (Bytes <= 0) return {};
  std::string Out(static_cast<size_t>(Bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, Wide, Length, Out.data(), Bytes, nullptr, nullptr);
  return Out;
}
