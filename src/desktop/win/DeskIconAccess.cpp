/*
 * Holds the one installed access to the desk icons and the defaults it falls back on. Pointing at
 * a do-nothing object instead of nullptr lets callers use DeskIcons without a check.
 */
#include "desktop/win/DeskIconAccess.h"

#include "desktop/DragAndDropTarget.h"

namespace {

TDeskIconAccess NoDeskIcons;
TDeskIconAccess* Installed = &NoDeskIcons;

}  // namespace

void InstallDeskIconAccess(TDeskIconAccess* Access) { Installed = Access != nullptr ? Access : &NoDeskIcons; }

TDeskIconAccess& DeskIcons() { return *Installed; }

void TDeskIconAccess::SwapLeaves(CBasicB* A, CBasicB* B) { SwapIconLeaves(A, B); }

std::wstring TDeskIconAccess::DesktopFolder() {
  wchar_t Buffer[MAX_PATH]{};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, Buffer))) return {};
  std::wstring Folder = Buffer;
  // A drive root already ends in a backslash and must not get a second.
  if (!Folder.empty() && Folder.back() != L'\\') Folder += L'\\';
  return Folder;
}

