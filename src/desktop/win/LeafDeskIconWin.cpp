/*
 * Gives the desktop icon leaf its Windows side: item id lists and icon handles are cloned or
 * freed, an icon is passed on to become a picture, and an item is renamed through its parent
 * folder. New names come as text in the system code page and are widened strictly, so one that
 * does not convert is refused, not altered. A rename first checks that the item's current name
 * survives that code page, and only then asks the shell. Renaming and reading the clipboard need a
 * window and use Owner, or MainWindow while Owner is null.
 */
#include "desktop/win/LeafDeskIconWin.h"

#include <shlobj.h>
#include <shlwapi.h>

#include "render/win/OGLRenderer.h"
#include "render/win/Textures.h"
#include "scene/TextMasterB.h"

CWinDeskIconShell WinDeskIconShell;

namespace {

// Releases the interface at the end of the scope, so every early return in RenameShellItem gives
// the parent folder back.
template <class T>
struct TComRelease {
  T* P = nullptr;
  ~TComRelease() {
    if (P != nullptr) P->Release();
  }
};

bool ToWide(const std::string& Text, std::wstring& Wide) {
  Wide.clear();
  // MultiByteToWideChar reports a zero length as an error, so empty text is answered as a success
  // before it is called.
  if (Text.empty()) return true;
  const int N = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, Text.data(), static_cast<int>(Text.size()),
                                    nullptr, 0);
  if (N <= 0) return false;
  Wide.resize(static_cast<size_t>(N));
  return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, Text.data(), static_cast<int>(Text.size()),
                             Wide.data(), N) == N;
}

bool NameOf(IShellFolder* Folder, LPCITEMIDLIST Child, SHGDNF Flags, std::wstring& Name) {
  STRRET Ret{};
  if (FAILED(Folder->GetDisplayNameOf(Child, Flags, &Ret))) return false;
  wchar_t Buffer[MAX_PATH * 2] = {};
  // StrRetToBufW frees what the STRRET owns.
  if (FAILED(StrRetToBufW(&Ret, Child, Buffer, static_cast<UINT>(std::size(Buffer))))) return false;
  Name = Buffer;
  return true;
}

}  // namespace

bool RoundTripsThroughCodePage(const std::wstring& Text) {
  if (Text.empty()) return true;
  BOOL UsedDefault = FALSE;
  const int Bytes = WideCharToMultiByte(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0,
                                        nullptr, &UsedDefault);
  if (Bytes <= 0 || UsedDefault) return false;
  std::string Narrow(static_cast<size_t>(Bytes), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), Narrow.data(), Bytes, nullptr,
                          &UsedDefault) != Bytes ||
      UsedDefault)
    return false;
  std::wstring Back;
  return ToWide(Narrow, Back) && Back == Text;
}

bool RenameShellItem(HWND Owner, LPCITEMIDLIST List, const std::string& Name) {
  if (List == nullptr || Name.empty()) return false;
  std::wstring Wide;
  if (!ToWide(Name, Wide)) return false;
  TComRelease<IShellFolder> Parent;
  // Points into List after the bind: it is not freed on its own and is valid only as long as List
  // is.
  LPCITEMIDLIST Child = nullptr;
  // The desktop folder's own SetNameOf fails under Wine; the parent's works
  // everywhere.
  if (FAILED(SHBindToParent(List, IID_IShellFolder, reinterpret_cast<void**>(&Parent.P), &Child)) ||
      Parent.P == nullptr)
    return false;
  // The first form is the name as shown in the folder, the second the parsing name, which can keep
  // an extension that the shown one hides. One form that cannot be read or does not round-trip
  // refuses the rename before anything has changed.
  for (const SHGDNF Form : {SHGDNF(SHGDN_INFOLDER), SHGDNF(SHGDN_INFOLDER | SHGDN_FORPARSING)}) {
    std::wstring Current;
    if (!NameOf(Parent.P, Child, Form, Current) || !RoundTripsThroughCodePage(Current)) return false;
  }
  LPITEMIDLIST Renamed = nullptr;
  const HRESULT Result = Parent.P->SetNameOf(Owner, Child, Wide.c_str(), SHGDN_NORMAL, &Renamed);
  // The directory watcher brings the renamed item's new data.
  if (Renamed != nullptr) CoTaskMemFree(Renamed);
  return SUCCEEDED(Result);
}

void CWinDeskIconShell::ReleaseItemIdList(TItemIdList List) {
  if (List != nullptr) CoTaskMemFree(List);
}

TItemIdList CWinDeskIconShell::CloneItemIdList(TItemIdList List) {
  return List != nullptr ? ILClone(static_cast<LPCITEMIDLIST>(List)) : nullptr;
}

void CWinDeskIconShell::DestroyIcon(TIconHandle Icon) {
  if (Icon != nullptr) ::DestroyIcon(static_cast<HICON>(Icon));
}

void CWinDeskIconShell::TakeIcon(CLeafDeskIcon1& Leaf, TIconHandle Icon, const std::string& Path,
                                 TTexture& Picture) {
  if (Icon == nullptr) return;
  // The icon is destroyed right after this call, so the hook must be done with the handle when it
  // returns.
  if (IconToPicture != nullptr) IconToPicture(Leaf, static_cast<HICON>(Icon), Path, Picture);
  ::DestroyIcon(static_cast<HICON>(Icon));
}

bool CWinDeskIconShell::RenameItem(TItemIdList List, const std::string& Name) {
  return RenameShellItem(Owner != nullptr ? Owner : MainWindow, static_cast<LPCITEMIDLIST>(List), Name);
}

bool CWinDeskIconShell::ReadClipboardText(std::string& Text) {
  return ::ReadClipboardText(Owner != nullptr ? Owner : MainWindow, Text);
}

// The high bit marks a held key and makes the SHORT negative. GetKeyState follows the messages the
// calling thread has taken from its queue, so ask on the thread that gets the keyboard input.
bool CWinDeskIconShell::CtrlHeld() { return GetKeyState(VK_CONTROL) < 0; }

void CWinDeskIconShell::FreePicture(TTexture*& Picture) { FreeWindowTexture(Picture); }
