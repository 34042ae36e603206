/*
 * Keeps a scene box in step with the desktop: a scan turns qualifying top-level windows into
 * leaves, placed under a group by key and an app node by root owner, and removes leaves whose
 * windows are gone. WindowMap finds a leaf by its handle, while CaptureQueue carries capture
 * requests to the refresh pass, which wakes the leaf's capture. CaptureQueueLock guards the step
 * from a queue link to its leaf. A removed leaf whose capture still runs waits in EndingLeaves
 * until a later scan or the shut-down finds it ended.
 */
#include "windows/SWinbox.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "render/FrameState.h"
#include "scene/Clock.h"
#include "scene/DBGLMatrix.h"
#include "scene/OGLFold.h"
#include "windows/LeafWindowTemp.h"

CSWinboxB::CSWinboxB(const TBlockIdentifier& Name) : CShelfB(Name) {}

CSWinboxB1::CSWinboxB1(CLightB* Owner, const TBlockIdentifier& Name) : CShelfB1(Owner, Name) {
  Level = 1;
  Colour = {0.0f, 150.0f / 255, 150.0f / 255};
  AltColour = {150.0f / 255, 50.0f / 255, 50.0f / 255};
  SetWinboxFlat(*this);
  RBCreate(WindowMap);
  CaptureQueue = std::make_unique<CQueueFIFO>();
  NoBody = 0;
  NoLabel = 1;
  WindowBox = this;
  RescanPending = 0;
  FocusOrdered = 1;
}

CSWinboxB1::~CSWinboxB1() {
  // The platform stops before the captures do, and its answer decides below whether the queue may
  // be freed. No platform counts as stopped.
  const bool Stopped = Platform == nullptr || Platform->Stop();
  StopAllCaptures(*this);
  // The leaves' captures push into the queue until they end: the tree goes
  // first, then the queue and the map.
  FreeChildren();
  if (Stopped) {
    CaptureQueue.reset();
  } else {
    // A refresh thread that did not end may still pop from it.
    static_cast<void>(CaptureQueue.release());
  }
  RBDestroy(WindowMap);
  Platform.reset();
  if (WindowBox == this) WindowBox = nullptr;
}

void CSWinboxB1::ProcessBlock(CBasicB* Block, const TVec3& Extent, const TVec3& GrowTo, int32_t Depth,
                              const TColor3f& Colour, double D, const TMatrix& Matrix) {
  const bool Shown = RendererFrame != nullptr && RendererFrame->HoverFold != nullptr &&
                     RendererFrame->HoverFold == DrawingFold && DrawingFold->FoldStage.Direction == 1;
  NoBody = Shown ? 0 : 1;
  CBasicB::ProcessBlock(Block, Extent, GrowTo, Depth, Colour, D, Matrix);
}

void CSWinboxB1::DrawControls(const TVec3&, const TMatrix&) {}

void CSWinboxB1::AdjustChildJoint(CBasicB*, TJoint& Joint, int32_t Index, int32_t) {
  if (WinboxMode != 1) return;
  // In 64 bits: the fourth power leaves 32 bits from index 218 on.
  const int64_t D = int64_t{Index} - 2;
  // The shift grows with the distance from index 2: index 2 gets 0, index 4 gets 16 / 10 = 1.6 and
  // index 12 gets 1000.
  Joint.TranslationAbsolute[2] += static_cast<double>(D * D * D * D) / 10.0;
}

// With the right button down the wheel steps through the apps of one group, that of the hovered
// app or else the box's first; otherwise it steps through the groups. A negative delta goes to the
// next child, any other to the previous one, and the child reached is brought to the front.
void CSWinboxB1::HandleWheel(TWindowHandle, int16_t Delta, uint32_t) {
  CBasicB* Kicked = nullptr;
  if (WindowQuery != nullptr && WindowQuery->RightButtonDown()) {
    CBasicB* Parent = nullptr;
    CBasicB* Current = nullptr;
    CLightB* Hover = RendererFrame != nullptr ? RendererFrame->HoverLink->Target.load() : nullptr;
    if (auto* App = dynamic_cast<CLeafAppWin1*>(Hover); App != nullptr && App->Parent != nullptr) {
      Parent = static_cast<CBasicB*>(App->Parent);
      Parent->FirstChild(Parent, Current);
    } else {
      FirstChild(this, Parent);
      if (Parent != nullptr) Parent->FirstChild(Parent, Current);
    }
    if (Parent != nullptr && Current != nullptr) {
      if (Delta < 0) {
        Parent->NextChild(Parent, Current);
      } else {
        Parent->PrevChild(Parent, Current);
      }
      if (Current != nullptr) BringChildToFront(FoldWindow, Current);
    }
  } else {
    CBasicB* Current = nullptr;
    FirstChild(this, Current);
    if (Current != nullptr) {
      if (Delta < 0) {
        // Going forward kicks the group that was in front; going back kicks the one that arrives.
        Kicked = Current;
        NextChild(this, Current);
      } else {
        PrevChild(this, Current);
        Kicked = Current;
      }
      if (Current != nullptr) BringChildToFront(FoldWindow, Current);
    }
  }
  if (Kicked != nullptr) {
    CIJoint& J = Kicked->PlacementJoint;
    // The same offset on all three moves the group at once and leaves the distance still to glide
    // unchanged.
    for (TJoint* P : {&J.From, &J.Current, &J.Target}) {
      if (WinboxMode == 0) {
        P->TranslationAbsolute[1] -= 1.0;
      } else {
        P->TranslationAbsolute[2] += 5.0;
      }
    }
  }
}

CLeafWindow1* FindWindowLeaf(const CSWinboxB1& Box, TWindowHandle Wnd) {
  if (Box.WindowMap == nullptr) return nullptr;
  TRBNode* N = nullptr;
  RBFind(Box.WindowMap, Box.WindowMap->RootNode, WindowKey(Wnd), N);
  // The sentinel is turned into nullptr, so callers need not know the tree's convention.
  return N == Box.WindowMap->NilNode ? nullptr : static_cast<CLeafWindow1*>(N->Value);
}

// Reads GroupKey, so the leaf must be classified first. Ignored windows carry one common key and
// therefore share one group.
CLeafAppWin1* FindOrCreateGroup(CSWinboxB1& Box, CLeafWindow1& Leaf) {
  CLeafGroupWin1* Group = nullptr;
  for (CLightB* C = Box.ChildHead; C != nullptr && Group == nullptr; C = C->NextSibling) {
    auto* G = dynamic_cast<CLeafGroupWin1*>(C);
    if (G != nullptr && G->Key == Leaf.GroupKey) Group = G;
  }
  if (Group == nullptr) {
    Group = NewWindowGroup(LeafGroupWinNode, Leaf.GroupKey, Leaf.GroupKey);
    Box.AddChild(Group);
  }
  return FindOrAddAppLeaf(Group, GetRootOwner(Leaf.Window));
}

CLeafWindow1* FindOrCreateWindowLeaf(CSWinboxB1& Box, TWindowHandle Wnd) {
  if (CLeafWindow1* Found = FindWindowLeaf(Box, Wnd)) {
    // The stamp marks the leaf as seen; the scan later treats a lower number as a window it did
    // not meet.
    Found->Generation = Box.Generation;
    return Found;
  }
  CLeafWindow1* Leaf = NewWindowLeaf(LeafWindowNode, "W:" + WindowQuery->Title(Wnd), Wnd);
  RBNewNode(Box.WindowMap, Leaf->MapNode, WindowKey(Wnd), Leaf);
  Leaf->Generation = Box.Generation;
  RBInsert(Box.WindowMap, Leaf->MapNode);
  CLeafAppWin1* App = FindOrCreateGroup(Box, *Leaf);
  if (!Leaf->Ignored()) QueuePushCapture(*Box.CaptureQueue, Leaf);
  App->AddChild(Leaf);
  return Leaf;
}

// The leaf leaves the map, the queue and the tree before its memory may go. If its capture has not
// ended, it is only asked to stop and parked for ReapEndedLeaves, so the scan does not wait for
// it.
void RemoveWindowLeaf(CSWinboxB1& Box, CLeafWindow1* Leaf) {
  if (Leaf->MapNode != nullptr) {
    RBDelete(Box.WindowMap, Leaf->MapNode);
    Leaf->MapNode = nullptr;
  }
  {
    // The refresh thread checks a popped leaf and wakes it under this lock:
    // once the entries are purged and the link cleared here, it cannot reach
    // the leaf any more.
    const std::lock_guard<std::mutex> Guard(CaptureQueueLock);
    QueuePurge(*Box.CaptureQueue, Leaf);
    // No new link either: a pass still running cannot queue the leaf for a
    // capture or an upload again.
    Leaf->Detached = 1;
    Leaf->MarkDying();
  }
  FreeWindowGhosts(Leaf);
  Leaf->Unlink();
  if (Leaf->Capture != nullptr && !Leaf->Capture->Ended()) {
    Leaf->Capture->RequestStop();
    Box.EndingLeaves.push_back(Leaf);
    return;
  }
  Free(Leaf);
}

void ReapEndedLeaves(CSWinboxB1& Box) {
  std::erase_if(Box.EndingLeaves, [](CLeafWindow1* Leaf) {
    if (Leaf->Capture != nullptr && !Leaf->Capture->Ended()) return false;
    Free(Leaf);
    return true;
  });
}

namespace {

template <class F>
void ForEachWindowLeaf(CSWinboxB1& Box, F&& Fn) {
  for (CLightB* G = Box.ChildHead; G != nullptr; G = G->NextSibling)
    for (CLightB* A = G->ChildHead; A != nullptr; A = A->NextSibling)
      for (CLightB* L = A->ChildHead; L != nullptr;) {
        // Taken first, so Fn may unlink or free the leaf.
        CLightB* Next = L->NextSibling;
        if (auto* Leaf = dynamic_cast<CLeafWindow1*>(L)) Fn(Leaf);
        L = Next;
      }
}

}  // namespace

// Returns false when at least one capture outlasted its join. The limit holds for each leaf in
// turn, so three stuck captures can cost about 6 seconds.
bool StopAllCaptures(CSWinboxB1& Box) {
  // Collected up front, because the loops below take leaves out of both the tree and EndingLeaves.
  std::vector<CLeafWindow1*> Leaves(Box.EndingLeaves);
  ForEachWindowLeaf(Box, [&Leaves](CLeafWindow1* Leaf) {
    Leaves.push_back(Leaf);
    // Under the lock: a pass still running queues nothing from here on.
    const std::lock_guard<std::mutex> Guard(CaptureQueueLock);
    Leaf->Detached = 1;
  });
  // All asked first, so the threads end side by side.
  for (CLeafWindow1* Leaf : Leaves)
    if (Leaf->Capture != nullptr) Leaf->Capture->RequestStop();
  bool All = true;
  for (CLeafWindow1* Leaf : Leaves) {
    if (Leaf->Capture == nullptr) continue;
    if (Leaf->Capture->Stop(CaptureStopMilliseconds)) {
      Leaf->Capture->UndoWindowChanges();
      continue;
    }
    All = false;
    // Its thread still uses the leaf, its picture and its capture.
    std::erase(Box.EndingLeaves, Leaf);
    if (Leaf->MapNode != nullptr) {
      RBDelete(Box.WindowMap, Leaf->MapNode);
      Leaf->MapNode = nullptr;
    }
    // Out of the tree, so the destructor's FreeChildren cannot free it under its running thread;
    // the leaf stays allocated.
    Leaf->Unlink();
    const std::lock_guard<std::mutex> Guard(CaptureQueueLock);
    QueuePurge(*Box.CaptureQueue, Leaf);
    Leaf->MarkDying();
  }
  // Frees the parked leaves that have ended; stopped leaves still in the tree are left to the
  // caller.
  ReapEndedLeaves(Box);
  return All;
}

namespace {

bool Qualifies(TWindowHandle W, const std::array<int32_t, 4>& Area) {
  if (!WindowQuery->IsVisible(W) || WindowQuery->IsProgramOrShellWindow(W)) return false;
  TWindowPlacement P;
  if (!WindowQuery->Placement(W, P)) return false;
  if (WindowQuery->ClassName(W) == "WorkerW") return false;
  // The normal position is tested, so a minimized window is judged by the place it would be
  // restored to.
  const TWindowRect& R = P.NormalPosition;
  if (R.Left == R.Right || R.Top == R.Bottom) return false;
  // Area holds left, top, width and height. The sums are made in double, so they cannot overflow
  // 32 bits: left -1920 and width 3840 give a right edge of 1920.
  return RectsOverlap(R.Left, R.Top, R.Right, R.Bottom, Area[0], Area[1], static_cast<double>(Area[0]) + Area[2],
                      static_cast<double>(Area[1]) + Area[3]);
}

template <class T, class F>
void ForEachChildOf(CLightB* Parent, F&& Fn) {
  for (CLightB* C = Parent->ChildHead; C != nullptr;) {
    CLightB* Next = C->NextSibling;
    if (auto* Typed = dynamic_cast<T*>(C)) Fn(Typed);
    C = Next;
  }
}

}  // namespace

void ScanWindows(CSWinboxB1& Box) {
  try {
    ReapEndedLeaves(Box);
    // Cleared before the windows are listed, so a rescan asked for during this scan stays pending.
    Box.RescanPending = 0;
    ++Box.Generation;
    Box.HandleCount = 0;
    // One snapshot in Z order: a window chain followed while windows come
    // and go can loop or stop short.
    std::vector<TWindowHandle> Windows;
    WindowQuery->TopLevelWindows(Windows);
    const auto Area = WindowQuery->DesktopArea();
    for (TWindowHandle W : Windows) {
      // Only qualifying windows count toward the limit. A leaf whose window lies beyond it gets no
      // stamp and is handled below as not seen.
      if (Box.HandleCount >= MaxScanHandles) break;
      if (Qualifies(W, Area)) Box.Handles[static_cast<size_t>(Box.HandleCount++)] = W;
    }
    for (int32_t I = 0; I < Box.HandleCount; ++I) {
      CLeafWindow1* Leaf = FindOrCreateWindowLeaf(Box, Box.Handles[static_cast<size_t>(I)]);
      TrackWindowPlacement(*Leaf);
      // The window is back after a scan that missed it. Its picture is captured anew unless
      // MinimizeCount is set, and its visible time starts again from now.
      if (Leaf->Vanished != 0) {
        if (Leaf->MinimizeCount == 0) {
          if (Leaf->Capture != nullptr) {
            Leaf->Capture->SignalDelayedCapture();
          } else {
            Leaf->DelayedCapture = 1;
          }
        }
        Leaf->Vanished = 0;
        Leaf->VisibleSince = TimeMicroseconds();
      }
      // The index counts qualifying windows only, so the order has no gaps.
      Leaf->ZIndex = I;
    }
    // The hidden popup group is walked too: its leaves go when their windows do.
    ForEachChildOf<CLeafGroupWin1>(&Box, [&Box](CLeafGroupWin1* Group) {
      ForEachChildOf<CLeafAppWin1>(Group, [&Box](CLeafAppWin1* App) {
        ForEachChildOf<CLeafWindow1>(App, [&Box](CLeafWindow1* Leaf) {
          if (Leaf->Generation >= Box.Generation) return;
          // Only a window that no longer exists loses its leaf. One that is merely hidden or does
          // not qualify keeps it, marked as vanished, so its return is noticed above.
          if (!WindowQuery->Exists(Leaf->Window)) {
            RemoveWindowLeaf(Box, Leaf);
            return;
          }
          if (Leaf->Vanished == 0) {
            Leaf->Vanished = 1;
            Leaf->VisibleSince = 0;
          }
          TrackWindowPlacement(*Leaf);
        });
        // Tested after the leaves are walked, so an app emptied by this scan goes at once, and its
        // group after it.
        if (App->ChildHead == nullptr) Free(App);
      });
      if (Group->ChildHead == nullptr) Free(Group);
    });
  } catch (...) {
    // The scan ends where it was; the leaves handled so far keep their state.
  }
}

// One round of the refresh thread: at most one leaf is woken, and false is returned as soon as a
// Sleep returns false.
bool WinboxRefreshPass(CQueueFIFO& Queue, int32_t UploadCount, bool InitialPhase, const TRefreshSleep& Sleep) {
  COuterLink* Link = NullLink;
  if (!QueueIsEmpty(Queue)) {
    // At the backlog limit nothing is popped, so the requests keep their place in the queue until
    // uploads catch up.
    if (UploadCount < UploadBacklogLimit) {
      Link = QueuePop(Queue);
    } else if (!Sleep(BacklogPollMilliseconds)) {
      return false;
    }
  } else if (!Sleep(2000)) {
    return false;
  }
  if (Link != NullLink) {
    try {
      const std::lock_guard<std::mutex> Guard(CaptureQueueLock);
      // The target is read under the lock, because the leaf may have been removed since its link
      // was popped; the link then no longer leads to it.
      auto* Leaf = dynamic_cast<CLeafWindow1*>(Link->Target.load(std::memory_order_acquire));
      if (Leaf != nullptr && Leaf->CaptureRequest == 1 && Leaf->Capture != nullptr) Leaf->Capture->Wake();
    } catch (...) {
      // A failed wake-up of one leaf does not stop the thread.
    }
  }
  // Reached even when the wake-up threw. The early returns above hold no popped link, so they have
  // nothing to release.
  HandleRelease(Link);
  if (InitialPhase && !Sleep(1000)) return false;
  // While the queue stays empty, a pass waits here as well as at the top: 4 seconds in all, or 5
  // in the initial phase.
  if (QueueIsEmpty(Queue) && !Sleep(2000)) return false;
  return true;
}
