// The drag source: a desk icon dragged out with the left button as the shell
// item it stands for, through OLE's DoDragDrop on the GUI thread. Its data
// object comes from the desktop folder, so receivers get what a drag out of
// Explorer gives them.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <atomic>

#include "desktop/DragAndDrop.h"

class TDragDroper : public IDropSource, public TDragSourceState {
 public:
  TDragDroper() = default;
  virtual ~TDragDroper();

  // The drag's data object while it runs, and the effect DoDragDrop gave.
  IDataObject* DragData = nullptr;
  DWORD DragEffect = 0;

  // Left press, when the active fold is not busy: arms when the pressed block
  // (PressedLink) is a filled desk icon with an item id list.
  void ArmDrag();
  // Pointer move while armed: runs the drag; returns when it has ended. A
  // refused data object ends the attempt quietly, disarmed.
  void StartDrag();

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IDropSource
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) override;
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD Effect) override;

 private:
  std::atomic<ULONG> References{1};
};

// The desktop folder's data object for one item (relative to it).
HRESULT BuildDragDataObject(LPCITEMIDLIST Item, IDataObject** DataObject);

// The objects the drag-and-drop provider made, or nullptr.
extern TDragDroper* DragSource;
// For the desk icons' pie: a drag from an icon runs / a drag is over the
// main window.
bool IconDragRunning();
bool IconDropInside();
