// The window leaf: one real top-level window in the scene. This half holds
// what the window box's scan keeps of a window: its map node, its group key,
// its placement history and the events that wake its capture.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "scene/BasicB.h"
#include "windows/WindowMap.h"
#include "windows/WindowQuery.h"

// The group key of an ignored window: its group is hidden.
inline constexpr char PopupGroupKey[] = "/:WS_POPUP:\\";

class CLeafWindow : public CBasicB {
 public:
  explicit CLeafWindow(const TBlockIdentifier& Name);
};

class CLeafWindow1 : public CBasicB {
 public:
  CLeafWindow1(CLightB* Owner, const TBlockIdentifier& Name, TWindowHandle Wnd);

  TRBNode* MapNode = nullptr;
  TWindowHandle Window = nullptr;
  std::string GroupKey;
  TWindowRect ScreenRect{};
  uint8_t ScreenRectValid = 0;
  // Unnamed; wakes the capture.
  std::unique_ptr<CLeafEvent> WakeEvent;
  // Named after the window: the hook library sets it before a minimize or hide.
  std::unique_ptr<CLeafEvent> MinimizeEvent;
  int32_t MinimizeCount = 0;
  std::atomic<uint8_t> DelayedCapture{0};
  // Read by the refresh thread, cleared by the capture.
  std::atomic<uint8_t> CaptureRequest{0};
  std::atomic<int32_t> CaptureAttempts{0};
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
  int64_t VisibleSince = 0;
  uint8_t NormalTracked = 0;

  bool Ignored() const { return GroupKey == PopupGroupKey; }
};

inline CLeafWindow* LeafWindowNode = nullptr;
// Capture threads started since start-up.
inline std::atomic<int32_t> CaptureThreadCount{0};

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
// The screen rectangle a placement puts the window at; zero for the show
// commands that keep no rectangle.
TWindowRect WindowPlacementToRect(const TWindowPlacement& P);
