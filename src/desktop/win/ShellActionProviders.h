// The drag-and-drop and context-menu providers, and the file operations the
// desk icons start. How they are wired in:
// - app/ installs one TShellDragDropProvider and one TShellContextMenuProvider
//   with InstallProviders; OLE is initialised before the renderer is made.
// - Start-up makes the class node with CreateFileProgressNode() after the
//   desktop's class nodes; the blocks go under FoldFileOp's content.
// - The desktop installs its TDeskIconAccess (DeskIconAccess.h). Its icons
//   call ShowDeskIconMenu (right button up, Apps key), StartIconDelete
//   (Delete) and StartIconOpen (double click), and draw their pie while
//   IconDragRunning() or IconDropInside() holds.
// - Shut-down calls StopFileOperations before the scene tree goes; when it
//   gives false, FoldFileOp and its blocks must be left alone.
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
