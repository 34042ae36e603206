/*
 * Builds the levels between the window box and its window leaves and switches them between a flat
 * and a curved layout. A preset set on the box runs down through its groups to their applications,
 * while a group or application made later takes its preset from WindowBox's mode in its
 * constructor. At layout an application forms the union of its windows' screen rectangles, then
 * places each window relative to the union's top left corner, scaled to scene units.
 */
#include "windows/LeafGroupWin.h"

#include <algorithm>
#include <climits>

#include "render/FrameState.h"
#include "scene/DBTiming.h"
#include "scene/OGLFold.h"
#include "windows/SWinbox.h"

namespace {

// Steps and Variant, and milestone 1 of that list as the step's length.
void SetStageOf(CStage& Stage, int32_t Steps, int32_t Variant) {
  Stage.Steps = Steps;
  Stage.Variant = Variant;
  Stage.StepLength = 0;
  const auto S = static_cast<size_t>(Steps), V = static_cast<size_t>(Variant);
  // A missing entry leaves the step length at 0. A negative Steps or Variant becomes a huge size_t
  // above and fails the same tests.
  if (S < Timing.size() && V < Timing[S].size() && Timing[S][V].size() > 1) Stage.StepLength = Timing[S][V][1];
}

// Without a window box the flat preset applies.
bool BoxIsCurved() { return WindowBox != nullptr && WindowBox->WinboxMode != 0; }

template <class F>
void ForEachChild(CLightB* Parent, F&& Fn) {
  for (CLightB* C = Parent->ChildHead; C != nullptr;) {
    // Read before Fn runs, so Fn may unlink or delete the child it is given, though not the
    // sibling after it.
    CLightB* Next = C->NextSibling;
    Fn(C);
    C = Next;
  }
}

}  // namespace

CLeafGroupWin::CLeafGroupWin(const TBlockIdentifier& Name) : CBasicB(nullptr, Name) {}

CLeafGroupWin1::CLeafGroupWin1(CLightB* Owner, const std::string& Key, const TBlockIdentifier& Name)
    : CBasicB(Owner, Name), Key(Key) {
  Level = 1;
  // ClassifyWindow gives this key to the windows it ignores, so they gather in a group that is
  // hidden.
  if (Key == PopupGroupKey) Hidden = 1;
  if (BoxIsCurved()) {
    SetGroupCurved(*this);
  } else {
    SetGroupFlat(*this);
  }
  NoBody = 1;
  NoLabel = 1;
  FocusOrdered = 1;
}

// Empty on purpose of the override: the base's adjustment does not run for a group's children.
void CLeafGroupWin1::AdjustChildJoint(CBasicB*, TJoint&, int32_t, int32_t) {}

CLeafAppWin::CLeafAppWin(const TBlockIdentifier& Name) : CBasicB(nullptr, Name) {}

CLeafAppWin1::CLeafAppWin1(CLightB* Owner, const TBlockIdentifier& Name, TWindowHandle RootOwner)
    : CBasicB(Owner, Name), RootOwner(RootOwner) {
  Level = 1;
  if (BoxIsCurved()) {
    SetAppCurved(*this);
  } else {
    SetAppFlat(*this);
  }
  Pickable = 1;
  NoLabel = 1;
  FocusOrdered = 1;
}

// These empty overrides replace the base's behaviour; the picture of a window is drawn by its own
// leaf.
void CLeafAppWin1::DrawBody(CBasicB*, const TVec3&, const TColor3f&, uint8_t, const TMatrix&) {}
void CLeafAppWin1::DrawControls(const TVec3&, const TMatrix&) {}
void CLeafAppWin1::HandleRightDblClick(TWindowHandle, int32_t, int32_t) {}

void CLeafAppWin1::HandleLeftDown(TWindowHandle Wnd, int32_t X, int32_t Y) {
  // The click is passed on only when the application's grandparent is a window box, that is, in
  // the chain box, group, application.
  if (Parent == nullptr || dynamic_cast<CSWinboxB1*>(Parent->Parent) == nullptr) return;
  ForEachChild(this, [&](CLightB* C) {
    if (auto* Leaf = dynamic_cast<CLeafWindow1*>(C)) Leaf->HandleLeftDown(Wnd, X, Y);
  });
}

void CLeafAppWin1::LayoutChild(CBasicB* Child, TBoxLayout& Layout, const TBoxLayout& BoxLayout,
                               const TVec3& Margins1, const TVec3& Margins2, uint8_t LayoutMode,
                               const TAxisBytes& Align, uint8_t DockSide, int32_t FixedSize, double Proportion,
                               TVec3& Pos, TVec3& Room, TChildBox& X) {
  auto* Leaf = dynamic_cast<CLeafWindow1*>(Child);
  if (Leaf == nullptr) {
    CBasicB::LayoutChild(Child, Layout, BoxLayout, Margins1, Margins2, LayoutMode, Align, DockSide, FixedSize,
                         Proportion, Pos, Room, X);
    return;
  }
  // Every child of one frame's pass sees the same union; without a frame
  // state each call takes it anew.
  const int32_t Frame = RendererFrame != nullptr ? RendererFrame->FrameNumber : -1;
  // The test for a negative frame is needed because BoundsFrame starts at -1 too: equality alone
  // would skip the union when there is no frame state.
  if (Frame < 0 || Frame != BoundsFrame) {
    UpdateAppBounds(*this);
    BoundsFrame = Frame;
  }
  // A minimized window is laid out where it stood before, from the placement kept by
  // TrackOwnPlacement.
  const TWindowPlacement& P = IsMinimizedShow(Leaf->Placement.ShowCmd) ? Leaf->LastPlacement : Leaf->Placement;
  const TWindowRect Rel = ToAppCoords(*this, WindowPlacementToRect(P));
  // The first child makes room for the whole union, so the depth is added once per pass and not
  // per window. A union from 100 to 1380 is 1280 pixels, or 10 units, wide. The subtraction is
  // done in 64 bits because the bounds of an empty union, INT_MAX and INT_MIN, would overflow 32.
  if (Child == ChildHead) {
    CBasicB::LayoutChild(Child, Layout, BoxLayout, Margins1, Margins2, LayoutMode, Align, DockSide, FixedSize,
                         Proportion, Pos, Room, X);
    const double W = static_cast<double>(int64_t{Bounds.Right} - Bounds.Left) / PixelsPerUnit;
    const double H = static_cast<double>(int64_t{Bounds.Bottom} - Bounds.Top) / PixelsPerUnit;
    Layout.Need[0] = std::max(Layout.Need[0], W);
    Layout.Need[1] = std::max(Layout.Need[1], H);
    Layout.Need[2] = Layout.Need[2] + 3.0;
  }
  // 128 pixels make one unit, so a window 256 pixels right of the union's edge sits at 2.0. ZIndex
  // 3 with Ordinal 5 gives a depth of -0.035: the ordinal separates windows of equal ZIndex, but
  // ten ordinals weigh as much as one ZIndex.
  X.Pos = {Rel.Left / PixelsPerUnit, Rel.Top / PixelsPerUnit,
           -Leaf->ZIndex / 100.0 - static_cast<double>(Leaf->Ordinal) / 1000.0};
}

CLeafGroupWin1* NewWindowGroup(CLightB* ClassNode, const std::string& Key, const TBlockIdentifier& Name) {
  return new CLeafGroupWin1(ClassNode, Key, Name);
}

CLeafAppWin1* NewAppLeaf(CLightB* ClassNode, const TBlockIdentifier& Name, TWindowHandle RootOwner) {
  return new CLeafAppWin1(ClassNode, Name, RootOwner);
}

CLeafAppWin1* FindOrAddAppLeaf(CLeafGroupWin1* Group, TWindowHandle RootOwner) {
  for (CLightB* C = Group->ChildHead; C != nullptr; C = C->NextSibling) {
    auto* App = dynamic_cast<CLeafAppWin1*>(C);
    if (App != nullptr && App->RootOwner == RootOwner) return App;
  }
  // The name keeps the low 32 bits of the handle: 0x10010 becomes "65552". The search above
  // compares RootOwner, not this name.
  const auto Number = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(RootOwner));
  CLeafAppWin1* App = NewAppLeaf(LeafAppWinNode, std::to_string(Number), RootOwner);
  Group->AddChild(App);
  return App;
}

void UpdateAppBounds(CLeafAppWin1& App) {
  // From the widest empty union, so that windows left of or above the
  // primary monitor (negative coordinates) widen it correctly.
  TWindowRect B{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  ForEachChild(&App, [&B](CLightB* C) {
    auto* W = dynamic_cast<CLeafWindow1*>(C);
    if (W == nullptr) return;
    // A window on show is measured anew, and a failed read keeps its old rectangle. A hidden or
    // minimized one is given its last placement once; ScreenRectValid then keeps later passes from
    // replacing it.
    if (WindowQuery->IsVisible(W->Window) && !WindowQuery->IsIconic(W->Window)) {
      TWindowRect R;
      if (WindowQuery->WindowRect(W->Window, R)) W->ScreenRect = R;
    } else if (W->ScreenRectValid == 0) {
      W->ScreenRect = WindowPlacementToRect(W->LastPlacement);
      W->ScreenRectValid = 1;
    }
    const TWindowRect& S = W->ScreenRect;
    B.Left = std::min(B.Left, S.Left);
    B.Top = std::min(B.Top, S.Top);
    B.Right = std::max(B.Right, S.Right);
    B.Bottom = std::max(B.Bottom, S.Bottom);
  });
  App.Bounds = B;
}

// Bounds must already hold the union of at least one window, as the subtraction is 32-bit. With
// Bounds.Left at -1280, a window at -1180 comes out at 100.
TWindowRect ToAppCoords(const CLeafAppWin1& App, const TWindowRect& R) {
  const TWindowRect& B = App.Bounds;
  return {R.Left - B.Left, R.Top - B.Top, R.Right - B.Left, R.Bottom - B.Top};
}

namespace {

// Resets LayoutMode as well, so a preset does not inherit the mode set before it.
void SetAxes(CBasicB& B, TAxisBytes Align, TAxisBytes Grow) {
  B.LayoutMode = 0;
  B.Align = Align;
  B.GrowToFit = Grow;
}

}  // namespace

// Both state presets use the same timing entry; StateSet alone tells them apart.
void SetAppStateFlat(CLeafAppWin1& App) {
  SetStageOf(App.StateStage, 1, 1);
  App.StateSet = 5;
}

void SetAppStateCurved(CLeafAppWin1& App) {
  SetStageOf(App.StateStage, 1, 1);
  App.StateSet = 7;
}

void SetAppHover(CLeafAppWin1& App) {
  SetStageOf(App.HoverStage, 1, 1);
  App.HoverSet = 0;
  // Written on each preset switch, so a Proportion set elsewhere does not survive one.
  App.Proportion = 2.0;
}

void SetAppFlat(CLeafAppWin1& App) {
  App.StateFromTrail = 1;
  SetAxes(App, {0, 1, 1}, {0, 0, 0});
  SetAppStateFlat(App);
  SetAppHover(App);
}

void SetAppCurved(CLeafAppWin1& App) {
  App.StateFromTrail = 1;
  SetAxes(App, {1, 0, 1}, {0, 0, 0});
  SetAppStateCurved(App);
  SetAppHover(App);
}

// A group and its applications share one alignment per preset; flat and curved swap its first two
// values.
void SetGroupFlat(CLeafGroupWin1& Group) {
  SetAxes(Group, {0, 1, 1}, {0, 0, 0});
  ForEachChild(&Group, [](CLightB* C) {
    if (auto* App = dynamic_cast<CLeafAppWin1*>(C)) SetAppFlat(*App);
  });
}

void SetGroupCurved(CLeafGroupWin1& Group) {
  SetAxes(Group, {1, 0, 1}, {0, 0, 0});
  ForEachChild(&Group, [](CLightB* C) {
    if (auto* App = dynamic_cast<CLeafAppWin1*>(C)) SetAppCurved(*App);
  });
}

void SetBoxHover(CSWinboxB1& Box) {
  SetStageOf(Box.HoverStage, 1, 1);
  Box.HoverSet = 0;
}

void SetWindowFoldFlat(CFoldB1* Fold) { SetFoldPreset5(Fold, false); }
void SetWindowFoldCurved(CFoldB1* Fold) { SetFoldPreset5(Fold, true); }

void SetWinboxFlat(CSWinboxB1& Box) {
  // The mode is stored as well as applied, because constructors of later groups and applications
  // read it from WindowBox.
  Box.WinboxMode = 0;
  SetAxes(Box, {1, 1, 3}, {1, 0, 0});
  ForEachChild(&Box, [](CLightB* C) {
    if (auto* G = dynamic_cast<CLeafGroupWin1*>(C)) SetGroupFlat(*G);
  });
  SetBoxHover(Box);
  SetWindowFoldFlat(FoldWindow);
}

void SetWinboxCurved(CSWinboxB1& Box) {
  Box.WinboxMode = 1;
  SetAxes(Box, {0, 1, 1}, {1, 0, 0});
  ForEachChild(&Box, [](CLightB* C) {
    if (auto* G = dynamic_cast<CLeafGroupWin1*>(C)) SetGroupCurved(*G);
  });
  SetBoxHover(Box);
  // The fold is the global FoldWindow, whichever box was passed in.
  SetWindowFoldCurved(FoldWindow);
}
