// The window box: the scene block that shows the open top-level windows,
// one group per program, one application per root owner, one leaf per
// window, found by a scan in Z order and kept in the window map.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/UQueueFIFO.h"
#include "scene/ShelfB.h"
#include "windows/LeafGroupWin.h"
#include "windows/LeafWindow.h"
#include "windows/RBTreeWindow.h"

// The Windows side of the box: its WinEvent hooks and refresh thread.
class CWinboxPlatform {
 public:
  virtual ~CWinboxPlatform() = default;
  // Hooks off, threads ended; called before the tree, the queue and the map
  // go. False when a thread could not be joined: it may still use the queue.
  virtual bool Stop() = 0;
};

class CSWinboxB : public CShelfB {
 public:
  explicit CSWinboxB(const TBlockIdentifier& Name = "SWinbox");
};

inline constexpr int32_t MaxScanHandles = 2001;
// Window pictures waiting for upload at which the refresh thread holds back.
inline constexpr int32_t UploadBacklogLimit = 20;

class CSWinboxB1 : public CShelfB1 {
 public:
  CSWinboxB1(CLightB* Owner, const TBlockIdentifier& Name);
  // Stops the platform, frees the tree (each leaf ends its capture), then the
  // capture queue and the map, which the capture threads use until they end.
  ~CSWinboxB1() override;

  void ProcessBlock(CBasicB* Block, const TVec3& Extent, const TVec3& GrowTo, int32_t Depth,
                    const TColor3f& Colour, double D, const TMatrix& Matrix) override;
  void DrawControls(const TVec3& Size, const TMatrix& Matrix) override;
  void AdjustChildJoint(CBasicB* Child, TJoint& Joint, int32_t Index, int32_t Count) override;
  void HandleWheel(TWindowHandle Wnd, int16_t Delta, uint32_t Keys) override;

  std::array<TWindowHandle, MaxScanHandles> Handles{};
  int32_t HandleCount = 0;
  TRBTree* WindowMap = nullptr;
  std::unique_ptr<CQueueFIFO> CaptureQueue;
  int32_t Generation = 0;
  int64_t LastForegroundTime = 0;
  uint8_t RescanPending = 0;
  uint8_t WinboxMode = 0;  // 0 flat, 1 curved
  std::unique_ptr<CWinboxPlatform> Platform;
  // Removed leaves whose capture threads are still ending; a scan frees the
  // ended ones.
  std::vector<CLeafWindow1*> EndingLeaves;
};

// The one window box; its constructor stores itself here.
inline CSWinboxB1* WindowBox = nullptr;

void ScanWindows(CSWinboxB1& Box);
CLeafWindow1* FindOrCreateWindowLeaf(CSWinboxB1& Box, TWindowHandle Wnd);
// Out of the map, the capture queue and the tree, its ghosts freed, its
// capture asked to stop; freed at once when it has none or it ended,
// otherwise by a later scan (ReapEndedLeaves). Never waits.
void RemoveWindowLeaf(CSWinboxB1& Box, CLeafWindow1* Leaf);
// Frees the removed leaves whose capture threads have ended.
void ReapEndedLeaves(CSWinboxB1& Box);
// Shut-down: every capture asked to stop, then joined (bounded); a stopped
// leaf has its window changes undone. Leaves whose threads did not end are
// taken out of the tree and leaked. True when every thread ended.
bool StopAllCaptures(CSWinboxB1& Box);
CLeafAppWin1* FindOrCreateGroup(CSWinboxB1& Box, CLeafWindow1& Leaf);
// The leaf filed under Wnd, or nullptr.
CLeafWindow1* FindWindowLeaf(const CSWinboxB1& Box, TWindowHandle Wnd);

// Waits Milliseconds, false when the thread is asked to stop.
using TRefreshSleep = std::function<bool(uint32_t Milliseconds)>;
// One pass of the refresh thread over the box's CaptureQueue: hands at most
// one queued capture request to its leaf, none while UploadCount pictures
// wait for upload. False when a sleep was cut short by a stop. The thread
// reaches nothing else of the box.
bool WinboxRefreshPass(CQueueFIFO& Queue, int32_t UploadCount, bool InitialPhase, const TRefreshSleep& Sleep);
// A pass held back by the upload backlog waits this long instead of
// polling the queue again at once.
inline constexpr uint32_t BacklogPollMilliseconds = 20;
