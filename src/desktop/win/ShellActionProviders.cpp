#include "desktop/win/ShellActionProviders.h"

#include <mutex>

#include "desktop/win/DeskIconAccess.h"
#include "desktop/win/DragAndDrop.h"
#include "desktop/win/DragAndDropTarget.h"
#include "desktop/win/ContextMenus.h"
#include "desktop/win/LeafFileProgress.h"
#include "render/FrameState.h"
#include "render/win/OGLRenderer.h"

void TShellDragDropProvider::Create() {
  if (DragSource == nullptr) DragSource = new TDragDroper();
  if (DropTarget == nullptr) {
    DropTarget = new TDragDropTarget();
    // OLE's registration holds its own reference.
    RegisterDragDrop(MainWindow, DropTarget);
  }
}

void TShellDragDropProvider::Free() {
  if (DropTarget != nullptr) {
    RevokeDragDrop(MainWindow);
    HandleRelease(DropTarget->TargetLink);
    DropTarget->Release();
    DropTarget = nullptr;
  }
  if (DragSource != nullptr) {
    DragSource->Release();
    DragSource = nullptr;
  }
}

void TShellDragDropProvider::Arm() {
  if (DragSource != nullptr) DragSource->ArmDrag();
}

void TShellDragDropProvider::Disarm() {
  if (DragSource != nullptr) DragSource->Disarm();
}

bool TShellDragDropProvider::Armed() { return DragSource != nullptr && DragSource->Armed != 0; }

void TShellDragDropProvider::Start() {
  if (DragSource != nullptr) DragSource->StartDrag();
}

bool TShellDragDropProvider::Running() { return IconDragRunning(); }

bool TShellDragDropProvider::TakeRePressRequest() {
  // The state of the button as input has left it, not as the GUI thread has
  // read it yet: the release may still wait in its queue.
  return DragSource != nullptr && DragSource->TakeRePressRequest(GetAsyncKeyState(VK_LBUTTON) < 0);
}

void TShellContextMenuProvider::ShowBackgroundMenu() { ShowDesktopBackgroundMenu(); }

namespace {

bool IconPath(CBasicB* Icon, std::wstring& Path) {
  std::lock_guard Scene(SceneLock);
  if (Icon == nullptr || !DeskIcons().IsDeskIcon(Icon) || DeskIcons().IsEmptyCell(Icon)) return false;
  Path = DeskIcons().Path(Icon);
  return !Path.empty();
}

}  // namespace

void StartIconDelete(CBasicB* Icon) {
  std::wstring Path;
  // The Trash and other virtual items have no file to delete.
  if (IconPath(Icon, Path) && IsAbsoluteFileSystemPath(Path)) StartDeleteFile(FileProgressNode, Path);
}

void StartIconOpen(CBasicB* Icon) {
  std::wstring Path;
  if (IconPath(Icon, Path)) StartOpenFile(FileProgressNode, {}, Path);
}
