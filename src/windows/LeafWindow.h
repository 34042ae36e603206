// The window leaf: one real top-level window in the scene. This half holds
// what the window box's scan keeps of a window: its map node, its group key,
// its placement history and the events that wake its capture.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scene/BasicB.h"
#include "windows/WindowCapture.h"
#include "windows/RBTreeWindow.h"
#include "windows/WindowQuery.h"

// The group key of an ignored window: its group is hidden.
inline constexpr char PopupGroupKey[] = "/:WS_POPUP:\\";

class CLeafWindow : public CBasicB {
 public:
  explicit CLeafWindow(const TBlockIdentifier& Name);
};

class CLeafWindow1;

// The Windows half of a leaf's capture: its thread, its three events and the
// work a pass does. Free it only once Ended (or Stop) is true: until then
// the thread uses it and the leaf.
class CLeafCapture {
 public:
  virtual ~CLeafCapture() = default;
  // The refresh thread hands on the leaf's queued capture request.
  virtual void Wake() = 0;
  // The box's own wake-up (a restore, a window back): the pass waits first.
  virtual void SignalDelayedCapture() = 0;
  // Returns at once; every wait of a pass ends.
  virtual void RequestStop() = 0;
  virtual bool Ended() = 0;
  // Bounded join; true when the thread has ended.
  virtual bool Stop(uint32_t Milliseconds) = 0;
  // After the thread has stopped: the layered style and placements the
  // passes changed go back.
  virtual void UndoWindowChanges() {}
};

// Installed by the Windows side; without one (the core's tests) a leaf has
// no capture.
using TLeafCaptureFactory = std::unique_ptr<CLeafCapture> (*)(CLeafWindow1& Leaf);
inline TLeafCaptureFactory NewLeafCapture = nullptr;

class CLeafWindow1 : public CBasicB {
 public:
  CLeafWindow1(CLightB* Owner, const TBlockIdentifier& Name, TWindowHandle Wnd);
  // A capture still running is left to leak with this leaf's memory by the
  // box; here it is only stopped (bounded) and freed when it ended.
  ~CLeafWindow1() override;

  // The window's picture, at the size of its screen rectangle; the ghost
  // draws its leaf through this with the leaf as Block.
  void DrawBody(CBasicB* Block, const TVec3& Size, const TColor3f& Colour, uint8_t Highlighted,
                const TMatrix& Matrix) override;
  void HandleLeftDown(TWindowHandle Wnd, int32_t X, int32_t Y) override;

  TRBNode* MapNode = nullptr;
  TWindowHandle Window = nullptr;
  std::string GroupKey;
  TWindowRect ScreenRect{};
  uint8_t ScreenRectValid = 0;
  // Shared with the capture thread.
  TCaptureFlags CaptureFlags;
  // Read by the refresh thread, cleared by the capture.
  std::atomic<uint8_t>& CaptureRequest = CaptureFlags.CaptureRequest;
  std::atomic<int32_t>& CaptureAttempts = CaptureFlags.CaptureAttempts;
  std::atomic<uint8_t>& DelayedCapture = CaptureFlags.DelayedCapture;
  int32_t& MinimizeCount = CaptureFlags.MinimizeCount;
  // Nothing for an ignored window.
  std::unique_ptr<CLeafCapture> Capture;
  // Out of the box and asked to stop: the capture queues it no more.
  std::atomic<uint8_t> Detached{0};
  uint8_t TempRestored = 0;
  uint8_t OwnerTempRestored = 0;
  TWindowPlacement SavedPlacement;
  TWindowPlacement OwnerSavedPlacement;
  TWindowPlacement Placement;
  int32_t ZIndex = 0;
  int32_t Generation = 0;
  TWindowHandle RootOwner = nullptr;
  TWindowPlacement RootOwnerPlacement;
  TWindowPlacement LastPlacement;
  uint8_t Vanished = 0;
  std::atomic<int64_t>& VisibleSince = CaptureFlags.VisibleSince;
  uint8_t NormalTracked = 0;

  bool Ignored() const { return GroupKey == PopupGroupKey; }
};

inline CLeafWindow* LeafWindowNode = nullptr;
// Capture threads running or not yet freed.
inline std::atomic<int32_t> CaptureThreadCount{0};
// The bounded join of a capture thread at shut-down.
inline constexpr uint32_t CaptureStopMilliseconds = 2000;

CLeafWindow1* NewWindowLeaf(CLightB* ClassNode, const TBlockIdentifier& Name, TWindowHandle Wnd);

// The last window of Wnd's owner chain; Wnd itself when unowned.
TWindowHandle GetRootOwner(TWindowHandle Wnd);
// GA_ROOT of Wnd, or Wnd when there is none.
TWindowHandle GetRootAncestor(TWindowHandle Wnd);
// The image path of the window's process, or the class name of its root
// ancestor when the process's modules cannot be listed.
std::string GetWindowProcessPath(TWindowHandle Wnd);
// The ignore rule: sets the leaf's GroupKey.
void ClassifyWindow(CLeafWindow1& Leaf);
bool IsIgnoredClassName(const std::string& ClassName);
void TrackOwnPlacement(CLeafWindow1& Leaf);
void TrackWindowPlacement(CLeafWindow1& Leaf);
// Display mode sizes, width and height, each once.
using TScreenModes = std::vector<std::pair<int32_t, int32_t>>;
// A topmost popup whose normal rectangle starts at (0, 0) with the size of
// one of Modes: a game or a presentation that owns the screen. Sets the
// leaf's FullScreen flag from the placement it had when its leaf was made.
bool IsFullScreenWindow(CLeafWindow1& Leaf, const TScreenModes& Modes);
// The screen rectangle a placement puts the window at; zero for the show
// commands that keep no rectangle.
TWindowRect WindowPlacementToRect(const TWindowPlacement& P);
