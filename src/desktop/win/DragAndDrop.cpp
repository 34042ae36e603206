/*
 * Runs the drag of a desktop icon through OLE, with TDragDroper as the drop source. ArmDrag
 * decides whether the pressed block can be dragged; StartDrag clones its item list under
 * SceneLock, builds a data object from it and enters DoDragDrop, which calls back into
 * QueryContinueDrag and GiveFeedback until the drag ends. DragSource lets other code ask whether
 * such a drag is running.
 */
#include "desktop/win/DragAndDrop.h"

#include <mutex>

#include "desktop/win/DeskIconAccess.h"
#include "desktop/win/DragAndDropTarget.h"
#include "render/FrameState.h"
#include "render/win/OGLRenderer.h"
#include "scene/OGLFold.h"
#include "shared/win/Boundary.h"

TDragDroper* DragSource = nullptr;

CBasicB* OwnDraggedBlock() {
  if (DragSource == nullptr || DragSource->Dragging == 0) return nullptr;
  return static_cast<CBasicB*>(DragSource->DraggedLink->Target.load());
}

bool IconDragRunning() { return DragSource != nullptr && DragSource->Dragging != 0; }

HRESULT BuildDragDataObject(LPCITEMIDLIST Item, IDataObject** DataObject) {
  *DataObject = nullptr;
  IShellFolder* Desktop = nullptr;
  HRESULT Result = SHGetDesktopFolder(&Desktop);
  if (FAILED(Result)) return Result;
  LPCITEMIDLIST Items[] = {Item};
  Result = Desktop->GetUIObjectOf(nullptr, 1, Items, IID_IDataObject, nullptr, reinterpret_cast<void**>(DataObject));
  Desktop->Release();
  // Success without an object counts as failure, so a caller needs to test only the result.
  if (SUCCEEDED(Result) && *DataObject == nullptr) Result = E_FAIL;
  return Result;
}

TDragDroper::~TDragDroper() {
  if (DragData != nullptr) DragData->Release();
}

void TDragDroper::ArmDrag() {
  if (RendererFrame == nullptr) return;
  bool Eligible = false;
  {
    std::lock_guard Scene(SceneLock);
    CBasicB* const Pressed = LinkBlock(RendererFrame->PressedLink);
    if (Pressed != nullptr && DeskIcons().IsDeskIcon(Pressed) && !DeskIcons().IsEmptyCell(Pressed)) {
      // The clone is only a probe: an icon without an item list cannot be dragged.
      LPITEMIDLIST Item = DeskIcons().CloneItemIdList(Pressed);
      Eligible = Item != nullptr;
      ILFree(Item);
    }
  }
  Arm(Eligible);
}

void TDragDroper::StartDrag() {
  if (Armed == 0 || RendererFrame == nullptr) return;
  // The press that began the drag is no first click of a slow second one.
  if (ActiveFold != nullptr) {
    ActiveFold->PressTime = 0;
    ActiveFold->RepeatCount = 0;
  }
  // Releases the data object on every way out of StartDrag from here on, also when an exception
  // passes.
  struct TData {
    TDragDroper& D;
    ~TData() {
      if (D.DragData != nullptr) D.DragData->Release();
      D.DragData = nullptr;
    }
  } Data{*this};
  Start(
      RendererFrame->PressedLink,
      [this] {
        LPITEMIDLIST Item = nullptr;
        {
          // This lock covers the icon test and the clone; the data object is built from the
          // private copy after the block ends.
          std::lock_guard Scene(SceneLock);
          CBasicB* const Icon = static_cast<CBasicB*>(DraggedLink->Target.load());
          if (Icon != nullptr && DeskIcons().IsDeskIcon(Icon) && !DeskIcons().IsEmptyCell(Icon))
            Item = DeskIcons().CloneItemIdList(Icon);
        }
        if (Item == nullptr) return false;
        const HRESULT Result = BuildDragDataObject(Item, &DragData);
        ILFree(Item);
        return SUCCEEDED(Result);
      },
      [this] {
        DragEffect = 0;
        DoDragDrop(DragData, this, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &DragEffect);
      });
}

HRESULT TDragDroper::QueryInterface(REFIID Iid, void** Object) {
  return ComBoundary(E_NOINTERFACE, [&]() -> HRESULT {
    if (Object == nullptr) return E_POINTER;
    if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IDropSource)) {
      *Object = static_cast<IDropSource*>(this);
      AddRef();
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  });
}

ULONG TDragDroper::AddRef() { return ++References; }

ULONG TDragDroper::Release() {
  // Kept in a local because the object may be deleted before the return.
  const ULONG Left = --References;
  if (Left == 0) ComBoundary(S_OK, [this] {
      delete this;
      return S_OK;
    });
  return Left;
}

HRESULT TDragDroper::QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) {
  return ComBoundary(DRAGDROP_S_CANCEL, [&]() -> HRESULT {
    // Cancelling is tested first: with both buttons down the drag ends without a drop. The left
    // button alone continues it, and letting go drops.
    if (EscapePressed || (KeyState & MK_RBUTTON) != 0) return DRAGDROP_S_CANCEL;
    if ((KeyState & MK_LBUTTON) != 0) return S_OK;
    return DRAGDROP_S_DROP;
  });
}

HRESULT TDragDroper::GiveFeedback(DWORD /*Effect*/) {
  return ComBoundary(DRAGDROP_S_USEDEFAULTCURSORS, [] { return DRAGDROP_S_USEDEFAULTCURSORS; });
}
