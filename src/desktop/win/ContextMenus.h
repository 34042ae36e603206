// The shell's own context menus at the cursor: an item's menu, or a folder's
// background menu (merged with an item's when there is one). Each menu is
// owned by a hidden "ICMCALLBACKWND" window that forwards the owner-draw and
// pop-up messages to the menu handler, so icons are drawn and submenus the
// shell fills on demand are filled. GUI thread; TrackPopupMenu runs a modal
// loop, in which frames go on.
#pragma once

#include <windows.h>
#include <shlobj.h>

class CBasicB;

inline constexpr char MenuCallbackClass[] = "ICMCALLBACKWND";

#if !defined(_WIN64)
// The command record as the 32-bit shell reads it.
static_assert(sizeof(CMINVOKECOMMANDINFO) == 36);
#endif

// Item (relative to Folder) must not be nullptr. Returns the command's result
// (S_FALSE when nothing was chosen or no menu could be shown); a failing
// command is ordinary input, never an exception.
HRESULT ShowItemContextMenu(IShellFolder* Folder, LPCITEMIDLIST Item, HWND Owner);
// With no Item the folder's background menu alone; otherwise the background
// entries above the item's. Returns as ShowItemContextMenu.
HRESULT ShowItemAndBackgroundMenu(IShellFolder* Folder, LPCITEMIDLIST Item, HWND Owner);

HWND CreateMenuCallbackWindow(IContextMenu2* Handler);
LRESULT CALLBACK MenuCallbackWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

// The desk icon's right-button-up or Apps key: an empty cell shows the
// desktop's background menu alone, a filled icon its item menu. The leaf's
// item id list is copied under SceneLock; the menu runs outside it.
void ShowDeskIconMenu(CBasicB* Icon);
// The background menu of the desktop folder, with MainWindow as owner.
void ShowDesktopBackgroundMenu();
