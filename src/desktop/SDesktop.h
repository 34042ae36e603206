// The desktop: the scene block that holds the icon grid, one row block per
// grid row, one slot per cell in each row and one icon leaf in each slot.
// Child order is grid order (the first row child is row 0, the first slot of
// a row column 0); the rows' names are labels only.
//
// This module holds the block's own behaviour: its look, the bend of the
// rows in the curved arrangements, the wheel's carousel, and the searches of
// the icon tree. The refresh and the directory watcher build on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "scene/BasicB.h"

class CLeafDeskIcon1;

// The class node "Desktop".
class CDesktop : public CBasicB {
 public:
  CDesktop();
  ~CDesktop() override;
  static CDesktop* Create();
};

extern CDesktop* DesktopNode;

class CDesktop1 : public CBasicB {
 public:
  CDesktop1(CLightB* Owner, const TBlockIdentifier& Name);
  ~CDesktop1() override;

  // 0 flat, 1 parabola, 2 cosine; set by the arrangement presets.
  uint8_t ArrangementMode = 0;
  // Refresh states (RefreshRequested, ResultsReady): idle (0, 0), running
  // (1, 0), ready (1, 1); only idle takes a request. The worker stores
  // ResultsReady last, after all results.
  std::atomic<bool> RefreshRequested{false};
  std::atomic<bool> ResultsReady{false};
  // The tray's "Load Icon Positions From System Desktop": the next refresh
  // neither saves the positions before nor applies "IconPos.ini" after.
  std::atomic<bool> KeepExplorerLayout{false};
  // A full refresh was asked for while one ran (the watcher lost changes):
  // the next one starts when this one is applied.
  std::atomic<bool> RefreshAgain{false};
  // Worker only: a refresh has run, so the next one saves first.
  bool FirstRefreshDone = false;
  // A refresh has filled the grid: only then do the positions mean anything.
  std::atomic<bool> GridFilled{false};

  // The body shows only while the pointer's fold is the fold being drawn and
  // that fold runs backward.
  void ProcessBlock(CBasicB* Block, const TVec3& Extent, const TVec3& GrowTo, int32_t Depth,
                    const TColor3f& Colour, double D, const TMatrix& Matrix) override;
  // No control shelves beside the desktop.
  void DrawControls(const TVec3& Size, const TMatrix& Matrix) override;
  // Bends the rows while the desktop fold is active: parabola raises them,
  // cosine pushes them back in depth.
  void AdjustChildJoint(CBasicB* Child, TJoint& Joint, int32_t Index, int32_t Count) override;
  // In the curved arrangements each step turns the rows by one.
  void HandleWheel(TWindowHandle Wnd, int16_t Delta, uint32_t Keys) override;
};

// The one desktop; nullptr until NewDesktop.
extern CDesktop1* DesktopRoot;

// A new desktop block; it becomes DesktopRoot.
CDesktop1* NewDesktop(CLightB* ClassNode, const TBlockIdentifier& Name);

// Depth-first from Node (Node, then each child in order); the first hit.
// Paths and names compare without case, as the file system does.
CLeafDeskIcon1* FindEmptyIcon(CBasicB* Node);
CLeafDeskIcon1* FindIconByPath(CBasicB* Node, std::string_view Path);
// An empty cell named after a file dropped on it.
CLeafDeskIcon1* FindEmptyIconNamed(CBasicB* Node, std::string_view Name);
// The leaf of cell (Column, Row) in child order; nullptr outside the grid.
CLeafDeskIcon1* DeskIconAt(CBasicB* Desktop, int32_t Column, int32_t Row);

// GridColumns and GridRows from the work area and the icon spacing, which
// become IconSpacingX/Y; a spacing below 1 gives no cells on that axis.
void SizeIconGrid(int32_t WorkWidth, int32_t WorkHeight, int32_t SpacingX, int32_t SpacingY);
// GridRows rows ("IconLine" and the row's number, a label only) of
// GridColumns slots, each holding one empty icon leaf, with the flat
// preset's row, slot and icon steps. Rows made from RowClassNode.
void BuildIconGrid(CDesktop1* Desktop, CLightB* RowClassNode);

// The routines one refresh runs, on the worker (Gather, LoadPositions,
// SavePositions) and in the frame (Fill). They come from the shell-items side.
class CDesktopRefreshSteps {
 public:
  virtual ~CDesktopRefreshSteps() = default;
  // The positions of the grid as it stands, before the grid is rebuilt.
  virtual void SavePositions(CDesktop1& /*Desktop*/) {}
  // Desktop items, Explorer's list view, and a cell for each item.
  virtual void Gather(CDesktop1& /*Desktop*/) {}
  // Moves items to the cells "IconPos.ini" names.
  virtual void LoadPositions(CDesktop1& /*Desktop*/) {}
  // Puts the gathered items into their cells' leaves (SetDeskIconData) and
  // lets go of the rest. Under SceneLock.
  virtual void Fill(CDesktop1& /*Desktop*/) {}
};

// True when the request was taken (the caller wakes the worker); a request
// during a running or unapplied refresh is dropped. Any thread.
bool RequestDesktopRefresh(CDesktop1* Desktop);
// The tray command: Explorer's layout, then a request.
bool RequestTrayDesktopRefresh(CDesktop1* Desktop);
// A request that is never dropped: when a refresh runs or waits, another
// follows it. True when the request was taken now.
bool RequestDesktopRefreshAgain(CDesktop1* Desktop);
// One pass of the refresh worker: false, doing nothing, unless a refresh is
// requested and its result not yet waiting.
bool RunDesktopRefresh(CDesktop1& Desktop, CDesktopRefreshSteps& Steps);
// The frame, under SceneLock, once ResultsReady is seen: the grid is emptied
// and filled, the state goes back to idle, and a tray command or a lost
// change that came while the refresh ran starts the next one (true: wake the
// worker).
bool ApplyDesktopRefresh(CDesktop1& Desktop, CDesktopRefreshSteps& Steps);

// "IconPos.ini": the checksum, "1.0", the count, then display name, parsing
// name, path, column and row of every filled cell, rows and cells in child
// order. Caller holds SceneLock.
std::string IconPositionsBytes(CBasicB* Desktop);
// Writes Folder + "IconPos.ini" through FileReplace, reading the tree under
// SceneLock. Nothing is written before a refresh has filled the grid (an
// early exit would wipe the positions); a failed write leaves the old file.
bool SaveIconPositions(CDesktop1* Desktop, const std::string& Folder);

// Every icon leaf loses its item and shows the default picture. Caller holds
// SceneLock.
void ClearDeskIcons(CBasicB* Desktop);

// Captions always shown / only while an icon is hot.
void ShowIconText();
void HideIconText();

// ASCII letters only change case; other bytes compare as they are.
bool SameTextNoCase(std::string_view A, std::string_view B);
