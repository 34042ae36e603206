// The desktop's shell items and Explorer's desktop list view, read for the
// matching of DesktopGate.h. Names and paths stay UTF-16 from the shell to
// every caller: an 8-bit path of "a\u0416b.txt" would be "a?b.txt", a wildcard
// to every file operation that takes it.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/DesktopGate.h"

// Not in the mingw headers.
inline constexpr DWORD ShgdnIncludeNonFileSys = 0x2000;

// The refresh's shell items and icon grid (refresh worker; the GUI thread
// reads them once the result is marked ready).
extern std::vector<TShellObj> ShellObjs;
extern TIconGrid IconGrid;

// The desktop's shell folder, obtained on first use; nullptr when the shell
// gives none. The reference stays with this module.
IShellFolder* DesktopFolder();
// Releases the desktop folder and empties ShellObjs and IconGrid (program end).
void ReleaseDesktopGate();

// Fills Obj from Folder's item ItemIdList, which Obj then owns (also when a
// name cannot be read: an item that no longer exists comes back with an empty
// parsing name); an id list Obj held before is freed unless it is ItemIdList.
// ListIndex, Column and Row become -1; Kind is the matching's.
void FillShellObj(IShellFolder* Folder, LPITEMIDLIST ItemIdList, TShellObj& Obj);
// Folder's items (folders and others, not the hidden ones); empty when the
// folder cannot be enumerated.
std::vector<TShellObj> EnumFolderItems(IShellFolder* Folder);
// ShellObjs := the desktop folder's items. False without a desktop folder.
bool EnumDesktopItems();
// Folder's item for Name (a path or a parsing name) into Obj; false, Obj
// untouched, when the folder cannot parse it.
bool ShellObjFromPath(IShellFolder* Folder, const std::u16string& Name, TShellObj& Obj);
// Obj.Icon := the item's 64 x 64 icon, else the icon associated with its
// path, else none. An icon Obj held before is destroyed first.
void ExtractShellIcon(TShellObj& Obj);

// The all-users desktop folder, empty when there is none.
std::u16string CommonDesktopPath();
// Text in the system's 8-bit code page, as "IconPos.ini" holds its names.
std::string ToSystemCodePage(std::u16string_view Text);

inline const wchar_t* AsWide(const std::u16string& Text) { return reinterpret_cast<const wchar_t*>(Text.c_str()); }
inline std::u16string FromWide(const wchar_t* Text) {
  return Text ? std::u16string(reinterpret_cast<const char16_t*>(Text)) : std::u16string();
}
