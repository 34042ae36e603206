// The desktop provider's scene half: the class nodes of the icon grid, the
// default icon picture, the desktop with its grid, the arrangements and the
// empty-slot test. The refresh, the watcher and the positions file extend it.
#pragma once

#include <windows.h>

#include "desktop/LeafDeskIcon.h"
#include "render/win/Providers.h"

// What the icon leaves start in the shell, through the other providers.
class CProviderDeskIconActions : public CDeskIconActions {
 public:
  void ShowBackgroundMenu() override;
  bool IconDragRunning() override;
};

class CDesktopProvider : public TDesktopProvider {
 public:
  // The icon pictures' module sets it: the icon into the texture record.
  // Without it the default picture stays an empty record, which still marks
  // empty cells.
  void (*IconToTexture)(HICON Icon, TTexture& Picture) = nullptr;

  // "LeafDeskIcon", "LeafDeskIconSlotB", "Desktop", in this order; the leaf's
  // shell and actions are installed.
  void CreateClassNodes() override;
  // A new record for the class node from DefaultIcon.
  void DefaultIconPicture() override;
  // "Desktop" with the grid the work area and the icon spacing give; its
  // size and place take their first targets at once.
  CBasicB* CreateDesktop() override;
  void Arrange(int32_t Preset) override;
  void CycleArrangement() override;
  bool IsEmptySlot(CBasicB* Block) override;
  // FoldDesktop's arrangement id, -1 without the fold.
  int32_t CurrentArrangement() override;
};

extern CDesktopProvider DesktopProvider;
