// The desktop's two threads: the refresh worker, which sleeps on its wake
// event between refreshes, and the directory watcher, which reads the
// desktop folder's changes with an overlapped ReadDirectoryChangesW that a
// stop cancels. Both end by their stop event and a bounded join, before the
// renderer (and the upload queue the leaves push into) is freed.
#pragma once

#include <windows.h>

#include <string>

#include "desktop/SDesktop.h"
#include "desktop/DirectoryWatch.h"
#include "shared/win/WorkerThread.h"

// The stop event of the refresh worker, on that worker's thread (for the
// refresh steps' own waits); nullptr on any other thread.
HANDLE RefreshWorkerStopEvent();

class CDesktopThreads {
 public:
  // Steps and Shell must outlive the threads.
  CDesktopThreads(CDesktop1& Desktop, CDesktopRefreshSteps& Steps, CWatchShell& Shell);
  ~CDesktopThreads();
  CDesktopThreads(const CDesktopThreads&) = delete;
  CDesktopThreads& operator=(const CDesktopThreads&) = delete;

  bool StartRefreshWorker();
  // Folder ends with "\". A folder that cannot be opened ends the watcher
  // quietly (false). Returns once the first read is issued, at most after
  // ArmMilliseconds.
  bool StartWatcher(const std::string& Folder);

  void RequestRefresh();
  void RequestTrayRefresh();
  // The frame, under SceneLock.
  bool ResultsReady() const;
  void ApplyRefresh();

  // Both threads; true when both have ended.
  bool Stop(DWORD Milliseconds);

  // The size of one read of the folder's changes.
  static constexpr DWORD ChangeBufferBytes = 16384;
  static constexpr DWORD ArmMilliseconds = 2000;

 private:
  void RefreshBody(const CWorkerThread::TContext& Context);
  void WatchBody(const CWorkerThread::TContext& Context, HANDLE Folder, HANDLE Armed);

  CDesktop1& Desktop;
  CDesktopRefreshSteps& Steps;
  CWatchShell& Shell;
  std::string WatchedFolder;
  CWorkerThread Refresh{CWorkerThread::TFailure::Report};
  CWorkerThread Watcher{CWorkerThread::TFailure::Report, 65535};
};
