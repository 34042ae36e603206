/*
 * Tests the window box: a scan of a fake window table that builds a tree of program groups,
 * applications and window leaves, together with a handle map and a queue of capture requests. Each
 * test fills Query, calls ScanWindows and inspects the resulting leaves, then often changes the
 * table and scans again. Captures are replaced by fakes that log their calls in CaptureLogs and
 * end when the test says so. Further tests cover layout, placement, the flat and curved presets,
 * the wheel, the refresh pass that wakes captures, shut-down order and drawing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "FakeWindowQuery.h"
#include "render/FrameState.h"
#include "render/Texture.h"
#include "scene/BlockTestKit.h"
#include "scene/DBGLMatrix.h"
#include "scene/OGLFold.h"
#include "windows/LeafGroupWin.h"
#include "windows/LeafWindow.h"
#include "windows/LeafWindowTemp.h"
#include "windows/SWinbox.h"

namespace {

// A leaf's capture as the box sees it: what it was asked, and an end the test
// decides.
struct TFakeCaptureLog {
  int Wakes = 0, Delayed = 0, StopRequests = 0, Undos = 0;
  bool Running = false;
};
// Keyed by handle value. A std::map keeps references to its entries valid while others are added,
// which the fakes and some tests rely on; a log also outlives its capture, so calls can be checked
// after the leaf is gone.
std::map<uintptr_t, TFakeCaptureLog> CaptureLogs;

class CFakeCapture final : public CLeafCapture {
 public:
  explicit CFakeCapture(CLeafWindow1& Leaf)
      : Flags(Leaf.CaptureFlags), Log(CaptureLogs[reinterpret_cast<uintptr_t>(Leaf.Window)]) {}
  void Wake() override { ++Log.Wakes; }
  void SignalDelayedCapture() override {
    Flags.DelayedCapture = 1;
    ++Log.Delayed;
  }
  void RequestStop() override { ++Log.StopRequests; }
  // The capture counts as ended as soon as the test clears Running; no thread is involved, and
  // Stop below ignores its timeout and answers at once.
  bool Ended() override { return !Log.Running; }
  bool Stop(uint32_t) override { return !Log.Running; }
  void UndoWindowChanges() override { ++Log.Undos; }

 private:
  TCaptureFlags& Flags;
  TFakeCaptureLog& Log;
};

// The class nodes, a window fold and one window box over a table of windows.
class WindowBoxTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    WindowQuery = &Query;
    // Leaves get their capture through this factory, so it has to be in place before the first
    // leaf is built.
    NewLeafCapture = [](CLeafWindow1& Leaf) -> std::unique_ptr<CLeafCapture> {
      return std::make_unique<CFakeCapture>(Leaf);
    };
    LeafWindowNode = new CLeafWindow("LeafWindow");
    LeafGroupWinNode = new CLeafGroupWin;
    LeafAppWinNode = new CLeafAppWin;
    BoxNode = new CSWinboxB;
    FoldNode = new CFoldB("FoldB");
    // The fold is made before the box because the flat and curved presets write the fold's fields
    // as well as the box's.
    FoldWindow = NewFold(FoldNode, "FoldWindow");
    Box = new CSWinboxB1(BoxNode, "SWinbox1");
  }
  void TearDown() override {
    // Teardown runs against the order of SetUp: the box with its leaves first, then the fold, then
    // the class nodes they were built on. The window query and the capture logs go after that,
    // since the fakes hold references into the logs.
    Free(Box);
    EXPECT_EQ(WindowBox, nullptr);
    Free(FoldWindow);
    FoldWindow = nullptr;
    for (CLightB* N : std::initializer_list<CLightB*>{FoldNode, BoxNode, LeafAppWinNode, LeafGroupWinNode,
                                                      LeafWindowNode})
      Free(N);
    LeafWindowNode = nullptr;
    LeafGroupWinNode = nullptr;
    LeafAppWinNode = nullptr;
    WindowQuery = nullptr;
    NewLeafCapture = nullptr;
    CaptureLogs.clear();
    BlockTest::TearDown();
  }

  static std::vector<CLeafGroupWin1*> Groups(CLightB* Box) {
    std::vector<CLeafGroupWin1*> Out;
    // The list runs from ChildHead, so the group added last has index 0. A child of another type
    // would show up as a null entry.
    for (CLightB* C = Box->ChildHead; C != nullptr; C = C->NextSibling) Out.push_back(dynamic_cast<CLeafGroupWin1*>(C));
    return Out;
  }
  static std::vector<CLeafAppWin1*> Apps(CLightB* Group) {
    std::vector<CLeafAppWin1*> Out;
    for (CLightB* C = Group->ChildHead; C != nullptr; C = C->NextSibling) Out.push_back(dynamic_cast<CLeafAppWin1*>(C));
    return Out;
  }
  int LeafCount() const {
    int N = 0;
    for (CLightB* G = Box->ChildHead; G != nullptr; G = G->NextSibling)
      for (CLightB* A = G->ChildHead; A != nullptr; A = A->NextSibling)
        for (CLightB* L = A->ChildHead; L != nullptr; L = L->NextSibling) ++N;
    return N;
  }
  static int WakeSets(CLeafWindow1* Leaf) { return CaptureLogs[reinterpret_cast<uintptr_t>(Leaf->Window)].Wakes; }

  CFakeWindowQuery Query;
  CSWinboxB* BoxNode = nullptr;
  CFoldB* FoldNode = nullptr;
  CSWinboxB1* Box = nullptr;
};

// A visible-by-default window of 400 by 300 pixels; unless a test sets Module, its program is
// C:\Programs\app.exe, as the expected group keys show.
TFakeWindow Window(uintptr_t Handle, TWindowPlacement P = NormalAt(100, 100, 500, 400)) {
  TFakeWindow W;
  W.Handle = Handle;
  W.Placement = P;
  return W;
}

TEST_F(WindowBoxTest, TheIgnoreRule) {
  struct TCase {
    const char* What;
    uint32_t Style;
    const char* Class;
    const char* Title;
    bool Owned;
    bool Visible;
    bool Ignored;
  };
  // All three styles include the 0x10000000 visible bit, even in the "invisible" row, so that row
  // is decided by the Visible field and not by the style.
  constexpr uint32_t Overlapped = 0x10CF0000u, Popup = 0x90000000u, Child = 0x50000000u;
  const TCase Cases[] = {
      {"caption-less popup, no title", Popup, "Panel", "", false, true, true},
      {"the same, an XMPLAY class in any case", Popup, "my_XmPlay_skin", "", false, true, false},
      {"caption-less child, no title", Child, "Panel", "", false, true, true},
      {"caption-less popup with a title", Popup, "Panel", "Player", false, true, false},
      {"popup with a caption, no title", Popup | WsCaption, "Panel", "", false, true, false},
      {"BUTTON", Overlapped, "BUTTON", "b", false, true, true},
      {"button", Overlapped, "button", "b", false, true, true},
      {"Button", Overlapped, "Button", "b", false, true, true},
      {"a tooltip class", Overlapped, "tooltips_class32", "t", false, true, true},
      {"a class with HINT", Overlapped, "MyHintWindow", "h", false, true, true},
      {"owned #32770", Overlapped, "#32770", "Open", true, true, true},
      {"unowned #32770", Overlapped, "#32770", "Open", false, true, false},
      {"owned ordinary dialog", Overlapped, "Dialog", "Open", true, true, false},
      {"invisible", Overlapped, "AppWindow", "Main", false, false, true},
  };
  // Serves as the owner for the owned rows and stays at index 0 throughout.
  Query.Add(Window(0x500));
  for (const TCase& C : Cases) {
    TFakeWindow W = Window(0x600);
    W.Style = C.Style;
    W.Class = C.Class;
    W.Title = C.Title;
    W.Owner = C.Owned ? 0x500 : 0;
    W.Visible = C.Visible;
    // Drops the previous row's window, so handle 0x600 names just the current one.
    Query.Windows.resize(1);
    Query.Add(W);
    // The leaf is built directly, without a scan: its constructor already has to settle the ignore
    // rule, the group key and whether there is a capture.
    CLeafWindow1 Leaf(LeafWindowNode, "W:", H(0x600));
    EXPECT_EQ(Leaf.Ignored(), C.Ignored) << C.What;
    EXPECT_EQ(Leaf.GroupKey, C.Ignored ? PopupGroupKey : "C:\\Programs\\app.exe") << C.What;
    EXPECT_EQ(Leaf.Capture == nullptr, C.Ignored) << C.What;
  }
}

TEST_F(WindowBoxTest, GroupsByProgramAndApplicationsByRootOwner) {
  Query.Add(Window(0x100));  // main window of app.exe
  TFakeWindow Dialog = Window(0x200, NormalAt(200, 200, 300, 300));
  // Same root owner as 0x100, so both leaves share one application node; 0xFFFF0010 below has no
  // owner and gets a second application in the same group.
  Dialog.Owner = 0x100;
  Query.Add(Dialog);
  Query.Add(Window(0xFFFF0010u));  // a second main window, high bit set
  TFakeWindow Other = Window(0x400);
  Other.Module = "C:\\Other\\other.exe";
  Query.Add(Other);
  // Its modules cannot be listed: grouped by its root ancestor's class.
  TFakeWindow Hidden = Window(0x500);
  Hidden.ModuleReadable = false;
  Hidden.Class = "Child64";
  Hidden.Root = 0x510;
  Query.Add(Hidden);
  TFakeWindow Root64 = Window(0x510);
  Root64.Class = "Frame64";
  Root64.Visible = false;
  Query.Add(Root64);
  TFakeWindow Tip = Window(0x600);
  Tip.Class = "tooltips_class32";
  Query.Add(Tip);

  ScanWindows(*Box);
  CLeafWindow1* Main = FindWindowLeaf(*Box, H(0x100));
  CLeafWindow1* Owned = FindWindowLeaf(*Box, H(0x200));
  ASSERT_NE(Main, nullptr);
  ASSERT_NE(Owned, nullptr);
  EXPECT_EQ(Owned->Parent, Main->Parent);
  auto* App = static_cast<CLeafAppWin1*>(Main->Parent);
  EXPECT_EQ(App->Name, "256");
  auto* Group = static_cast<CLeafGroupWin1*>(App->Parent);
  EXPECT_EQ(Group->Key, "C:\\Programs\\app.exe");
  EXPECT_EQ(Group->Name, Group->Key);
  ASSERT_EQ(Apps(Group).size(), 2u);
  CLeafWindow1* Second = FindWindowLeaf(*Box, H(0xFFFF0010u));
  ASSERT_NE(Second, nullptr);
  EXPECT_EQ(Second->Parent->Parent, Group);
  // The application's name is the unsigned decimal handle, 4294901776 for 0xFFFF0010, whereas the
  // map files the same handle under the signed key -65520.
  EXPECT_EQ(Second->Parent->Name, "4294901776");

  CLeafWindow1* ByClass = FindWindowLeaf(*Box, H(0x500));
  ASSERT_NE(ByClass, nullptr);
  // The class comes from the root ancestor 0x510, not from the window's own "Child64", and works
  // although that ancestor is invisible and has no leaf.
  EXPECT_EQ(ByClass->GroupKey, "Frame64");
  EXPECT_EQ(FindWindowLeaf(*Box, H(0x510)), nullptr);  // invisible: not listed

  CLeafWindow1* Ignored = FindWindowLeaf(*Box, H(0x600));
  ASSERT_NE(Ignored, nullptr);
  auto* Popups = static_cast<CLeafGroupWin1*>(Ignored->Parent->Parent);
  EXPECT_EQ(Popups->Key, PopupGroupKey);
  EXPECT_EQ(Popups->Hidden, 1);
  EXPECT_EQ(Ignored->CaptureRequest, 0);
  // Groups: app.exe, other.exe, Frame64, the popups.
  EXPECT_EQ(Groups(Box).size(), 4u);
  // Every tracked leaf but the ignored one asks for its first picture.
  EXPECT_EQ(QueueCount(*Box->CaptureQueue), 5);
  EXPECT_EQ(Main->CaptureRequest, 1);
  // Each leaf is filed under its own node.
  EXPECT_EQ(Main->MapNode->Value, Main);
  EXPECT_EQ(Main->MapNode->Key, 0x100);
  EXPECT_EQ(Second->MapNode->Key, WindowKey(H(0xFFFF0010u)));
}

TEST_F(WindowBoxTest, ScanKeepsOnlyVisibleWindowsOnTheDesktop) {
  Query.ProgramWindows = {0x10};
  Query.Add(Window(0x10));  // the program's own window
  TFakeWindow Worker = Window(0x20);
  Worker.Class = "WorkerW";
  Query.Add(Worker);
  TFakeWindow Invisible = Window(0x30);
  Invisible.Visible = false;
  Query.Add(Invisible);
  Query.Add(Window(0x40, NormalAt(100, 100, 100, 400)));      // no width
  Query.Add(Window(0x50, NormalAt(100, 100, 400, 100)));      // no height
  Query.Add(Window(0x60, NormalAt(3000, 100, 3400, 400)));    // right of the desktop
  Query.Add(Window(0x70, NormalAt(-900, -700, -100, -100)));  // above and left of it
  // A minimized window passes the filter although it shows nothing on the desktop.
  TFakeWindow Minimized = Window(0x80, NormalAt(10, 10, 200, 200, SwShowMinimized));
  Minimized.Iconic = true;
  Query.Add(Minimized);
  Query.Add(Window(0x90));

  ScanWindows(*Box);
  EXPECT_EQ(Box->HandleCount, 2);
  for (uintptr_t W : {0x10u, 0x20u, 0x30u, 0x40u, 0x50u, 0x60u, 0x70u})
    EXPECT_EQ(FindWindowLeaf(*Box, H(W)), nullptr) << std::hex << W;
  ASSERT_NE(FindWindowLeaf(*Box, H(0x80)), nullptr);
  // Z indices count the windows kept, not those listed: 0x80 is the eighth in the table but the
  // first to pass, so it gets 0.
  EXPECT_EQ(FindWindowLeaf(*Box, H(0x80))->ZIndex, 0);
  EXPECT_EQ(FindWindowLeaf(*Box, H(0x90))->ZIndex, 1);
  EXPECT_EQ(Box->RescanPending, 0);
}

TEST_F(WindowBoxTest, HiddenWindowsVanishAndComeBackAndDestroyedOnesGoWithTheirGroup) {
  Query.Add(Window(0x100));
  TFakeWindow Other = Window(0x200);
  Other.Module = "C:\\Other\\other.exe";
  Query.Add(Other);
  ScanWindows(*Box);
  CLeafWindow1* Leaf = FindWindowLeaf(*Box, H(0x100));
  ASSERT_NE(Leaf, nullptr);
  EXPECT_GT(Leaf->VisibleSince, 0);
  // A reference into the log, so it follows the count through the scans below.
  const int& Signals = CaptureLogs[0x100].Delayed;
  ASSERT_EQ(Signals, 0);

  Query.Find(H(0x100))->Visible = false;
  ScanWindows(*Box);
  // A hidden window that still exists keeps the very same leaf, marked as vanished; only
  // destruction, tested further down, removes it.
  ASSERT_EQ(FindWindowLeaf(*Box, H(0x100)), Leaf);
  EXPECT_EQ(Leaf->Vanished, 1);
  EXPECT_EQ(Leaf->VisibleSince, 0);

  Query.Find(H(0x100))->Visible = true;
  ScanWindows(*Box);
  EXPECT_EQ(Leaf->Vanished, 0);
  EXPECT_GT(Leaf->VisibleSince, 0);
  // Reappearing requests a delayed picture, signalled to the capture exactly once.
  EXPECT_EQ(Leaf->DelayedCapture, 1);
  EXPECT_EQ(Signals, 1);

  // The hook once woke its capture: coming back asks for no delayed picture.
  Leaf->DelayedCapture = 0;
  Leaf->MinimizeCount = 1;
  Query.Find(H(0x100))->Visible = false;
  ScanWindows(*Box);
  Query.Find(H(0x100))->Visible = true;
  ScanWindows(*Box);
  EXPECT_EQ(Leaf->DelayedCapture, 0);
  EXPECT_EQ(Signals, 1);

  ASSERT_EQ(Groups(Box).size(), 2u);
  // Unlike hiding, this takes the window out of the table, so the scan removes the leaf and then
  // the application and group left empty.
  Query.Destroy(0x200);
  ScanWindows(*Box);
  EXPECT_EQ(FindWindowLeaf(*Box, H(0x200)), nullptr);
  ASSERT_EQ(Groups(Box).size(), 1u);
  EXPECT_EQ(Groups(Box)[0]->Key, "C:\\Programs\\app.exe");
  // Its capture request went with it.
  int Pending = 0;
  for (COuterLink* L = QueuePop(*Box->CaptureQueue); L != NullLink; L = QueuePop(*Box->CaptureQueue)) {
    EXPECT_EQ(L->Target.load(), Leaf);
    // Counts links that still point at a leaf. Both windows had queued a request, so a count of 1
    // shows that the removed leaf's one no longer leads to it.
    Pending += L->Target.load() != nullptr;
    HandleRelease(L);
  }
  EXPECT_EQ(Pending, 1);
  // With a single window left, its node must be the root of the map.
  EXPECT_EQ(Box->WindowMap->RootNode->Value, Leaf);
}

TEST_F(WindowBoxTest, ScanStoresAtMost2001Handles) {
  for (uintptr_t I = 1; I <= 2100; ++I) Query.Add(Window(I * 16));
  ScanWindows(*Box);
  EXPECT_EQ(Box->HandleCount, MaxScanHandles);
  EXPECT_EQ(LeafCount(), MaxScanHandles);
  // Handles are multiples of 16 in listing order, so 2002 * 16 is the first window beyond the
  // limit.
  EXPECT_EQ(FindWindowLeaf(*Box, H(2002 * 16)), nullptr);
}

// The application's layout: each window at its offset from the top-left of
// the union at 128 pixels per unit, and at least as large as the union.
TEST_F(WindowBoxTest, LayoutPlacesWindowsAtTheirScreenOffsets) {
  Query.Add(Window(0x100, NormalAt(100, 50, 900, 650)));
  TFakeWindow Dialog = Window(0x200, NormalAt(300, 200, 600, 400));
  Dialog.Owner = 0x100;
  Query.Add(Dialog);
  ScanWindows(*Box);
  CLeafWindow1* Main = FindWindowLeaf(*Box, H(0x100));
  CLeafWindow1* Dlg = FindWindowLeaf(*Box, H(0x200));
  auto* App = static_cast<CLeafAppWin1*>(Main->Parent);
  // The order matters for the calls below: laying out the head child also runs the base layout and
  // fills W.Need.
  ASSERT_EQ(App->ChildHead, Dlg);  // added last, so first

  TBoxLayout W{};
  TVec3 Pos{}, Room{10, 10, 10};
  TChildBox X;
  App->LayoutChild(Dlg, W, Dlg->Layout, App->Margins, App->Margins, 0, App->Align, 0, 0, 0.5, Pos, Room, X);
  EXPECT_EQ(App->Bounds.Left, 100);
  EXPECT_EQ(App->Bounds.Top, 50);
  EXPECT_EQ(App->Bounds.Right, 900);
  EXPECT_EQ(App->Bounds.Bottom, 650);
  // The dialog lies 200 pixels right of and 150 below the union's corner at (100, 50): 200 / 128 =
  // 1.5625 and 150 / 128 = 1.171875.
  EXPECT_DOUBLE_EQ(X.Pos[0], 1.5625);
  EXPECT_DOUBLE_EQ(X.Pos[1], 1.171875);
  // The union is 800 by 600 pixels, which is 6.25 by 4.6875 units.
  EXPECT_GE(W.Need[0], 6.25);
  EXPECT_GE(W.Need[1], 4.6875);
  EXPECT_GE(W.Need[2], 3.0);
  const TVec3 Need = W.Need;
  App->LayoutChild(Main, W, Main->Layout, App->Margins, App->Margins, 0, App->Align, 0, 0, 0.5, Pos, Room, X);
  EXPECT_DOUBLE_EQ(X.Pos[0], 0);
  EXPECT_DOUBLE_EQ(X.Pos[1], 0);
  // Deeper in Z order, further from the viewer.
  EXPECT_DOUBLE_EQ(X.Pos[2], -Main->ZIndex / 100.0 - Main->Ordinal / 1000.0);
  EXPECT_LT(X.Pos[2], -Dlg->ZIndex / 100.0 - 1e-6 - 0.0);
  EXPECT_EQ(W.Need, Need);  // only the head runs the base layout

  // The union is taken once per frame: a window that moved is seen by the
  // next frame's layout.
  Query.Find(H(0x100))->Rect = {0, 0, 900, 650};
  App->LayoutChild(Dlg, W, Dlg->Layout, App->Margins, App->Margins, 0, App->Align, 0, 0, 0.5, Pos, Room, X);
  // Still the old edge, because the frame has not advanced since the union was taken.
  EXPECT_EQ(App->Bounds.Left, 100);
  NextFrame();
  App->LayoutChild(Dlg, W, Dlg->Layout, App->Margins, App->Margins, 0, App->Align, 0, 0, 0.5, Pos, Room, X);
  EXPECT_EQ(App->Bounds.Left, 0);
  // The union now starts at x = 0, so the dialog's offset grows from 200 to 300 pixels without the
  // dialog having moved.
  EXPECT_DOUBLE_EQ(X.Pos[0], 300 / 128.0);
}

TEST_F(WindowBoxTest, BoundsAtNegativeCoordinatesAndOfMinimizedOrHiddenWindows) {
  // A monitor left of and above the primary one.
  Query.Add(Window(0x100, NormalAt(-1900, -1000, -1100, -400)));
  TFakeWindow B = Window(0x200, NormalAt(-1600, -900, -200, -100));
  B.Owner = 0x100;
  Query.Add(B);
  // The desktop has to reach into negative coordinates, or the scan would drop both windows as
  // lying outside it.
  Query.Area = {-1920, -1080, 3200, 2104};
  ScanWindows(*Box);
  auto* App = static_cast<CLeafAppWin1*>(FindWindowLeaf(*Box, H(0x100))->Parent);
  UpdateAppBounds(*App);
  // The union takes the smallest left and top and the largest right and bottom: -1900 and -1000
  // from the first window, -200 and -100 from the second.
  EXPECT_EQ(App->Bounds.Left, -1900);
  EXPECT_EQ(App->Bounds.Top, -1000);
  EXPECT_EQ(App->Bounds.Right, -200);
  EXPECT_EQ(App->Bounds.Bottom, -100);
  const TWindowRect Rel = ToAppCoords(*App, {-1600, -900, -200, -100});
  // Application coordinates subtract the union's corner: -1600 + 1900 = 300, -900 + 1000 = 100 and
  // -200 + 1900 = 1700.
  EXPECT_EQ(Rel.Left, 300);
  EXPECT_EQ(Rel.Top, 100);
  EXPECT_EQ(Rel.Right, 1700);

  // Minimized: placed by its last normal placement, computed once.
  TFakeWindow& Main = *Query.Find(H(0x100));
  Main.Iconic = true;
  Main.Placement.ShowCmd = SwShowMinimized;
  // The far-off rectangle of a minimized window; if it entered the union, Left would become
  // -32000.
  Main.Rect = {-32000, -32000, -31840, -31970};
  ScanWindows(*Box);
  UpdateAppBounds(*App);
  EXPECT_EQ(App->Bounds.Left, -1900);
  EXPECT_EQ(App->Bounds.Top, -1000);
  CLeafWindow1* Leaf = FindWindowLeaf(*Box, H(0x100));
  EXPECT_EQ(Leaf->ScreenRectValid, 1);
  // A later move of the hidden window does not change the kept rectangle.
  Main.Placement.NormalPosition = {0, 0, 10, 10};
  // Even the placement the rectangle was derived from is replaced here. ScreenRectValid is set, so
  // the kept rectangle must win.
  Leaf->LastPlacement = Main.Placement;
  UpdateAppBounds(*App);
  EXPECT_EQ(Leaf->ScreenRect.Left, -1900);
}

TEST_F(WindowBoxTest, WindowPlacementToRect) {
  struct TCase {
    uint32_t Show;
    uint32_t Flags;
    int32_t MaxX, MaxY;
    TWindowRect Want;
  };
  // Three outcomes: the hide and plain show commands give an empty rectangle, normal and minimized
  // ones the normal position, and maximized ones, or minimized with the restore-to-maximized flag,
  // the maximized area. That area measures 1280 by 994 in each row; a position of (-1, -1) is
  // replaced by (-4, -4), giving 1276 and 990 as the far edges.
  const TCase Cases[] = {
      {SwHide, 0, 0, 0, {0, 0, 0, 0}},
      {SwShow, 0, 0, 0, {0, 0, 0, 0}},
      {SwShowNA, 0, 0, 0, {0, 0, 0, 0}},
      {SwShowNormal, 0, 0, 0, {10, 20, 310, 220}},
      {SwRestore, 0, 0, 0, {10, 20, 310, 220}},
      {SwShowMinimized, 0, 0, 0, {10, 20, 310, 220}},
      {SwShowMinNoActive, WpfRestoreToMaximized, 5, 6, {5, 6, 1285, 1000}},
      {SwShowMaximized, 0, 5, 6, {5, 6, 1285, 1000}},
      {SwShowMaximized, 0, -1, -1, {-4, -4, 1276, 990}},
  };
  for (const TCase& C : Cases) {
    TWindowPlacement P = NormalAt(10, 20, 310, 220, C.Show);
    P.Flags = C.Flags;
    P.MaxX = C.MaxX;
    P.MaxY = C.MaxY;
    const TWindowRect R = WindowPlacementToRect(P);
    // Compared as vectors so that a failure prints all four edges together.
    EXPECT_EQ(std::vector<int32_t>({R.Left, R.Top, R.Right, R.Bottom}),
              std::vector<int32_t>({C.Want.Left, C.Want.Top, C.Want.Right, C.Want.Bottom}))
        << "show " << C.Show;
  }
}

TEST_F(WindowBoxTest, FullScreenIsATopmostPopupOverAWholeDisplayMode) {
  constexpr uint32_t Popup = WsPopup | 0x10000000u;  // WS_VISIBLE
  struct TCase {
    const char* What;
    uint32_t Style, ExStyle;
    TWindowRect Normal;
    bool Want;
  };
  const TCase Cases[] = {
      {"the largest mode", Popup, WsExTopmost, {0, 0, 1280, 1024}, true},
      {"a smaller mode", Popup, WsExTopmost, {0, 0, 800, 600}, true},
      {"no mode's size", Popup, WsExTopmost, {0, 0, 1024, 768}, false},
      {"moved off the corner", Popup, WsExTopmost, {1, 0, 1281, 1024}, false},
      {"not topmost", Popup, 0, {0, 0, 1280, 1024}, false},
      {"an overlapped window", 0x10CF0000u, WsExTopmost, {0, 0, 1280, 1024}, false},
  };
  // 1024 by 768 is left out on purpose, so a window of that size covers no listed mode.
  const TScreenModes Modes{{800, 600}, {1280, 1024}};
  uintptr_t Handle = 0x100;
  for (const TCase& C : Cases) {
    // Earlier windows stay in the table, so each row takes a fresh handle, starting at 0x101.
    TFakeWindow W = Window(++Handle, NormalAt(C.Normal.Left, C.Normal.Top, C.Normal.Right, C.Normal.Bottom));
    W.Style = C.Style;
    W.ExStyle = C.ExStyle;
    Query.Add(W);
    CLeafWindow1 Leaf(LeafWindowNode, "W", H(Handle));
    EXPECT_EQ(IsFullScreenWindow(Leaf, Modes), C.Want) << C.What;
    // The check also records its result in the leaf's capture flags.
    EXPECT_EQ(Leaf.CaptureFlags.FullScreen, C.Want ? 1 : 0) << C.What;
    EXPECT_FALSE(IsFullScreenWindow(Leaf, {})) << C.What << ", no modes read";
    // A repeated check has to clear the flag again; after the matching rows it was 1 until this
    // call with an empty mode list.
    EXPECT_EQ(Leaf.CaptureFlags.FullScreen, 0) << C.What;
  }
}

TEST_F(WindowBoxTest, CurvedModeBendsGroupsOnAQuarticInDepth) {
  struct TCase {
    int32_t Index;
    double Dz;
  };
  // The shift is 0.1 * (Index - 2)^4, zero at index 2: index 5 gives 0.1 * 81 = 8.1. Index 300
  // gives 0.1 * 298^4 = 788615041.6, and since 298^4 exceeds 32 bits the power has to be computed
  // in a wider type.
  const TCase Cases[] = {{2, 0}, {0, 1.6}, {4, 1.6}, {1, 0.1}, {5, 8.1}, {300, 788615041.6}};
  for (const TCase& C : Cases) {
    TJoint J = ZeroJoint;
    J.TranslationAbsolute = {1, 2, 3};
    // In flat mode the depth stays at 3, so the same joint can be reused for the curved call.
    Box->AdjustChildJoint(nullptr, J, C.Index, 10);
    EXPECT_EQ(J.TranslationAbsolute[2], 3) << "flat, index " << C.Index;
    SetWinboxCurved(*Box);
    Box->AdjustChildJoint(nullptr, J, C.Index, 10);
    // The tolerance grows with the expected shift, because an absolute 1e-9 is finer than a double
    // can resolve near 788 million.
    EXPECT_NEAR(J.TranslationAbsolute[2], 3 + C.Dz, 1e-9 * (1 + C.Dz)) << "curved, index " << C.Index;
    EXPECT_EQ(J.TranslationAbsolute[0], 1);
    SetWinboxFlat(*Box);
  }
}

// Every layout field the presets write, of one block.
struct TLayoutFields {
  uint8_t LayoutMode;
  TAxisBytes Align, Grow;
  uint8_t StateFromTrail;
  double Proportion;
  int32_t HoverSteps, HoverVariant, HoverSet, StateSteps, StateVariant, StateSet;
  int64_t HoverLength, StateLength;
  bool operator==(const TLayoutFields&) const = default;
};
TLayoutFields FieldsOf(const CBasicB& B) {
  // Fills the struct by position, so the order must match its declaration. Many neighbours are
  // int32_t, and two swapped ones would still compile.
  return {B.LayoutMode, B.Align, B.GrowToFit, B.StateFromTrail, B.Proportion, B.HoverStage.Steps,
          B.HoverStage.Variant, B.HoverSet, B.StateStage.Steps, B.StateStage.Variant, B.StateSet,
          B.HoverStage.StepLength, B.StateStage.StepLength};
}

TEST_F(WindowBoxTest, FlatCurvedFlatRestoresEveryLayoutField) {
  Query.Add(Window(0x100));
  TFakeWindow Other = Window(0x200);
  Other.Module = "C:\\Other\\other.exe";
  Query.Add(Other);
  ScanWindows(*Box);
  auto* Group = Groups(Box)[0];
  auto* App = Apps(Group)[0];
  const auto Snapshot = [&] {
    return std::vector<TLayoutFields>{FieldsOf(*Box), FieldsOf(*Group), FieldsOf(*App), FieldsOf(*Groups(Box)[1])};
  };
  // Index 1 holds a group's flat fields and index 2 an application's; the check at the end reuses
  // them for the nodes made while curved.
  const auto Flat = Snapshot();
  EXPECT_EQ(Box->Align, (TAxisBytes{1, 1, 3}));
  EXPECT_EQ(Group->Align, (TAxisBytes{0, 1, 1}));
  EXPECT_EQ(App->StateSet, 5);
  EXPECT_EQ(App->HoverStage.StepLength, 400000);
  EXPECT_EQ(App->StateStage.StepLength, 400000);
  EXPECT_EQ(FoldWindow->FoldMode, 3);
  EXPECT_EQ(FoldWindow->Preset, 5);
  EXPECT_EQ(FoldWindow->AlignMask, 4);
  // A copy, since the switch to curved may rewrite the stage in place.
  const CStage FlatStage = FoldWindow->FoldStage;

  SetWinboxCurved(*Box);
  EXPECT_EQ(Box->WinboxMode, 1);
  EXPECT_EQ(Box->Align, (TAxisBytes{0, 1, 1}));
  EXPECT_EQ(Group->Align, (TAxisBytes{1, 0, 1}));
  EXPECT_EQ(App->Align, (TAxisBytes{1, 0, 1}));
  EXPECT_EQ(App->StateSet, 7);
  EXPECT_EQ(FoldWindow->FoldMode, 4);
  // A group and application made while curved are curved.
  TFakeWindow Third = Window(0x300);
  Third.Module = "C:\\Third\\third.exe";
  Query.Add(Third);
  ScanWindows(*Box);
  auto* NewGroup = static_cast<CLeafGroupWin1*>(FindWindowLeaf(*Box, H(0x300))->Parent->Parent);
  auto* NewApp = static_cast<CLeafAppWin1*>(FindWindowLeaf(*Box, H(0x300))->Parent);
  EXPECT_EQ(FieldsOf(*NewGroup), FieldsOf(*Group));
  EXPECT_EQ(FieldsOf(*NewApp), FieldsOf(*App));

  // The switch back has to reach every group and application in the tree, including those that
  // were never flat before.
  SetWinboxFlat(*Box);
  EXPECT_EQ(Snapshot(), Flat);
  EXPECT_EQ(FieldsOf(*NewGroup), Flat[1]);
  EXPECT_EQ(FieldsOf(*NewApp), Flat[2]);
  EXPECT_EQ(FoldWindow->FoldMode, 3);
  EXPECT_EQ(FoldWindow->AlignMask, 4);
  EXPECT_EQ(FoldWindow->FoldStage.Steps, FlatStage.Steps);
  EXPECT_EQ(FoldWindow->FoldStage.Variant, FlatStage.Variant);
  EXPECT_EQ(FoldWindow->FoldStage.StepLength, FlatStage.StepLength);
}

class WheelTest : public WindowBoxTest {
 protected:
  void SetUp() override {
    WindowBoxTest::SetUp();
    // Three programs; the first group is the one added last.
    for (uintptr_t I = 1; I <= 3; ++I) {
      TFakeWindow W = Window(I * 0x100);
      W.Module = "C:\\P" + std::to_string(I) + ".exe";
      Query.Add(W);
    }
    ScanWindows(*Box);
    G = Groups(Box);
    ASSERT_EQ(G.size(), 3u);
    // Any value other than -1 would do: -1 is what the wheel writes into the group it brings to
    // the front, so the tests can tell which one was picked.
    for (CLeafGroupWin1* Each : G) Each->Ordinal = 10;
  }
  // The wheel's kick is an offset written into a block's placement joint; Y and Z read its current
  // value.
  static double Y(CBasicB* B) { return B->PlacementJoint.Current.TranslationAbsolute[1]; }
  static double Z(CBasicB* B) { return B->PlacementJoint.Current.TranslationAbsolute[2]; }
  std::vector<CLeafGroupWin1*> G;
};

TEST_F(WheelTest, TowardsTheUserBringsTheNextGroupAndKicksTheFrontOne) {
  // A negative delta of 120 is one wheel notch towards the user.
  Box->HandleWheel(nullptr, -120, 0);
  EXPECT_EQ(G[1]->Ordinal, -1);
  // All three joints are shifted together, so the offset is not just an animation on its way from
  // one value to another.
  for (TJoint* J : {&G[0]->PlacementJoint.From, &G[0]->PlacementJoint.Current, &G[0]->PlacementJoint.Target})
    EXPECT_EQ(J->TranslationAbsolute[1], -1.0);
  EXPECT_EQ(Y(G[1]), 0);
  EXPECT_EQ(Y(G[2]), 0);
}

TEST_F(WheelTest, AwayFromTheUserBringsThePreviousGroupAndKicksIt) {
  SetWinboxCurved(*Box);
  // Unordered siblings: the previous of the first is none, so order them as
  // the process does, from the first.
  Box->StartChild = G[0];
  G[0]->Ordinal = 0;
  Box->HandleWheel(nullptr, 120, 0);
  // Stepping back from the first group wraps round to the last one.
  EXPECT_EQ(G[2]->Ordinal, -1);
  // In this curved case the kick is 5.0 in depth and lands on the group brought forward; the flat
  // case above put -1.0 in height on the group that was leaving.
  EXPECT_EQ(Z(G[2]), 5.0);
  EXPECT_EQ(G[2]->PlacementJoint.Target.TranslationAbsolute[2], 5.0);
  EXPECT_EQ(Z(G[0]), 0);
}

TEST_F(WheelTest, WithTheRightButtonStepsWithinTheHoveredApplicationsGroup) {
  // A second application in the last group.
  TFakeWindow Second = Window(0x310);
  Second.Module = "C:\\P3.exe";
  Query.Add(Second);
  // The new window belongs to program 3, whose group is G[0], so that group now holds two
  // applications, the newer one at index 0.
  ScanWindows(*Box);
  auto* P3 = static_cast<CLeafGroupWin1*>(FindWindowLeaf(*Box, H(0x300))->Parent->Parent);
  auto AppsOf = Apps(P3);
  ASSERT_EQ(AppsOf.size(), 2u);
  for (CLeafAppWin1* A : AppsOf) A->Ordinal = 10;
  Query.RightButton = true;
  // Frame.HoverLink tells the wheel which application is under the pointer; it is released below,
  // before the applications are freed.
  HandleAssign(Frame.HoverLink, AppsOf[1]);
  Box->HandleWheel(nullptr, -120, 0);
  // The hovered application's group steps from its first application on.
  EXPECT_NE(AppsOf[0]->Ordinal, -1);
  EXPECT_EQ(AppsOf[0]->Ordinal == -1 ? AppsOf[0] : AppsOf[1], AppsOf[1]);
  EXPECT_EQ(AppsOf[1]->Ordinal, -1);
  // With the right button held, the step must stay inside one group: no group gets the -1 mark and
  // none is shifted.
  const auto NoGroupMoved = [this] {
    for (CLeafGroupWin1* Each : G) {
      EXPECT_NE(Each->Ordinal, -1);
      EXPECT_EQ(Y(Each), 0);  // no kick with the right button
    }
  };
  NoGroupMoved();
  HandleRelease(Frame.HoverLink);
  // Not over an application: within the first group.
  AppsOf[1]->Ordinal = 10;
  Box->HandleWheel(nullptr, 120, 0);
  NoGroupMoved();
}

TEST_F(WindowBoxTest, RefreshHandsOnOneRequestPerPassAndNoneWhileUploadsBackUp) {
  for (uintptr_t I = 1; I <= 3; ++I) Query.Add(Window(I * 0x100));
  ScanWindows(*Box);
  ASSERT_EQ(QueueCount(*Box->CaptureQueue), 3);
  std::vector<uint32_t> Sleeps;
  // Stands in for the pause of the refresh thread: it notes the length and returns at once. True
  // means carry on; false, used at the end, makes the pass return false.
  const TRefreshSleep Record = [&Sleeps](uint32_t Ms) {
    Sleeps.push_back(Ms);
    return true;
  };
  // Sums over the three leaves, so a pass that wakes more than one would show up.
  const auto Woken = [&] {
    int N = 0;
    for (uintptr_t I = 1; I <= 3; ++I) N += WakeSets(FindWindowLeaf(*Box, H(I * 0x100)));
    return N;
  };
  // The second argument is the upload backlog. At 20 or more the pass leaves the queue alone; 19,
  // tried further down, lets one request through.
  EXPECT_TRUE(WinboxRefreshPass(*Box->CaptureQueue, 20, false, Record));
  EXPECT_TRUE(WinboxRefreshPass(*Box->CaptureQueue, 35, false, Record));
  EXPECT_EQ(Woken(), 0);
  EXPECT_EQ(QueueCount(*Box->CaptureQueue), 3);
  // Held back, it still pauses briefly instead of spinning.
  EXPECT_EQ(Sleeps, (std::vector<uint32_t>{BacklogPollMilliseconds, BacklogPollMilliseconds}));

  Sleeps.clear();
  EXPECT_TRUE(WinboxRefreshPass(*Box->CaptureQueue, 19, false, Record));
  EXPECT_EQ(Woken(), 1);
  EXPECT_EQ(QueueCount(*Box->CaptureQueue), 2);
  // With uploads still waiting and a request served, the pass does not pause at all.
  EXPECT_TRUE(Sleeps.empty());
  // The oldest request first: the first window listed.
  EXPECT_EQ(WakeSets(FindWindowLeaf(*Box, H(0x100))), 1);

  // A leaf whose request was already taken is not woken again.
  FindWindowLeaf(*Box, H(0x200))->CaptureRequest = 0;
  // The request is taken off the queue but wakes nobody. With a backlog of 0 the pass pauses
  // first, for 1000 ms when the third argument is true and 2000 ms when it is false.
  EXPECT_TRUE(WinboxRefreshPass(*Box->CaptureQueue, 0, true, Record));
  EXPECT_EQ(Woken(), 1);
  EXPECT_EQ(Sleeps, (std::vector<uint32_t>{1000}));
  EXPECT_TRUE(WinboxRefreshPass(*Box->CaptureQueue, 0, false, Record));
  EXPECT_EQ(Woken(), 2);
  EXPECT_EQ(Sleeps, (std::vector<uint32_t>{1000, 2000}));
  // Idle: 2 s before and 2 s after; a stop cuts the pass short.
  Sleeps.clear();
  EXPECT_TRUE(WinboxRefreshPass(*Box->CaptureQueue, 0, false, Record));
  // The second pause comes from finding the queue empty; the passes above had a request to take
  // and paused only once.
  EXPECT_EQ(Sleeps, (std::vector<uint32_t>{2000, 2000}));
  EXPECT_FALSE(WinboxRefreshPass(*Box->CaptureQueue, 0, false, [](uint32_t) { return false; }));
}

// The refresh thread pops and wakes while the GUI thread removes leaves:
// a removed leaf is never woken (under ASan a late wake is a use after free).
TEST_F(WindowBoxTest, RemovedLeavesAreNeverWoken) {
  std::atomic<bool> Stop{false};
  std::atomic<int> Passes{0};
  std::thread Refresh([&] {
    while (!Stop) {
      // The pause returns immediately, so passes follow each other without rest and meet the
      // removals as often as possible.
      WinboxRefreshPass(*Box->CaptureQueue, 0, false, [](uint32_t) { return true; });
      ++Passes;
    }
  });
  for (int Round = 0; Round < 40; ++Round) {
    // The round is added above the low 16 bits, and 25 * 0x100 stays below 0x10000, so no handle
    // is used twice and each round builds new leaves.
    for (uintptr_t I = 1; I <= 25; ++I) Query.Add(Window(I * 0x100 + static_cast<uintptr_t>(Round) * 0x10000));
    ScanWindows(*Box);
    for (CLightB* G = Box->ChildHead; G != nullptr; G = G->NextSibling)
      for (CLightB* A = G->ChildHead; A != nullptr; A = A->NextSibling)
        for (CLightB* L = A->ChildHead; L != nullptr; L = L->NextSibling)
          QueuePushCapture(*Box->CaptureQueue, static_cast<CLeafWindow1*>(L));
    // All the windows disappear while their requests are still queued, so this scan removes leaves
    // that the other thread may be about to wake.
    Query.Windows.clear();
    ScanWindows(*Box);
    ASSERT_EQ(LeafCount(), 0);
  }
  Stop = true;
  // The thread uses the box's queue, so it must have finished before TearDown frees the box.
  Refresh.join();
  EXPECT_GT(Passes.load(), 0);
  EXPECT_EQ(Box->WindowMap->RootNode, Box->WindowMap->NilNode);
}

// The GUI thread never waits for a capture: a removed leaf whose thread still
// runs is out of the map and the tree at once and freed by a later scan;
// at shut-down a thread that does not end leaves its leaf leaked, and only
// stopped leaves have their window changes undone.
TEST_F(WindowBoxTest, RemovedLeavesGoOnceTheirCapturesEnded) {
  Query.Add(Window(0x100));
  Query.Add(Window(0x200));
  ScanWindows(*Box);
  ASSERT_EQ(CaptureThreadCount.load(), 2);
  // From here on the fake reports that it has not ended, like a thread busy in a capture.
  CaptureLogs[0x100].Running = true;
  Query.Destroy(0x100);
  ScanWindows(*Box);
  EXPECT_EQ(FindWindowLeaf(*Box, H(0x100)), nullptr);
  EXPECT_EQ(LeafCount(), 1);
  EXPECT_EQ(CaptureLogs[0x100].StopRequests, 1);
  // The leaf waits in this list, and its capture still counts as a running thread, until a scan
  // finds that it has ended.
  ASSERT_EQ(Box->EndingLeaves.size(), 1u);
  ScanWindows(*Box);
  EXPECT_EQ(Box->EndingLeaves.size(), 1u);
  EXPECT_EQ(CaptureThreadCount.load(), 2);
  CaptureLogs[0x100].Running = false;
  ScanWindows(*Box);
  EXPECT_TRUE(Box->EndingLeaves.empty());
  EXPECT_EQ(CaptureThreadCount.load(), 1);

  Query.Add(Window(0x300));
  ScanWindows(*Box);
  // The pointer is fetched now because the map no longer knows the leaf after the shut-down.
  CLeafWindow1* Stuck = FindWindowLeaf(*Box, H(0x300));
  CaptureLogs[0x300].Running = true;
  // False reports that at least one capture did not end, here that of 0x300; the leaf of 0x200
  // stopped and stays in the tree.
  EXPECT_FALSE(StopAllCaptures(*Box));
  EXPECT_EQ(FindWindowLeaf(*Box, H(0x300)), nullptr);
  EXPECT_EQ(LeafCount(), 1);
  EXPECT_EQ(CaptureLogs[0x200].Undos, 1);
  EXPECT_EQ(CaptureLogs[0x300].Undos, 0);
  EXPECT_EQ(CaptureLogs[0x300].StopRequests, 1);
  // The test ends the leaked thread itself so the leaf can go.
  CaptureLogs[0x300].Running = false;
  // The box has let go of this leaf, so TearDown would not free it.
  Free(Stuck);
}

// A click on a leaf's picture starts its ghost; with no effect tree to fly
// in, the window is asked back at once.
TEST_F(WindowBoxTest, AClickOnALeafAsksItsWindowBack) {
  struct CRecorder final : CWindowRestorer {
    std::vector<TWindowHandle> Asked;
    void RequestRestore(TWindowHandle Window) override { Asked.push_back(Window); }
  } Restorer;
  SetWindowRestorer(&Restorer);
  Query.Add(Window(0x100));
  ScanWindows(*Box);
  FindWindowLeaf(*Box, H(0x100))->HandleLeftDown(nullptr, 10, 10);
  // The restorer is a local object, so it is unregistered before it goes out of scope.
  SetWindowRestorer(nullptr);
  EXPECT_EQ(Restorer.Asked, (std::vector<TWindowHandle>{H(0x100)}));
}

// Freeing the box frees the leaves before the queue that still links them.
TEST_F(WindowBoxTest, DestroyStopsThePlatformBeforeTheTreeQueueAndMap) {
  struct CRecorder final : CWinboxPlatform {
    CSWinboxB1* Box;
    // Points at a variable of the test, because the recorder belongs to the box and is destroyed
    // along with it.
    int* LeavesAtStop;
    bool Stop() override {
      *LeavesAtStop = Box->ChildHead != nullptr && Box->CaptureQueue != nullptr ? 1 : 0;
      return true;
    }
  };
  // -1 means Stop was never called, 0 that the leaves or the queue were already gone, and 1 that
  // both were still there.
  int LeavesAtStop = -1;
  Query.Add(Window(0x100));
  ScanWindows(*Box);
  auto P = std::make_unique<CRecorder>();
  P->Box = Box;
  P->LeavesAtStop = &LeavesAtStop;
  Box->Platform = std::move(P);
  Free(Box);
  // TearDown frees Box, so the freed one is replaced by a new box.
  Box = new CSWinboxB1(BoxNode, "SWinbox1");
  EXPECT_EQ(LeavesAtStop, 1);
}

}  // namespace

namespace {

// An owned window's placement history moves only when its root owner gets
// minimized; an unowned one tracks its own at every scan.
TEST_F(WindowBoxTest, PlacementTrackingFollowsTheRootOwner) {
  Query.Add(Window(0x100, NormalAt(100, 100, 500, 400)));
  TFakeWindow D = Window(0x200, NormalAt(150, 150, 300, 250));
  D.Owner = 0x100;
  Query.Add(D);
  ScanWindows(*Box);
  CLeafWindow1* Main = FindWindowLeaf(*Box, H(0x100));
  CLeafWindow1* Dlg = FindWindowLeaf(*Box, H(0x200));
  EXPECT_EQ(Dlg->RootOwner, H(0x100));

  // Both windows move by 20 pixels, but only the owner's history follows: its previous position
  // 100 becomes the last placement and 120 the current one.
  Query.Find(H(0x100))->Placement = NormalAt(120, 100, 520, 400);
  Query.Find(H(0x200))->Placement = NormalAt(170, 150, 320, 250);
  ScanWindows(*Box);
  EXPECT_EQ(Main->Placement.NormalPosition.Left, 120);
  EXPECT_EQ(Main->LastPlacement.NormalPosition.Left, 100);
  EXPECT_EQ(Main->NormalTracked, 1);
  EXPECT_EQ(Dlg->RootOwnerPlacement.NormalPosition.Left, 120);

  // The owner is minimized: the dialog's own history moves once.
  Query.Find(H(0x100))->Placement.ShowCmd = SwShowMinimized;
  Query.Find(H(0x100))->Iconic = true;
  ScanWindows(*Box);
  EXPECT_TRUE(IsMinimizedShow(Main->Placement.ShowCmd));
  EXPECT_EQ(Main->LastPlacement.NormalPosition.Left, 120);
  EXPECT_EQ(Main->NormalTracked, 0);
  EXPECT_TRUE(IsMinimizedShow(Dlg->RootOwnerPlacement.ShowCmd));
  EXPECT_EQ(Dlg->Placement.NormalPosition.Left, 170);
  // 150 is from the first scan. The dialog's own move to 170 was left unrecorded by the second
  // scan and is taken up only now, when its owner is minimized.
  EXPECT_EQ(Dlg->LastPlacement.NormalPosition.Left, 150);
  // While minimized the main window's last normal placement stays.
  Query.Find(H(0x100))->Placement.NormalPosition.Left = 999;
  ScanWindows(*Box);
  EXPECT_EQ(Main->LastPlacement.NormalPosition.Left, 120);
  // The current placement still follows the window, while the last normal one is frozen at 120.
  EXPECT_EQ(Main->Placement.NormalPosition.Left, 999);
}

// A window leaf's body is its picture at the size of its screen rectangle,
// not the default cube; the ghost draws its leaf the same way.
TEST_F(WindowBoxTest, LeafDrawsItsPictureAtItsScreenSize) {
  CRecordingKit Kit;
  DrawKit = &Kit;
  TTexture Picture;
  Picture.GLName = 17;
  Picture.TexKind = 1;
  Picture.TexWidth = 512;
  Picture.TexHeight = 128;
  Picture.Box = {0, 256, 1, 64};
  CLeafWindow1 Leaf(LeafWindowNode, "W:Notepad", nullptr);
  // Measures 256 by 64 pixels, set by hand because a leaf without a window handle has none to ask.
  Leaf.ScreenRect = {100, 50, 356, 114};
  const TMatrix M = Translation(3, 2, -10);

  struct TCase {
    const char* What;
    TTexture* Shown;
    uint8_t Valid;
    int Vertices;
  };
  for (const TCase C : {TCase{"picture", &Picture, 1, 4}, TCase{"not uploaded yet", &Picture, 0, 0},
                        TCase{"no picture", nullptr, 0, 0}}) {
    SCOPED_TRACE(C.What);
    // The recorder is shared by the three cases, so the calls of the previous one are dropped
    // first.
    Kit.Calls.clear();
    Picture.Valid = C.Valid;
    Leaf.Picture = C.Shown;
    Leaf.DrawBody(&Leaf, {2, 0.5, 0.25}, {1, 1, 1}, 0, M);
    // A picture that is ready is drawn as one quad of four vertices; without one, or before it is
    // uploaded, the leaf draws nothing rather than falling back to a cube.
    EXPECT_EQ(Kit.Count(CRecordingKit::ECall::Vertex), C.Vertices);
    if (C.Vertices == 0) continue;
    TMatrix Scaled;
    // The expected matrix is the one passed in, scaled by the block's size of 2, 0.5 and 0.25.
    MatrixScaleCopy(Scaled, M, 2, 0.5, 0.25);
    int Loads = 0;
    for (const CRecordingKit::TCall& Call : Kit.Calls) {
      if (Call.Kind == CRecordingKit::ECall::Bind) {
        EXPECT_EQ(Call.V[0], 17);
      }
      if (Call.Kind != CRecordingKit::ECall::LoadMatrix) continue;
      ++Loads;
      for (size_t I = 0; I < 16; ++I) EXPECT_DOUBLE_EQ(Call.Matrix[I], Scaled[I]) << I;
    }
    // Guards the loop above, which would also pass if no matrix had been loaded.
    EXPECT_EQ(Loads, 1);
  }
  // The texture is a local of this test, so the leaf drops its pointer before its destructor runs.
  Leaf.Picture = nullptr;
}

}  // namespace
