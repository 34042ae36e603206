// The main window's input routing and its helpers, driven through the real
// window procedure of a real main window.
#include "render/win/RendererFixture.h"
#include "app/win/ProgramGlobals.h"

namespace {

using RendererTest = RendererFixture;

// The fixture leaves WindowProcReady at 1, so the test turns it off. The press over Win would
// otherwise activate that fold, and the failure message would set ThreadFailed.
TEST_F(RendererTest, NothingIsHandledBeforeStartUpIsDone) {
  CInputBlock* Block = NewBlock("B");
  PointerOver(Block, Win);
  WindowProcReady = 0;
  EXPECT_EQ(Send(WM_ERASEBKGND), 1);
  Send(WM_LBUTTONDOWN, 0, At(5, 5));
  Send(WM_THREADFAILED, 1, 0);
  EXPECT_EQ(ActiveFold, Desk);
  EXPECT_EQ(Block->LeftDowns, 0);
  EXPECT_FALSE(ThreadFailed);
}

// The fixture starts with Desk active, so a press over Win meets an inactive fold. That press is
// used up by the switch; only the next one, after the button has come up, reaches the block and
// fills PressedLink.
TEST_F(RendererTest, FirstClickIntoAnotherFoldOnlyActivatesIt) {
  CInputBlock* Block = NewBlock("B");
  PointerOver(Block, Win);
  Send(WM_LBUTTONDOWN, 0, At(5, 5));
  EXPECT_EQ(ActiveFold, Win);
  EXPECT_EQ(Block->LeftDowns, 0);
  Send(WM_LBUTTONUP, 0, At(5, 5));  // clears the new fold's busy flag only
  EXPECT_EQ(Block->LeftUps, 0);
  Send(WM_LBUTTONDOWN, 0, At(5, 5));
  EXPECT_EQ(Block->LeftDowns, 1);
  EXPECT_EQ(R->PressedLink->Target.load(), Block);
  EXPECT_EQ(Win->PressTime, R->FrameTime.load());
}

// The last position is kept in the globals LastMoveX and LastMoveY, which TearDown sets back to 0.
// A first move to (0, 0) therefore already counts as a repeat.
TEST_F(RendererTest, RepeatedMovesAtOnePlaceAreDropped) {
  CInputBlock* Block = NewBlock("P");
  HandleAssign(R->PressedLink, Block);
  Send(WM_MOUSEMOVE, 0, At(0, 0));  // the first one at the start position too
  EXPECT_EQ(Block->Moves, 0);
  Send(WM_MOUSEMOVE, 0, At(5, 7));
  Send(WM_MOUSEMOVE, 0, At(5, 7));
  EXPECT_EQ(Block->Moves, 1);
  EXPECT_EQ(R->PointerX, 5);
  // Window messages count y from the top, the renderer from the bottom, so a y of 7 becomes Height
  // - 7.
  EXPECT_EQ(R->PointerY, R->Space.Height - 7);
  Send(WM_MOUSEMOVE, 0, At(6, 7));
  EXPECT_EQ(Block->Moves, 2);
}

// A drag becomes wheel steps of 120, negative when the pointer moves down.
TEST_F(RendererTest, DragOnEmptySpaceScrollsTheContent) {
  CInputBlock* Content = NewBlock("Desktop");
  AttachFoldContent(Desk, Content, Content, 6);
  PointerOver(nullptr, Desk);
  // WM_SCENEWHEEL acts only with the cursor over the main window.
  SetCursorPos(R->Space.ProbePoints[4].x, R->Space.ProbePoints[4].y);
  // Messages sent straight to the procedure do not change the thread's key state, so the held
  // button has to be set by hand.
  LeftButtonHeld(true);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 100));
  ASSERT_EQ(R->ScrollArmed, 1);
  Send(WM_MOUSEMOVE, MK_LBUTTON, At(100, 125));
  EXPECT_EQ(Content->Wheel, std::vector<int>{-120});  // one step per move
  // The anchor moves 20 pixels towards the pointer, not onto it. With the pointer at 125 it goes
  // from 100 to 120; with the pointer at 90 it goes from 120 back to 100.
  EXPECT_EQ(R->ScrollAnchorY, 120);
  Send(WM_MOUSEMOVE, MK_LBUTTON, At(100, 90));
  EXPECT_EQ(Content->Wheel, (std::vector<int>{-120, 120}));
  EXPECT_EQ(R->ScrollAnchorY, 100);
  LeftButtonHeld(false);
  // No button-up message is sent: a move with the button no longer held is enough to disarm
  // scrolling, and it adds no wheel step.
  Send(WM_MOUSEMOVE, 0, At(100, 150));
  EXPECT_EQ(R->ScrollArmed, 0);
  EXPECT_EQ(Content->Wheel.size(), 2u);
}

TEST_F(RendererTest, PressOnABlockDoesNotArmScrolling) {
  CInputBlock* Block = NewBlock("Icon");
  PointerOver(Block, Desk);
  Send(WM_LBUTTONDOWN, 0, At(10, 10));
  EXPECT_EQ(R->ScrollArmed, 0);
  // A block that the desktop provider reports as an empty slot counts as empty space, so the same
  // press now arms scrolling.
  Fakes->Desktop.EmptySlot = [](CBasicB*) { return true; };
  Send(WM_LBUTTONDOWN, 0, At(10, 10));
  EXPECT_EQ(R->ScrollArmed, 1);
}

TEST_F(RendererTest, TypeToSearchEditsTheText) {
  for (char Ch : std::string("ab")) Send(WM_CHAR, static_cast<WPARAM>(Ch));
  EXPECT_TRUE(SearchMode);
  EXPECT_EQ(SearchText, "ab");
  // 8 is backspace. Two of them empty "ab", and removing the last character also ends the search.
  Send(WM_CHAR, 8);
  Send(WM_CHAR, 8);
  EXPECT_FALSE(SearchMode);
  EXPECT_EQ(SearchText, "");
  Send(WM_CHAR, 'x');
  Send(WM_CHAR, '.');
  EXPECT_EQ(SearchText, "x.");
  // 13 is the Enter key's character; it ends the search mode.
  Send(WM_CHAR, 13);
  EXPECT_FALSE(SearchMode);
  Send(WM_CHAR, 'q');  // a new search starts empty
  EXPECT_EQ(SearchText, "q");
}

TEST_F(RendererTest, SearchStopsInOtherFoldsAndWhileRenaming) {
  Send(WM_CHAR, 'a');
  ActiveFold = Win;
  Send(WM_CHAR, 'b');
  EXPECT_FALSE(SearchMode);
  ActiveFold = Desk;
  CInputBlock* Icon = NewBlock("Icon");
  FocusChild(Desk, Icon);
  // With its caret at 0 the icon takes the text itself, so 'c' goes to it and starts no search.
  Icon->Caret = 0;
  Send(WM_CHAR, 'c');
  EXPECT_FALSE(SearchMode);
  EXPECT_EQ(Icon->Chars, 1);
}

TEST_F(RendererTest, CharactersTypedWithTheWindowsKeyAreNoText) {
  CInputBlock* Icon = NewBlock("Icon");
  FocusChild(Desk, Icon);
  BYTE Keys[256];
  GetKeyboardState(Keys);
  // The high bit marks a key as down. The other entries keep the values just read, and the key is
  // released again below because the table belongs to the thread and would carry over into later
  // tests.
  Keys[VK_LWIN] = 0x80;
  SetKeyboardState(Keys);
  Send(WM_CHAR, 'd');
  Keys[VK_LWIN] = 0;
  SetKeyboardState(Keys);
  EXPECT_FALSE(SearchMode);
  EXPECT_EQ(Icon->Chars, 0);
  // The same character with the key up reaches the icon, which shows that the Windows key alone
  // held back the first one.
  Send(WM_CHAR, 'd');
  EXPECT_EQ(Icon->Chars, 1);
}

TEST_F(RendererTest, KeysGoToTheFocusedBlock) {
  CInputBlock* Icon = NewBlock("Icon");
  FocusChild(Desk, Icon);
  Send(WM_KEYDOWN, 'A');
  Send(WM_SYSKEYDOWN, VK_MENU);
  EXPECT_EQ(Icon->Keys, 2);
}

TEST_F(RendererTest, DeadTargetsAreNoBlocks) {
  // Not made with NewBlock, because TearDown frees everything in Blocks and this one is freed
  // here, while the focus, press, pick and hover links still refer to it.
  auto* Block = new CInputBlock("Dead");
  FocusChild(Desk, Block);
  HandleAssign(R->PressedLink, Block);
  PointerOver(Block, Desk);
  Free(Block);
  for (UINT Message : {WM_KEYDOWN, WM_SYSKEYDOWN, WM_CHAR}) Send(Message, 'A');
  Send(WM_MOUSEMOVE, 0, At(3, 4));
  Send(WM_LBUTTONDOWN, 0, At(3, 4));
  Send(WM_LBUTTONUP, 0, At(3, 4));
  Send(WM_RBUTTONDOWN, 0, At(3, 4));
  Send(WM_RBUTTONUP, 0, At(3, 4));
  Send(WM_LBUTTONDBLCLK, 0, At(3, 4));
  Send(WM_RBUTTONDBLCLK, 0, At(3, 4));
  // The window procedure turns an exception from a handler into ThreadFailed, so this flag would
  // show one from any message above.
  EXPECT_FALSE(ThreadFailed);
  EXPECT_EQ(HitBlock(), nullptr);
}

TEST_F(RendererTest, RightPressOverNothingOpensTheBackgroundMenu) {
  // Static, so that a lambda without captures can count in it, and set to 0 on each run because a
  // static outlives the test.
  static int Menus;
  Menus = 0;
  Fakes->ContextMenu.Background = [] { ++Menus; };
  CInputBlock* Block = NewBlock("B");
  PointerOver(nullptr, Desk);
  Send(WM_RBUTTONDOWN, 0, At(1, 1));
  EXPECT_EQ(Menus, 1);
  PointerOver(Block, Desk);
  Send(WM_RBUTTONDOWN, 0, At(1, 1));
  EXPECT_EQ(Menus, 1);
  EXPECT_EQ(Block->RightDowns, 1);
}

TEST_F(RendererTest, DoubleClickOnEmptySpaceChangesTheLayout) {
  static int Arrange, Toggle;
  Arrange = Toggle = 0;
  Fakes->Desktop.Cycle = [] { ++Arrange; };
  Fakes->WindowBox.Toggle = [] { ++Toggle; };
  PointerOver(nullptr, Desk);
  Send(WM_LBUTTONDBLCLK, 0, At(1, 1));
  EXPECT_EQ(Arrange, 1);
  PointerOver(nullptr, Win);
  Send(WM_LBUTTONDBLCLK, 0, At(1, 1));  // only activates the window fold
  EXPECT_EQ(Toggle, 0);
  // The activating click left the fold busy; the button-up clears that, so the next double click
  // can act.
  Send(WM_LBUTTONUP, 0, At(1, 1));
  Send(WM_LBUTTONDBLCLK, 0, At(1, 1));
  EXPECT_EQ(Toggle, 1);

  CInputBlock* Shelf = NewBlock("ControlsUp");
  auto* Control = new CInputBlock("ORIENT");
  Shelf->AddChild(Control);
  // A block below the ControlsUp shelf swallows the double click: it gets no call, takes no focus
  // and does not toggle the layout.
  FoldAccess.ControlsUp = Shelf;
  PointerOver(Control, Win);
  Send(WM_LBUTTONDBLCLK, 0, At(1, 1));
  EXPECT_EQ(Control->DoubleClicks, 0);
  EXPECT_EQ(Win->Focus(), nullptr);
  CInputBlock* Block = NewBlock("B");
  PointerOver(Block, Win);
  Send(WM_LBUTTONDBLCLK, 0, At(1, 1));
  EXPECT_EQ(Block->DoubleClicks, 1);
  EXPECT_EQ(Win->RepeatCount, 1);
  EXPECT_EQ(Toggle, 1);
}

TEST_F(RendererTest, ThreadFailureEndsTheLoopWithoutThrowing) {
  EXPECT_NO_THROW(Send(WM_THREADFAILED, 1, 0));
  EXPECT_TRUE(ThreadFailed);
  MSG Message;
  // Taking WM_QUIT out of the queue proves that a message loop would end.
  EXPECT_TRUE(PeekMessageA(&Message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// Send calls the window procedure directly, so an exception that escaped it would surface in
// EXPECT_NO_THROW.
TEST_F(RendererTest, AFailingHandlerEndsTheRunInsteadOfUnwinding) {
  CInputBlock* Icon = NewBlock("Icon");
  Icon->ThrowOnKey = true;
  FocusChild(Desk, Icon);
  EXPECT_NO_THROW(Send(WM_KEYDOWN, 'A'));
  EXPECT_TRUE(ThreadFailed);
}

TEST_F(RendererTest, MainWindowIsATopmostPopupNamedWithTheVersion) {
  char Title[64] = {};
  GetWindowTextA(MainWindow, Title, sizeof Title);
  EXPECT_EQ(std::string(Title), std::string("Vorlane ") + ProgramVersion);
  // Single bits are tested because Windows may add styles of its own.
  EXPECT_NE(GetWindowLongA(MainWindow, GWL_STYLE) & WS_POPUP, 0);
  EXPECT_NE(GetWindowLongA(MainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

TEST_F(RendererTest, PlacementWithAnUnchangedSizeChangesNothing) {
  const RECT Before = R->Space.WindowRect;
  // Moves the window without resizing it. UpdatePlacement must then neither move it back nor
  // refresh the stored rectangle.
  SetWindowPos(MainWindow, nullptr, Before.left + 7, Before.top + 9, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  R->ReadDesktopArea();
  R->UpdatePlacement();
  RECT Now{};
  GetWindowRect(MainWindow, &Now);
  EXPECT_EQ(Now.left, Before.left + 7);
  EXPECT_EQ(R->Space.WindowRect.left, Before.left);
}

TEST_F(RendererTest, PlacementFitsTheWorkArea) {
  RECT Work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &Work, 0);
  // A stored width that cannot match the work area forces a full placement.
  R->Space.Width = 1;
  R->UpdatePlacement();
  const TSpace& S = R->Space;
  EXPECT_EQ(S.Width, Work.right - Work.left);
  EXPECT_EQ(S.Height, Work.bottom - Work.top);
  EXPECT_EQ(R->ViewRect[2], S.Width);
  EXPECT_EQ(S.ProbePoints[0].x, Work.left + 1);
  EXPECT_EQ(S.ProbePoints[2].y, Work.bottom - 1);
  EXPECT_EQ(S.ProbePoints[4].x, (Work.left + Work.right) / 2);
  // The inner probes lie a twentieth of the size from the edges: for a work area 1920 wide
  // starting at 0, x is 96, while probe 4 is at 960 and probe 0 at 1.
  EXPECT_EQ(S.ProbePoints[5].x, Work.left + S.Width / 20);
  EXPECT_EQ(S.ProbePoints[7].y, Work.bottom - S.Height / 20);
}

TEST_F(RendererTest, TickerStopsOnRequest) {
  ASSERT_TRUE(R->StartTicker());
  const DWORD Start = GetTickCount();
  EXPECT_TRUE(R->StopTicker(2000));
  // Well under the 2000 ms limit, so the ticker ended because it was asked to and not at the end
  // of the wait.
  EXPECT_LT(GetTickCount() - Start, 1000u);
  EXPECT_FALSE(R->Ticker.Running());
}

TEST_F(RendererTest, TickerFailureReachesTheWindowAsAMessage) {
  // Set before the ticker starts, since the ticker's thread is the one that runs into it.
  Fakes->DragDrop.RePress = []() -> bool { throw std::runtime_error("ticker"); };
  ASSERT_TRUE(R->StartTicker());
  const DWORD Start = GetTickCount();
  MSG Message;
  // The failure arrives as a message, so this thread must dispatch while it waits; the time limit
  // keeps a lost message from hanging the test.
  while (!ThreadFailed && GetTickCount() - Start < 3000) {
    while (PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&Message);
    Sleep(5);
  }
  EXPECT_TRUE(ThreadFailed);
  EXPECT_TRUE(R->StopTicker(2000));  // it has ended on its own
}

// Globals, because a hook procedure is given no pointer of the caller's.
HHOOK KeyHook;
std::vector<std::pair<DWORD, bool>> KeysSeen;

LRESULT CALLBACK RecordKeys(int Code, WPARAM W, LPARAM L) {
  if (Code == HC_ACTION) {
    const auto* Key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(L);
    KeysSeen.emplace_back(Key->vkCode, W == WM_KEYUP || W == WM_SYSKEYUP);
  }
  return CallNextHookEx(KeyHook, Code, W, L);
}

TEST_F(RendererTest, WinDIsFourKeyEvents) {
  KeysSeen.clear();
  KeyHook = SetWindowsHookExA(WH_KEYBOARD_LL, RecordKeys, GetModuleHandleA(nullptr), 0);
  ASSERT_NE(KeyHook, nullptr);
  SendWinD();
  const DWORD Start = GetTickCount();
  MSG Message;
  // Windows calls a low-level keyboard hook on the thread that installed it, and only while that
  // thread handles messages. Without this loop nothing would be recorded; after two seconds a
  // missing event shows as a mismatch below.
  while (KeysSeen.size() < 4 && GetTickCount() - Start < 2000) {
    while (PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&Message);
    Sleep(5);
  }
  UnhookWindowsHookEx(KeyHook);
  const std::vector<std::pair<DWORD, bool>> Expected = {
      {VK_LWIN, false}, {'D', false}, {'D', true}, {VK_LWIN, true}};
  EXPECT_EQ(KeysSeen, Expected);
}

TEST(SingleInstance, FindsAnotherProcessOfTheSameFile) {
  // One byte more than the call may fill, and zeroed, so the path stays terminated even if it is
  // cut off.
  char Own[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, Own, MAX_PATH);
  // This process, seen as if it were another one.
  EXPECT_TRUE(OtherInstanceRunning(Own, 0));
  // With its own process id left out, the running test no longer counts as another instance.
  EXPECT_FALSE(OtherInstanceRunning(Own, GetCurrentProcessId()));
  EXPECT_FALSE(OtherInstanceRunning("C:\\no\\such\\Vorlane.exe", GetCurrentProcessId()));
}

TEST(HelperStart, StartedMeansAResultAbove32) {
  // 32 and 33 lie on either side of the limit: 32 is still a failure.
  for (auto [Result, Started] : {std::pair<INT_PTR, bool>{0, false}, {32, false}, {33, true}}) {
    Helper.HelperStartResult = Result;
    EXPECT_EQ(IsHelperStarted(), Started) << Result;
  }
  // There is no fixture here to put the global back.
  Helper.HelperStartResult = 0;
}

}  // namespace
