// File operations started from the scene: move, copy, shortcut, open and
// delete, each on a thread of its own carried by a CLeafFileProgress1 block
// that lives exactly as long as the operation. The shell shows its own
// confirmations, conflicts, progress and errors, owned by MainWindow; the
// directory watcher brings the result into the scene.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "desktop/LeafFileProgress.h"
#include "scene/BasicB.h"
#include "shared/win/WorkerThread.h"

// The class node "LeafFileProgress" of the operation blocks.
class CLeafFileProgress : public CBasicB {
 public:
  CLeafFileProgress();
};
// Made by CreateFileProgressNode at start-up, after the scene's class nodes.
extern CLeafFileProgress* FileProgressNode;
CLeafFileProgress* CreateFileProgressNode();

// One running operation.
class CLeafFileProgress1 : public CBasicB {
 public:
  CLeafFileProgress1(CLightB* Owner, const std::wstring& Name);

  // The operation's thread; owned by the list of running operations, which
  // outlives the block (the block is freed on that very thread).
  CWorkerThread* Worker = nullptr;
  DWORD WorkerId = 0;
  TFileOpKind OpKind = TFileOpKind::Move;
  // The file acted on; for an open only a name.
  std::wstring Path1;
  // The destination folder, or the file to open; empty for a delete.
  std::wstring Path2;
  // A shortcut's file name in Path2 as the starter chose it (a cell may wait
  // for it); the thread takes the next free one if it was taken meanwhile.
  std::wstring LinkName;
};

// A block under FoldFileOp's content (under SceneLock) with its thread made
// but not yet started. GUI thread.
CLeafFileProgress1* NewFileProgress(CLightB* Owner, const std::wstring& Name);

// Starters, GUI thread; each returns the new block, or nullptr when no thread
// could be made. Owner is FileProgressNode.
CLeafFileProgress1* StartMoveFiles(CLightB* Owner, const std::wstring& Source, const std::wstring& DestFolder);
CLeafFileProgress1* StartCopyFiles(CLightB* Owner, const std::wstring& Source, const std::wstring& DestFolder);
CLeafFileProgress1* StartCreateShortcut(CLightB* Owner, const std::wstring& Target, const std::wstring& Folder,
                                        const std::wstring& LinkName = {});
CLeafFileProgress1* StartOpenFile(CLightB* Owner, const std::wstring& Name, const std::wstring& FileToOpen);
CLeafFileProgress1* StartDeleteFile(CLightB* Owner, const std::wstring& Path);

// The thread body: the shell call, then the block is freed under SceneLock.
void FileOperationThread(COuterLink* BlockLink, const CWorkerThread::TContext& Context);

// A shortcut to Target in Folder named LinkName (or after Target with ".lnk")
// or, when that name is taken, the next free one; an existing file is never
// replaced. Needs COM on the calling thread. Returns the shortcut's path, or
// empty when none was saved; throws when no shell link object can be made.
std::wstring CreateShortcut(const std::wstring& Target, const std::wstring& Folder, const std::wstring& Description,
                            const std::wstring& Arguments, const std::wstring& LinkName = {});

// The name a new shortcut to Target in Folder gets now.
std::wstring FreeShortcutName(const std::wstring& Target, const std::wstring& Folder);

// Operations whose threads have not ended yet (finished ones are reaped).
int32_t RunningFileOperations();
// Shut-down: waits at most Milliseconds for the running operations (they may
// sit in a shell dialog); true when all ended. After false the blocks and
// FoldFileOp must stay: the threads can still reach them.
bool StopFileOperations(DWORD Milliseconds);
