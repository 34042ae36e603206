// The drag-and-drop and context-menu providers, and the file operations the
// desk icons start. app/ installs them with InstallProviders; the desktop's
// code installs its TDeskIconAccess (DeskIconAccess.h) for them to use.
#pragma once

#include "render/win/Providers.h"

class CBasicB;

class TShellDragDropProvider : public TDragDropProvider {
 public:
  // With the renderer's window (MainWindow), on the GUI thread, after OLE is
  // initialised: the drag source and the drop target, registered on the
  // window. Free revokes the registration, after which OLE calls nothing.
  void Create() override;
  void Free() override;
  void Arm() override;
  void Disarm() override;
  bool Armed() override;
  void Start() override;
  bool Running() override;
  bool TakeRePressRequest() override;
};

class TShellContextMenuProvider : public TContextMenuProvider {
 public:
  void ShowBackgroundMenu() override;
};

// The desk icon's Delete key (to the Recycle Bin, after the shell's
// confirmation) and double click (the shell's default action); the leaf's
// Path is copied under SceneLock. GUI thread.
void StartIconDelete(CBasicB* Icon);
void StartIconOpen(CBasicB* Icon);
