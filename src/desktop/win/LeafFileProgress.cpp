/*
 * Runs shell file operations, each on its own worker thread that is tied to a block in the scene.
 * A starter makes the block, fills in its kind and paths and then launches the thread, which
 * copies those fields under SceneLock and works from the copies without the lock. At the end the
 * thread frees the block through a COuterLink, which is empty if the tree freed the block first.
 * The thread objects are kept apart from the blocks, in Operations under OperationsLock, and ended
 * ones are removed at the next start or count.
 */
#include "desktop/win/LeafFileProgress.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "desktop/DragAndDropTarget.h"
#include "render/FrameState.h"
#include "render/win/OGLRenderer.h"
#include "scene/OGLFold.h"

CLeafFileProgress* FileProgressNode = nullptr;

namespace {

std::string Utf8(const std::wstring& Text) {
  if (Text.empty()) return {};
  const int Size = WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string Result(static_cast<size_t>(Size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Result.data(), Size, nullptr, nullptr);
  return Result;
}

// The threads of the operations; a thread frees its own block, so the thread
// objects live here until the GUI thread sees them ended.
std::mutex OperationsLock;
std::list<std::unique_ptr<CWorkerThread>> Operations;

void ReapFinished() {
  std::lock_guard Guard(OperationsLock);
  Operations.remove_if([](const std::unique_ptr<CWorkerThread>& T) {
    if (T->Running()) return false;
    T->Stop(0);  // closes the thread handle
    return true;
  });
}

bool Exists(const std::wstring& Path) { return GetFileAttributesW(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Each successful CoInitialize needs one CoUninitialize on the same thread. S_FALSE, COM already
// being initialized there, counts as a success too; a failure such as RPC_E_CHANGED_MODE must not
// be balanced.
struct TComScope {
  HRESULT Result = CoInitialize(nullptr);
  ~TComScope() {
    if (SUCCEEDED(Result)) CoUninitialize();
  }
};

template <class T>
struct TComRef {
  T* P = nullptr;
  ~TComRef() {
    if (P != nullptr) P->Release();
  }
  // Lets an instance be passed directly as an out parameter. A pointer already held is not
  // released first, so fill each instance only once.
  T** operator&() { return &P; }
  T* operator->() const { return P; }
};

void ShellFileOperation(UINT Function, const std::wstring& From, const std::wstring& To) {
  // Relative, empty or virtual paths ("::{...}") are never handed to the
  // shell: it would take them against the current directory.
  if (!IsAbsoluteFileSystemPath(From)) return;
  if (Function != FO_DELETE && !IsAbsoluteFileSystemPath(To)) return;
  // The operation record only points into these strings, so they stay in named locals until the
  // shell call has returned.
  const std::wstring FromList = SingleItemList(From), ToList = SingleItemList(To);
  SHFILEOPSTRUCTW Operation{};
  Operation.hwnd = MainWindow;
  Operation.wFunc = Function;
  Operation.pFrom = FromList.c_str();
  Operation.pTo = Function == FO_DELETE ? nullptr : ToList.c_str();
  Operation.fFlags = FileOperationFlags;
  SHFileOperationW(&Operation);
}

void OpenFile(const std::wstring& File) {
  // ShellExecuteW may hand the work to shell extensions that need COM on the calling thread.
  const TComScope Com;
  const auto Result = reinterpret_cast<intptr_t>(
      ShellExecuteW(nullptr, nullptr, File.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Read before any other call can overwrite the thread's last error.
  const DWORD LastError = GetLastError();
  // ShellExecuteW reports success with a value above 32: a 2, file not found, brings up the box, a
  // 42 does not.
  if (Result <= 32) {
    MessageBoxW(MainWindow, ShellExecuteErrorText(File, Result, LastError).c_str(), L"ShellExecute Error", MB_OK);
  }
}

// Starts the block's thread with a link instead of the bare block, because the tree may free the
// block while the operation runs. The lambda owns its copy of the link and releases it when the
// body returns, early returns included.
CLeafFileProgress1* Launch(CLeafFileProgress1* Block) {
  COuterLink* Link = Block->GetLink();
  const bool Started = Block->Worker->Start([Link](const CWorkerThread::TContext& Context) mutable {
    struct TRelease {
      COuterLink*& L;
      ~TRelease() { HandleRelease(L); }
    } Release{Link};
    FileOperationThread(Link, Context);
  });
  if (!Started) {
    // The lambda never ran, so its release did not happen either and the link is given back here.
    // The block may already hang in the tree, hence SceneLock around Free.
    HandleRelease(Link);
    std::lock_guard Scene(SceneLock);
    Free(Block);
    return nullptr;
  }
  Block->WorkerId = Block->Worker->ThreadId();
  // Mask 5 is binary 101, which allows logical processors 0 and 2. If the process may not use
  // both, the call fails and the thread keeps its former mask.
  SetThreadAffinityMask(Block->Worker->Handle(), 5);
  return Block;
}

CLeafFileProgress1* Starter(CLightB* Owner, TFileOpKind Kind, const std::wstring& Path1, const std::wstring& Path2,
                            const std::wstring& LinkName = {}) {
  // Path1 also becomes the block's name, in UTF-8. The fields below must be set before Launch,
  // since the thread may read them as soon as it starts.
  CLeafFileProgress1* Block = NewFileProgress(Owner, Path1);
  Block->OpKind = Kind;
  Block->Path1 = Path1;
  Block->Path2 = Path2;
  Block->LinkName = LinkName;
  return Launch(Block);
}

}  // namespace

CLeafFileProgress::CLeafFileProgress() : CBasicB(nullptr, "LeafFileProgress") { Level = 0; }

CLeafFileProgress* CreateFileProgressNode() {
  if (FileProgressNode == nullptr) FileProgressNode = new CLeafFileProgress();
  return FileProgressNode;
}

CLeafFileProgress1::CLeafFileProgress1(CLightB* Owner, const std::wstring& Name) : CBasicB(Owner, Utf8(Name)) {}

CLeafFileProgress1* NewFileProgress(CLightB* Owner, const std::wstring& Name) {
  // Done before the new thread object joins the list, so this pass cannot meet one that has not
  // been started.
  ReapFinished();
  auto* Block = new CLeafFileProgress1(Owner, Name);
  {
    // This guard ends before SceneLock is taken, so the two locks are not held together here.
    std::lock_guard Guard(OperationsLock);
    Operations.push_back(std::make_unique<CWorkerThread>(CWorkerThread::TFailure::Report, 65535));
    Block->Worker = Operations.back().get();
  }
  std::lock_guard Scene(SceneLock);
  // The block goes under the fold's content, or under the fold itself when it has none. Without a
  // fold this step is skipped and the operation can still run.
  if (FoldFileOp != nullptr) {
    CBasicB* const Content = FoldFileOp->Content();
    (Content != nullptr ? static_cast<CLightB*>(Content) : FoldFileOp)->AddChild(Block);
  }
  return Block;
}

CLeafFileProgress1* StartMoveFiles(CLightB* Owner, const std::wstring& Source, const std::wstring& DestFolder) {
  return Starter(Owner, TFileOpKind::Move, Source, DestFolder);
}
CLeafFileProgress1* StartCopyFiles(CLightB* Owner, const std::wstring& Source, const std::wstring& DestFolder) {
  return Starter(Owner, TFileOpKind::Copy, Source, DestFolder);
}
CLeafFileProgress1* StartCreateShortcut(CLightB* Owner, const std::wstring& Target, const std::wstring& Folder,
                                        const std::wstring& LinkName) {
  return Starter(Owner, TFileOpKind::Shortcut, Target, Folder, LinkName);
}
CLeafFileProgress1* StartOpenFile(CLightB* Owner, const std::wstring& Name, const std::wstring& FileToOpen) {
  return Starter(Owner, TFileOpKind::Open, Name, FileToOpen);
}
CLeafFileProgress1* StartDeleteFile(CLightB* Owner, const std::wstring& Path) {
  return Starter(Owner, TFileOpKind::Delete, Path, {});
}

void FileOperationThread(COuterLink* BlockLink, const CWorkerThread::TContext& /*Context*/) {
  TFileOpKind Kind;
  std::wstring Path1, Path2, LinkName;
  {
    // Held only for copying: a shell dialog can stay open for long, and keeping the lock would
    // stall everyone who needs the scene.
    std::lock_guard Scene(SceneLock);
    auto* Block = static_cast<CLeafFileProgress1*>(BlockLink->Target.load());
    // The tree freed the block before the thread got this far, so the operation is not begun.
    if (Block == nullptr) return;
    Kind = Block->OpKind;
    Path1 = Block->Path1;
    Path2 = Block->Path2;
    LinkName = Block->LinkName;
  }
  switch (Kind) {
    case TFileOpKind::Move: ShellFileOperation(FO_MOVE, Path1, Path2); break;
    case TFileOpKind::Copy: ShellFileOperation(FO_COPY, Path1, Path2); break;
    case TFileOpKind::Shortcut: {
      // CreateShortcut makes COM objects and releases them before it returns, so they are gone
      // when this scope leaves COM.
      const TComScope Com;
      CreateShortcut(Path1, Path2, {}, {}, LinkName);
      break;
    }
    case TFileOpKind::Open: OpenFile(Path2); break;
    case TFileOpKind::Delete: ShellFileOperation(FO_DELETE, Path1, {}); break;
  }
  // The tree may have freed the block meanwhile (shut-down): then the link
  // is empty and there is nothing left to free.
  std::lock_guard Scene(SceneLock);
  if (CLightB* Block = BlockLink->Target.load()) Free(Block);
}

// Only looks the name up and reserves nothing. Another program can still take it, so
// CreateShortcut searches again when it saves.
std::wstring FreeShortcutName(const std::wstring& Target, const std::wstring& Folder) {
  return FreeFileName(Folder, ChangeExtToLnk(FileNamePart(Target)), Exists);
}

std::wstring CreateShortcut(const std::wstring& Target, const std::wstring& Folder, const std::wstring& Description,
                            const std::wstring& Arguments, const std::wstring& LinkName) {
  if (!IsAbsoluteFileSystemPath(Target) || !IsAbsoluteFileSystemPath(Folder)) return {};
  TComRef<IShellLinkW> Link;
  TComRef<IPersistFile> File;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&Link))) ||
      FAILED(Link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&File))))
    throw std::runtime_error("no shell link object");
  Link->SetArguments(Arguments.c_str());
  Link->SetDescription(Description.c_str());
  Link->SetPath(Target.c_str());
  Link->SetWorkingDirectory(FolderPart(Target).c_str());
  // Reserve the name with a file of our own first, so that neither an
  // existing file nor one made meanwhile is ever replaced.
  std::wstring Name = LinkName.empty() ? ChangeExtToLnk(FileNamePart(Target)) : LinkName;
  // Each round looks for a free name and tries to claim it. If another program was quicker,
  // ERROR_FILE_EXISTS leads to the next round; any other error, such as denied access, ends the
  // search at once. After 100 lost rounds the result is empty.
  for (int32_t Attempt = 0; Attempt < 100; ++Attempt) {
    Name = FreeFileName(Folder, Name, Exists);
    if (Name.empty()) return {};
    const std::wstring Path = JoinPath(Folder, Name);
    // CREATE_NEW checks and creates in one step, so the call succeeds only if the file did not
    // exist.
    HANDLE Reserved = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Reserved == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return {};
    }
    // Opened without sharing, the file must be closed first, or Save could not open it for
    // writing.
    CloseHandle(Reserved);
    if (SUCCEEDED(File->Save(Path.c_str(), FALSE))) return Path;
    // The file is the placeholder made above, so a failed save leaves no broken shortcut behind.
    DeleteFileW(Path.c_str());
    return {};
  }
  return {};
}

int32_t RunningFileOperations() {
  // ReapFinished takes OperationsLock itself and std::mutex is not recursive, so this call must
  // come before the guard.
  ReapFinished();
  std::lock_guard Guard(OperationsLock);
  return static_cast<int32_t>(Operations.size());
}

bool StopFileOperations(DWORD Milliseconds) {
  const DWORD Start = GetTickCount();
  bool AllEnded = true;
  // Held during the waits below. The operation threads need SceneLock to free their blocks, so a
  // caller holding it would keep them from ending in time.
  std::lock_guard Guard(OperationsLock);
  for (auto It = Operations.begin(); It != Operations.end();) {
    // All threads share one time budget: of 3000 ms with 1200 spent, the next Stop gets 1800, and
    // once it is used up the rest get 0. The unsigned difference stays right when the tick count
    // wraps: from 0xFFFFFF00 to 0x100 is 512 ms.
    const DWORD Spent = GetTickCount() - Start;
    if ((*It)->Stop(Spent < Milliseconds ? Milliseconds - Spent : 0)) {
      It = Operations.erase(It);
    } else {
      AllEnded = false;
      // Leaked on purpose: its thread still runs.
      It->release();
      // The pointer is empty by now, so erasing the entry destroys no thread object;
      // RunningFileOperations no longer counts it.
      It = Operations.erase(It);
    }
  }
  return AllEnded;
}
