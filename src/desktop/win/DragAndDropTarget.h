// The main window as an OLE drop target: files from other programs and the
// program's own dragged icons, dropped on the desk icons, are copied, moved,
// linked, deleted or opened on worker threads (LeafFileProgress.h), or two
// icons swap places. OLE calls every method on the GUI thread.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <atomic>
#include <functional>
#include <string>

#include "desktop/DragAndDropTarget.h"
#include "scene/BasicB.h"

class TDragDropTarget : public IDropTarget {
 public:
  TDragDropTarget();
  virtual ~TDragDropTarget();
  TDragDropTarget(const TDragDropTarget&) = delete;
  TDragDropTarget& operator=(const TDragDropTarget&) = delete;

  // The file list of the drop being carried out, or nullptr.
  HDROP DropHandle = nullptr;
  // The block under the pointer at the last DragOver or at the Drop.
  COuterLink* TargetLink = NullLink;
  // From DragEnter to DragLeave or the end of Drop; the icons draw their pie.
  std::atomic<uint8_t> DragInside{0};

  // What the target asks the system; tests put fakes in.
  std::function<CBasicB*()> BlockUnderPointer;
  TPathQueries PathQueries;
  TReadLink ReadLink;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IDropTarget: the key state gives the modifiers; the position is that of
  // BlockUnderPointer (pick probe 19, which the frame keeps on the cursor).
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* DataObject, DWORD KeyState, POINTL Point, DWORD* Effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD KeyState, POINTL Point, DWORD* Effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* DataObject, DWORD KeyState, POINTL Point, DWORD* Effect) override;

  // The effect offered over the current target.
  uint32_t GetDropEffect(uint32_t KeyState, uint32_t Allowed);
  // Carries out a drop on the current target; returns the reported effect.
  uint32_t DropFiles(uint32_t KeyState, uint32_t Allowed);

 private:
  struct TTarget {
    CBasicB* Block = nullptr;
    TTargetKind Kind = TTargetKind::None;
    // Where files go: the resolved folder, the application, or Desktop.
    std::wstring Dest;
  };
  TTarget CurrentTarget();
  uint32_t DropOne(const TTarget& Target, const std::wstring& Name, uint32_t KeyState, uint32_t Allowed);
  void UpdateTargetLink();

  // The data of the drag since DragEnter offers a file list.
  bool OffersFiles = false;
  std::atomic<ULONG> References{1};
};

// The real path queries: GetFileAttributesW, and the perceived type of the
// extension (AssocGetPerceivedType; where that is missing, as under Wine, the
// extensions of PATHEXT count as applications).
TPathQueries SystemPathQueries();
// A shortcut's target through IShellLinkW; needs COM on the calling thread.
std::optional<std::wstring> ReadShellLink(const std::wstring& Shortcut);
// The drop target the drag-and-drop provider made, or nullptr.
extern TDragDropTarget* DropTarget;
// The dragged block of the program's own drag, or nullptr (DragAndDrop.h).
CBasicB* OwnDraggedBlock();
