// The icon leaf's shell on Windows: item id lists from the shell allocator,
// icon handles, renaming through the item's parent folder, the clipboard and
// the Ctrl key.
#pragma once

#include <windows.h>
#include <shtypes.h>

#include <string>

#include "desktop/LeafDeskIcon.h"

class CWinDeskIconShell : public CDeskIconShell {
 public:
  // Makes Icon into Picture's pixels and queues Leaf for upload; the icon
  // pictures' module sets it. Without it the leaf keeps an empty picture.
  // The icon is destroyed afterwards in either case.
  void (*IconToPicture)(CLeafDeskIcon1& Leaf, HICON Icon, const std::string& Path, TTexture& Picture) = nullptr;
  // Owner of the shell's windows while it renames; MainWindow when nullptr.
  HWND Owner = nullptr;

  void ReleaseItemIdList(TItemIdList List) override;
  TItemIdList CloneItemIdList(TItemIdList List) override;
  void DestroyIcon(TIconHandle Icon) override;
  void TakeIcon(CLeafDeskIcon1& Leaf, TIconHandle Icon, const std::string& Path, TTexture& Picture) override;
  bool RenameItem(TItemIdList List, const std::string& Name) override;
  bool ReadClipboardText(std::string& Text) override;
  bool CtrlHeld() override;
  void FreePicture(TTexture*& Picture) override;
};

// The one instance the program installs.
extern CWinDeskIconShell WinDeskIconShell;

// Wide text survives the trip into the system code page and back unchanged.
// The code page's best fit can turn a character into a look-alike without
// reporting a loss, so the text itself is compared.
bool RoundTripsThroughCodePage(const std::wstring& Text);

// Renames the item to Name (system code page) through its parent folder.
// Refused: an item whose current name does not round-trip through the code
// page (a rename from the code-page form would change characters the user
// never touched), a name that does not convert, or the shell's refusal.
bool RenameShellItem(HWND Owner, LPCITEMIDLIST List, const std::string& Name);
