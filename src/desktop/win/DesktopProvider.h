// The desktop provider: the class nodes of the icon grid, the default icon
// picture, the desktop with its grid, the arrangements, the empty-slot test,
// and the refresh worker, the directory watcher and "IconPos.ini" once the
// shell-items side gives its refresh steps and its watcher shell.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "desktop/SDesktop.h"
#include "desktop/DirectoryWatch.h"
#include "desktop/LeafDeskIcon.h"
#include "desktop/win/DeskIconAccess.h"
#include "desktop/win/DesktopThreads.h"
#include "render/win/Providers.h"

// What the icon leaves start in the shell, through the other providers.
class CProviderDeskIconActions : public CDeskIconActions {
 public:
  void ShowBackgroundMenu() override;
  bool IconDragRunning() override;
};

// The shell's own actions: the item menu, the file operations on worker
// threads and the OLE drag state. CreateClassNodes installs it.
class CShellDeskIconActions : public CProviderDeskIconActions {
 public:
  void StartDeleteFile(CLeafDeskIcon1& Icon, const std::string& Path) override;
  void StartOpenFile(CLeafDeskIcon1& Icon, const std::string& Path) override;
  void ShowItemContextMenu(CLeafDeskIcon1& Icon, TItemIdList List) override;
  bool IconDragRunning() override;
  bool DragOverWindow() override;
};

// The shell actions' view of the icon leaves (CLeafDeskIcon1) and their grid.
class CLeafDeskIconAccess : public TDeskIconAccess {
 public:
  bool IsDeskIcon(CBasicB* Block) override;
  bool IsEmptyCell(CBasicB* Icon) override;
  // WidePath, else Path from the system code page.
  std::wstring Path(CBasicB* Icon) override;
  LPITEMIDLIST CloneItemIdList(CBasicB* Icon) override;
  // Both parsing names: the wide one, and the code-page one the refresh
  // matches new items by.
  void SetParsingName(CBasicB* Cell, const std::wstring& Name) override;
};

// The refresh as the shell-items side gives it, with the positions saved
// before each refresh after the first.
class CProviderRefreshSteps : public CDesktopRefreshSteps {
 public:
  CDesktopRefreshSteps* Items = nullptr;
  void SavePositions(CDesktop1& Desktop) override;
  void Gather(CDesktop1& Desktop) override;
  void LoadPositions(CDesktop1& Desktop) override;
  void Fill(CDesktop1& Desktop) override;
};

class CDesktopProvider : public TDesktopProvider {
 public:
  // Set before CreateDesktop by the shell-items side. Without both, no
  // thread starts and "IconPos.ini" is never written (an empty grid must not
  // replace the stored positions).
  CDesktopRefreshSteps* RefreshSteps = nullptr;
  CWatchShell* WatchShell = nullptr;

  // The icon pictures' module sets it: the icon into the texture record.
  // Without it the default picture stays an empty record, which still marks
  // empty cells.
  void (*IconToTexture)(HICON Icon, TTexture& Picture) = nullptr;

  // "LeafDeskIcon", "LeafDeskIconSlotB", "Desktop", in this order; the leaf's
  // shell and actions and the shell actions' access to the leaves are
  // installed.
  void CreateClassNodes() override;
  // A new record for the class node from DefaultIcon.
  void DefaultIconPicture() override;
  // "Desktop" with the grid the work area and the icon spacing give; its
  // size and place take their first targets at once.
  CBasicB* CreateDesktop() override;
  void Arrange(int32_t Preset) override;
  void CycleArrangement() override;
  bool IsEmptySlot(CBasicB* Block) override;
  // A desk icon's own picture, when it waits for upload.
  void UploadIconPicture(CLightB* Icon) override;
  // FoldDesktop's arrangement id, -1 without the fold.
  int32_t CurrentArrangement() override;

  void RequestRefresh() override;
  void RequestTrayRefresh() override;
  bool ResultsReady() override;
  void ApplyRefresh() override;
  // Both threads, bounded; a thread that does not end keeps what it uses.
  void StopThreads() override;
  // DataFolder + "IconPos.ini", after StopThreads.
  void SaveIconPositions() override;

 private:
  CProviderRefreshSteps Steps;
  std::unique_ptr<CDesktopThreads> Threads;
  // The refresh worker ran: only its grid is worth saving.
  bool Refreshing = false;
};

extern CDesktopProvider DesktopProvider;
