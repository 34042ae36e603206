// What the shell actions (menus, drops, the drag source, the file operation
// starters) need of the desk icon leaves and their grid. The desktop's code
// installs its implementation once at start-up; until then no block is a desk
// icon, so every action finds nothing to act on.
//
// Unless a method says otherwise the caller holds SceneLock: the directory
// watcher rewrites leaves on its own thread, so a leaf's fields are copied
// under the lock and the copies are used outside it.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>

class CBasicB;

class TDeskIconAccess {
 public:
  virtual ~TDeskIconAccess() = default;
  // Block is a desk icon leaf (CLeafDeskIcon1), filled or an empty cell.
  virtual bool IsDeskIcon(CBasicB* /*Block*/) { return false; }
  // The leaf shows the desk-icon class node's default picture (IsEmptyIcon).
  virtual bool IsEmptyCell(CBasicB* /*Icon*/) { return true; }
  // The leaf's wide Path (its file-system path or parsing name).
  virtual std::wstring Path(CBasicB* /*Icon*/) { return {}; }
  // ILClone of the leaf's item id list, relative to the desktop folder, or
  // nullptr; the caller frees it with ILFree.
  virtual LPITEMIDLIST CloneItemIdList(CBasicB* /*Icon*/) { return nullptr; }
  // An empty cell waits for a new item of this parsing name.
  virtual void SetParsingName(CBasicB* /*Cell*/, const std::wstring& /*Name*/) {}
  // Exchanges two leaves' places in the grid; by default SwapIconLeaves.
  virtual void SwapLeaves(CBasicB* A, CBasicB* B);
  // No lock needed: the user's Desktop folder with a trailing backslash (the
  // first watched path). By default the shell's desktop directory.
  virtual std::wstring DesktopFolder();
};

// The installed access; a nullptr puts the default back. Call at start-up or
// between tests, never while the program runs.
void InstallDeskIconAccess(TDeskIconAccess* Access);
TDeskIconAccess& DeskIcons();
