/*
 * Mirrors one desktop window as a scene leaf: its state is read through WindowQuery, it is sorted
 * into a group, captured and drawn as a textured quad. The constructor reads root owner and
 * placement before it classifies the window, and the outcome decides whether a capture is made.
 * TrackWindowPlacement refreshes the placements later and keeps the one from before a minimize,
 * which WindowPlacementToRect can still turn into a rectangle. WindowQuery must be set before a
 * leaf with a window handle is made.
 */
#include "windows/LeafWindow.h"

#include <array>
#include <string_view>

#include "render/Primitives.h"
#include "render/Texture.h"
#include "scene/Clock.h"
#include "shared/HelperProtocol.h"
#include "windows/LeafWindowTemp.h"

namespace {

std::string UpperAscii(std::string S) {
  // Changes a to z alone, whatever the locale; other bytes pass through.
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return S;
}

void ReadPlacement(TWindowHandle Wnd, TWindowPlacement& P) {
  // Read into a temporary, so a failed query leaves P as it was.
  TWindowPlacement Read;
  if (WindowQuery->Placement(Wnd, Read)) P = Read;
}

// Owner chains are acyclic on Windows; the bound only keeps a broken
// answer from spinning.
constexpr int MaxOwnerChain = 1024;

}  // namespace

CLeafWindow::CLeafWindow(const TBlockIdentifier& Name) : CBasicB(nullptr, Name) { CaptureThreadCount = 0; }

CLeafWindow1::CLeafWindow1(CLightB* Owner, const TBlockIdentifier& Name, TWindowHandle Wnd)
    : CBasicB(Owner, Name) {
  Level = 1;
  BodyAlpha = 1.0;
  NoLabel = 1;
  Window = Wnd;
  FocusOrdered = 1;
  // A leaf without a window keeps its default placements and gets no capture.
  if (Wnd == nullptr) return;
  RootOwner = GetRootOwner(Wnd);
  ReadPlacement(Wnd, Placement);
  LastPlacement = Placement;
  SavedPlacement = Placement;
  ReadPlacement(RootOwner, RootOwnerPlacement);
  VisibleSince = TimeMicroseconds();
  // Needs RootOwner, which it compares with the window.
  ClassifyWindow(*this);
  if (!Ignored() && NewLeafCapture != nullptr) {
    Capture = NewLeafCapture(*this);
    if (Capture != nullptr) ++CaptureThreadCount;
  }
}

CLeafWindow1::~CLeafWindow1() {
  // Done before the early return, so a leaf without a capture frees its ghosts too.
  FreeWindowGhosts(this);
  if (Capture == nullptr) return;
  Capture->RequestStop();
  // The count drops only once the thread has ended; a capture that outlasts the wait stays
  // counted.
  if (Capture->Stop(CaptureStopMilliseconds)) {
    Capture.reset();
    --CaptureThreadCount;
  } else {
    // The thread still runs on it: leaking beats a use after free.
    static_cast<void>(Capture.release());
  }
}

void CLeafWindow1::DrawBody(CBasicB* Block, const TVec3& Size, const TColor3f& /*Colour*/, uint8_t /*Highlighted*/,
                            const TMatrix& Matrix) {
  // The picture comes from Block, not from this object; a block of another type draws nothing.
  const auto* Leaf = dynamic_cast<const CLeafWindow1*>(Block);
  if (Leaf == nullptr) return;
  // A picture not yet uploaded has no texture to bind.
  const TTexture* Shown = Leaf->Picture != nullptr && Leaf->Picture->Valid != 0 ? Leaf->Picture : nullptr;
  const TWindowRect& R = Leaf->ScreenRect;
  DrawWindowPictureQuad(Shown, R.Right - R.Left, R.Bottom - R.Top, Size, Matrix);
}

void CLeafWindow1::HandleLeftDown(TWindowHandle Wnd, int32_t X, int32_t Y) {
  CBasicB::HandleLeftDown(Wnd, X, Y);
  if (Window != nullptr) SpawnWindowGhost(*this, Window, LastPlacement);
}

CLeafWindow1* NewWindowLeaf(CLightB* ClassNode, const TBlockIdentifier& Name, TWindowHandle Wnd) {
  return new CLeafWindow1(ClassNode, Name, Wnd);
}

// Climbs until a window has no owner or names itself: for A owned by B owned by C the result is C,
// and an unowned window is its own root.
TWindowHandle GetRootOwner(TWindowHandle Wnd) {
  TWindowHandle Root = Wnd;
  for (int I = 0; I < MaxOwnerChain; ++I) {
    TWindowHandle Next = WindowQuery->Owner(Root);
    if (Next == nullptr || Next == Root) break;
    Root = Next;
  }
  return Root;
}

TWindowHandle GetRootAncestor(TWindowHandle Wnd) {
  TWindowHandle Root = WindowQuery->RootAncestor(Wnd);
  return Root != nullptr ? Root : Wnd;
}

std::string GetWindowProcessPath(TWindowHandle Wnd) {
  std::string Path;
  // When the module path cannot be read, the root ancestor's class name serves as the group key
  // instead.
  if (WindowQuery->ModulePath(Wnd, Path)) return Path;
  return WindowQuery->ClassName(GetRootAncestor(Wnd));
}

bool IsIgnoredClassName(const std::string& ClassName) {
  static constexpr std::array<std::string_view, 11> Ignored{
      "TOOLTIPS_CLASS32", "TOOLTIPS_CLASS", "BASEBAR", "DV2CONTROLHOST", "DESKTOP USER PICTURE", "BUTTON",
      "CICEROUIWNDFRAME", "RUNDLL", "SYSFADER", "MSOCOMMANDBARSHADOW", "MSOCOMMANDBARPOPUP"};
  // Whole names are compared: "Button" matches and "ButtonBar" does not. Entries in the table must
  // be upper case.
  const std::string Upper = UpperAscii(ClassName);
  for (const std::string_view N : Ignored)
    if (Upper == N) return true;
  return false;
}

void ClassifyWindow(CLeafWindow1& Leaf) {
  const TWindowHandle W = Leaf.Window;
  const uint32_t Style = WindowQuery->Style(W);
  const std::string Class = WindowQuery->ClassName(W);
  const std::string Title = WindowQuery->Title(W);
  const std::string UpperClass = UpperAscii(Class);
  bool Ignore = false;
  // The caption style consists of two bits, so the masked value is compared with the whole: a
  // window with just a border has no caption. An untitled popup or child of that kind is ignored,
  // save for the one class name exempted here.
  if ((Style & WsCaption) != WsCaption && (Style & (WsPopup | WsChild)) != 0 && Title.empty() &&
      UpperClass.find("XMPLAY") == std::string::npos)
    Ignore = true;
  if (IsIgnoredClassName(Class)) Ignore = true;
  if (UpperClass.find("HINT") != std::string::npos) Ignore = true;
  // A '#' in the class name counts only for a window that has another window as its root owner.
  if (Class.find('#') != std::string::npos && Leaf.RootOwner != W) Ignore = true;
  if (!Ignore && !WindowQuery->IsVisible(W)) Ignore = true;
  Leaf.GroupKey = Ignore ? std::string(PopupGroupKey) : GetWindowProcessPath(W);
}

void TrackOwnPlacement(CLeafWindow1& Leaf) {
  if (IsMinimizedShow(Leaf.Placement.ShowCmd)) {
    // While the window is temporarily restored, its real placement would not read as minimized, so
    // the saved one stands in.
    if (Leaf.TempRestored != 0) {
      Leaf.Placement = Leaf.SavedPlacement;
    } else {
      ReadPlacement(Leaf.Window, Leaf.Placement);
    }
    Leaf.NormalTracked = 0;
  } else {
    // The previous reading is kept before the new one replaces it. If the readings go normal, then
    // minimized, LastPlacement holds the normal one, and later calls take the branch above and
    // leave it alone.
    Leaf.LastPlacement = Leaf.Placement;
    ReadPlacement(Leaf.Window, Leaf.Placement);
    Leaf.NormalTracked = IsMinimizedShow(Leaf.Placement.ShowCmd) ? 0 : 1;
  }
}

void TrackWindowPlacement(CLeafWindow1& Leaf) {
  Leaf.RootOwner = GetRootOwner(Leaf.Window);
  if (Leaf.RootOwner == Leaf.Window) {
    TrackOwnPlacement(Leaf);
    Leaf.RootOwnerPlacement = Leaf.Placement;
  } else if (IsMinimizedShow(Leaf.RootOwnerPlacement.ShowCmd)) {
    if (Leaf.OwnerTempRestored != 0) {
      Leaf.RootOwnerPlacement = Leaf.OwnerSavedPlacement;
    } else {
      ReadPlacement(Leaf.RootOwner, Leaf.RootOwnerPlacement);
    }
  } else {
    ReadPlacement(Leaf.RootOwner, Leaf.RootOwnerPlacement);
    // An owned window's own placement is read here when its root owner has turned minimized since
    // the last call and no normal placement is tracked.
    if (IsMinimizedShow(Leaf.RootOwnerPlacement.ShowCmd) && Leaf.NormalTracked == 0) TrackOwnPlacement(Leaf);
  }
}

// Judges the saved placement, not the current one, and stores the answer in the capture flags,
// clearing an earlier yes. A topmost popup from (0, 0) to (1920, 1080) passes if Modes lists 1920
// by 1080; an empty list gives false.
bool IsFullScreenWindow(CLeafWindow1& Leaf, const TScreenModes& Modes) {
  const TWindowRect& R = Leaf.SavedPlacement.NormalPosition;
  bool FullScreen = false;
  if (R.Left == 0 && R.Top == 0 && (WindowQuery->ExStyle(Leaf.Window) & WsExTopmost) != 0 &&
      (WindowQuery->Style(Leaf.Window) & WsPopup) != 0) {
    for (const auto& [Width, Height] : Modes) FullScreen |= R.Right == Width && R.Bottom == Height;
  }
  Leaf.CaptureFlags.FullScreen = FullScreen ? 1 : 0;
  return FullScreen;
}

TWindowRect WindowPlacementToRect(const TWindowPlacement& P) {
  const auto Maximized = [&P] {
    int32_t X = P.MaxX, Y = P.MaxY;
    // Both at -1 means no maximized position is set, so the frame is placed outside the edge.
    // Frame metrics of 8 and 8 with a work area of 1920 by 1040 give (-8, -8, 1912, 1032).
    if (X == -1 && Y == -1) {
      const auto F = WindowQuery->FrameMetrics();
      X = -F[0];
      Y = -F[1];
    }
    const auto S = WindowQuery->WorkAreaSize();
    return TWindowRect{X, Y, X + S[0], Y + S[1]};
  };
  switch (P.ShowCmd) {
    case SwShowNormal:
    case SwShowNoActivate:
    case SwRestore:
      return P.NormalPosition;
    case SwShowMinimized:
    case SwMinimize:
    case SwShowMinNoActive:
      // A window minimized from the maximized state returns to that state, so its rectangle is the
      // maximized one.
      return (P.Flags & WpfRestoreToMaximized) != 0 ? Maximized() : P.NormalPosition;
    case SwShowMaximized:
      return Maximized();
    default:
      // Any other show command, such as hide, yields an all-zero rectangle.
      return TWindowRect{};
  }
}
