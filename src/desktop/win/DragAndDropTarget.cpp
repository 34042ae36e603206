/*
 * Answers OLE's drag calls over the desk icons and starts the file work a drop asks for. DragEnter
 * notes whether the data offers a file list; it, DragOver and Drop then refresh TargetLink and
 * have CurrentTarget turn that block into a kind and a destination. While hovering, the kind and
 * the modifier keys give the offered effect. On Drop they give an action, which DropOne starts for
 * one file name at a time. Blocks and desk icons are read under SceneLock, while shell queries run
 * after it is released, so a block found earlier is compared with TargetLink again before it is
 * changed.
 */
#include "desktop/win/DragAndDropTarget.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <cwctype>
#include <mutex>
#include <vector>

#include "desktop/LeafFileProgress.h"
#include "desktop/win/DeskIconAccess.h"
#include "desktop/win/DragAndDrop.h"
#include "desktop/win/LeafFileProgress.h"
#include "render/FrameState.h"
#include "render/win/OGLRenderer.h"
#include "shared/win/Boundary.h"

TDragDropTarget* DropTarget = nullptr;

bool IconDropInside() { return DropTarget != nullptr && DropTarget->DragInside != 0; }

namespace {

bool IsPathExtApplication(const std::wstring& Extension) {
  wchar_t Buffer[2048]{};
  const DWORD Size = GetEnvironmentVariableW(L"PATHEXT", Buffer, 2048);
  // When the buffer is too small the call returns the size needed, not the length copied, so a
  // result of 2048 or more means Buffer holds no usable list. That case and an unset variable get
  // the built-in four.
  std::wstring List = Size > 0 && Size < 2048 ? Buffer : L".COM;.EXE;.BAT;.CMD";
  std::wstring Upper = Extension;
  for (wchar_t& C : Upper) C = static_cast<wchar_t>(std::towupper(C));
  for (wchar_t& C : List) C = static_cast<wchar_t>(std::towupper(C));
  size_t Start = 0;
  while (Start <= List.size()) {
    size_t End = List.find(L';', Start);
    // The last entry has no semicolon after it. For ".COM;.EXE" the first turn compares characters
    // 0 to 3 and moves Start to 5; the second ends at 9 and sets Start to 10, which leaves the
    // loop.
    if (End == std::wstring::npos) End = List.size();
    if (List.compare(Start, End - Start, Upper) == 0) return true;
    Start = End + 1;
  }
  return false;
}

bool IsApplicationExtension(const std::wstring& Extension) {
  PERCEIVED Type = PERCEIVED_TYPE_UNSPECIFIED;
  PERCEIVEDFLAG Flags = 0;
  // A successful answer of another type is final; PATHEXT is consulted on failure alone.
  if (SUCCEEDED(AssocGetPerceivedType(Extension.c_str(), &Type, &Flags, nullptr)))
    return Type == PERCEIVED_TYPE_APPLICATION;
  // Wine answers E_NOTIMPL.
  return IsPathExtApplication(Extension);
}

std::wstring DropFileName(HDROP Drop, UINT Index) {
  // The length excludes the terminator, hence one character more in the buffer. The resize to the
  // copied count drops it again, and a failed query ends as an empty name, which DropFiles skips.
  const UINT Length = DragQueryFileW(Drop, Index, nullptr, 0);
  std::wstring Name(Length + 1, L'\0');
  const UINT Got = DragQueryFileW(Drop, Index, Name.data(), Length + 1);
  Name.resize(Got);
  return Name;
}

// The own drag's icon path (under SceneLock), when it is a desk icon.
bool OwnDraggedPath(std::wstring& Path) {
  CBasicB* const Dragged = OwnDraggedBlock();
  if (Dragged == nullptr || !DeskIcons().IsDeskIcon(Dragged)) return false;
  Path = DeskIcons().Path(Dragged);
  return true;
}

}  // namespace

TPathQueries SystemPathQueries() {
  // A path that cannot be queried comes through as INVALID_FILE_ATTRIBUTES, 0xFFFFFFFF, not as an
  // error.
  return {[](const std::wstring& Path) { return static_cast<uint32_t>(GetFileAttributesW(Path.c_str())); },
          IsApplicationExtension};
}

std::optional<std::wstring> ReadShellLink(const std::wstring& Shortcut) {
  IShellLinkW* Link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&Link))))
    return std::nullopt;
  std::optional<std::wstring> Result;
  IPersistFile* File = nullptr;
  if (SUCCEEDED(Link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&File)))) {
    if (SUCCEEDED(File->Load(Shortcut.c_str(), STGM_READ))) {
      std::vector<wchar_t> Buffer(32768, L'\0');
      WIN32_FIND_DATAW Find{};
      // GetPath answers S_FALSE, which is a success code, when the link holds no path. The test is
      // therefore for S_OK itself; SUCCEEDED would let that case through.
      if (Link->GetPath(Buffer.data(), static_cast<int>(Buffer.size()), &Find, SLGP_UNCPRIORITY) == S_OK &&
          Buffer[0] != 0)
        Result = std::wstring(Buffer.data());
    }
    File->Release();
  }
  Link->Release();
  return Result;
}

// The hooks start out with the real system behind them and can be replaced before use. The object
// is born with one reference, which belongs to its creator.
TDragDropTarget::TDragDropTarget()
    : BlockUnderPointer(HitBlock), PathQueries(SystemPathQueries()), ReadLink(ReadShellLink) {}

TDragDropTarget::~TDragDropTarget() { HandleRelease(TargetLink); }

HRESULT TDragDropTarget::QueryInterface(REFIID Iid, void** Object) {
  return ComBoundary(E_NOINTERFACE, [&]() -> HRESULT {
    if (Object == nullptr) return E_POINTER;
    if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IDropTarget)) {
      *Object = static_cast<IDropTarget*>(this);
      // The pointer handed out carries its own reference, which the receiver gives back through
      // Release.
      AddRef();
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  });
}

ULONG TDragDropTarget::AddRef() { return ++References; }

ULONG TDragDropTarget::Release() {
  // The count is kept in a local because the object may be gone by the time it is returned.
  const ULONG Left = --References;
  if (Left == 0) ComBoundary(S_OK, [this] {
      delete this;
      return S_OK;
    });
  return Left;
}

void TDragDropTarget::UpdateTargetLink() {
  // An unset hook counts as no block under the pointer.
  CBasicB* const Block = BlockUnderPointer ? BlockUnderPointer() : nullptr;
  HandleAssign(TargetLink, Block);
}

TDragDropTarget::TTarget TDragDropTarget::CurrentTarget() {
  TTarget Target;
  std::wstring Path;
  {
    // The path is copied out under the lock so that the shell calls below can do without it. Once
    // the lock is gone, Block serves for comparison until a caller has locked again and found it
    // still in TargetLink.
    std::lock_guard Scene(SceneLock);
    CBasicB* const Block = static_cast<CBasicB*>(TargetLink->Target.load());
    // The untouched Target has kind None. It answers for empty space, for blocks that are not desk
    // icons and for the dragged icon held over itself.
    if (Block == nullptr || !DeskIcons().IsDeskIcon(Block) || Block == OwnDraggedBlock()) return Target;
    Target.Block = Block;
    if (DeskIcons().IsEmptyCell(Block)) {
      Target.Kind = TTargetKind::EmptyCell;
    } else {
      Path = DeskIcons().Path(Block);
    }
  }
  if (Target.Kind == TTargetKind::EmptyCell) {
    Target.Dest = DeskIcons().DesktopFolder();
    return Target;
  }
  // Shell calls outside the lock.
  std::wstring Dest = ResolveShortcut(Path, ReadLink);
  Target.Kind = TargetKindOf(ClassifyDropPath(Dest, PathQueries));
  // A file that is neither folder nor application cannot receive files, so the desktop folder
  // stands in as the destination; the other kinds keep the resolved path.
  Target.Dest = Target.Kind == TTargetKind::OtherFile ? DeskIcons().DesktopFolder() : Dest;
  return Target;
}

uint32_t TDragDropTarget::GetDropEffect(uint32_t KeyState, uint32_t Allowed) {
  // Data without a file list can only be the own drag of a virtual item.
  if (!OffersFiles && OwnDraggedBlock() == nullptr) return DROPEFFECT_NONE;
  // The leading :: is needed: inside the class the plain name finds this method, not the free
  // function that maps kind and modifiers to an effect.
  return ::GetDropEffect(CurrentTarget().Kind, GetModifierCode(KeyState), Allowed);
}

HRESULT TDragDropTarget::DragEnter(IDataObject* DataObject, DWORD KeyState, POINTL /*Point*/, DWORD* Effect) {
  return ComBoundary(S_OK, [&]() -> HRESULT {
    if (Effect == nullptr) return E_INVALIDARG;
    DragInside = 1;
    FORMATETC Format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // This asks about the format without fetching data. DragOver is given no data object, so the
    // answer is kept for the rest of the drag.
    OffersFiles = DataObject != nullptr && DataObject->QueryGetData(&Format) == S_OK;
    // Effect comes in as what the source allows and goes out as what the target chose. It is
    // cleared before the work so that an exception leaves "none" behind, not the source's whole
    // set.
    const DWORD Allowed = *Effect;
    *Effect = DROPEFFECT_NONE;
    UpdateTargetLink();
    *Effect = GetDropEffect(KeyState, Allowed);
    return S_OK;
  });
}

HRESULT TDragDropTarget::DragOver(DWORD KeyState, POINTL /*Point*/, DWORD* Effect) {
  return ComBoundary(S_OK, [&]() -> HRESULT {
    if (Effect == nullptr) return E_INVALIDARG;
    const DWORD Allowed = *Effect;
    *Effect = DROPEFFECT_NONE;
    // Looked up again on each call, since the pointer may have moved to another block and the
    // modifiers may have changed since the last one.
    UpdateTargetLink();
    *Effect = GetDropEffect(KeyState, Allowed);
    return S_OK;
  });
}

HRESULT TDragDropTarget::DragLeave() {
  return ComBoundary(S_OK, [this] {
    DragInside = 0;
    return S_OK;
  });
}

HRESULT TDragDropTarget::Drop(IDataObject* DataObject, DWORD KeyState, POINTL /*Point*/, DWORD* Effect) {
  // Stands outside the boundary, so the handle and the inside flag are cleared however the drop
  // ends, also after an exception in the data object.
  struct TEnd {
    TDragDropTarget& T;
    ~TEnd() {
      T.DropHandle = nullptr;
      T.DragInside = 0;
    }
  } End{*this};
  DWORD Allowed = DROPEFFECT_NONE;
  // Unlike DragEnter, a null Effect is not refused here: the drop goes on with no effect allowed.
  if (Effect != nullptr) {
    Allowed = *Effect;
    *Effect = DROPEFFECT_NONE;
  }
  // A data object that throws drops nothing; the drop still ends.
  return ComBoundary(S_OK, [&]() -> HRESULT {
    STGMEDIUM Medium{};
    bool HaveMedium = false;
    if (DataObject != nullptr) {
      FORMATETC Format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
      HaveMedium = SUCCEEDED(DataObject->GetData(&Format, &Medium)) && Medium.tymed == TYMED_HGLOBAL;
    }
    // DropHandle merely borrows the medium's memory, so the release has to wait until DropFiles
    // has returned.
    struct TMedium {
      STGMEDIUM& M;
      bool Have;
      ~TMedium() {
        if (Have) ReleaseStgMedium(&M);
      }
    } Release{Medium, HaveMedium};
    UpdateTargetLink();
    DropHandle = HaveMedium ? static_cast<HDROP>(Medium.hGlobal) : nullptr;
    const uint32_t Reported = DropFiles(KeyState, Allowed);
    if (Effect != nullptr) *Effect = Reported;
    return S_OK;
  });
}

uint32_t TDragDropTarget::DropFiles(uint32_t KeyState, uint32_t Allowed) {
  // Found once for the whole list, so the files of one drop share a destination.
  const TTarget Target = CurrentTarget();
  if (Target.Kind == TTargetKind::None) return DROPEFFECT_NONE;
  if (DropHandle == nullptr) {
    // The own drag of an item without a file list (a virtual item): swap.
    std::lock_guard Scene(SceneLock);
    // The lock was let go after CurrentTarget, so both ends are looked up again; the swap takes
    // place only if the drag still has its block and TargetLink still holds the target.
    CBasicB* const Dragged = OwnDraggedBlock();
    if (Dragged != nullptr && DeskIcons().IsDeskIcon(Dragged) && Target.Block == TargetLink->Target.load())
      DeskIcons().SwapLeaves(Dragged, Target.Block);
    // No file changed place, so the source is told that nothing was done to its data.
    return DROPEFFECT_NONE;
  }
  uint32_t Reported = DROPEFFECT_NONE;
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT Count = DragQueryFileW(DropHandle, 0xFFFFFFFF, nullptr, 0);
  for (UINT I = 0; I < Count; ++I) {
    const std::wstring Name = DropFileName(DropHandle, I);
    if (Name.empty()) continue;
    Reported = CombineReported(Reported, DropOne(Target, Name, KeyState, Allowed));
  }
  return Reported;
}

uint32_t TDragDropTarget::DropOne(const TTarget& Target, const std::wstring& Name, uint32_t KeyState,
                                  uint32_t Allowed) {
  std::wstring DraggedPath;
  bool SwapHit = false;
  {
    std::lock_guard Scene(SceneLock);
    // True when the dropped file is the very one behind the dragged icon, by exact comparison of
    // the paths. Files from other programs leave it false because there is no own dragged block.
    SwapHit = OwnDraggedPath(DraggedPath) && DraggedPath == Name;
  }
  const TDropAction Action = GetDropAction(Target.Kind, GetModifierCode(KeyState), SwapHit, Allowed);
  const std::wstring& Dest = Target.Dest;
  CLightB* const Owner = FileProgressNode;
  // Gives an empty cell the name of the coming file before the operation starts. Other kinds of
  // target keep their name.
  auto NameCell = [&](const std::wstring& CellName) {
    if (Target.Kind != TTargetKind::EmptyCell) return;
    std::lock_guard Scene(SceneLock);
    // The cell may have gone since the target was found.
    if (TargetLink->Target.load() == Target.Block) DeskIcons().SetParsingName(Target.Block, CellName);
  };
  switch (Action) {
    case TDropAction::None: break;
    case TDropAction::Swap: {
      std::lock_guard Scene(SceneLock);
      CBasicB* const Dragged = OwnDraggedBlock();
      if (Dragged != nullptr && TargetLink->Target.load() == Target.Block) DeskIcons().SwapLeaves(Dragged, Target.Block);
      break;
    }
    case TDropAction::Copy:
      NameCell(FileNamePart(Name));
      StartCopyFiles(Owner, Name, Dest);
      break;
    case TDropAction::Move:
      NameCell(FileNamePart(Name));
      StartMoveFiles(Owner, Name, Dest);
      break;
    case TDropAction::Link: {
      // Picked here and handed to both the cell and the worker, so that the two agree on the
      // shortcut's name.
      const std::wstring LinkName = FreeShortcutName(Name, Dest);
      NameCell(LinkName);
      StartCreateShortcut(Owner, Name, Dest, LinkName);
      break;
    }
    case TDropAction::Delete: StartDeleteFile(Owner, Name); break;
    case TDropAction::Start: StartOpenFile(Owner, Name, Dest); break;
  }
  // Follows from the chosen action; the outcome of the work started above is not known here.
  return ReportedEffect(Action);
}
