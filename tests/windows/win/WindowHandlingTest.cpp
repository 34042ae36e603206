// What the window leaf does to other programs' windows: the layered style of
// the start-up capture, the restore after a click, the icon lookup; and that
// a window which does not answer is left alone without stalling us.
#include <gtest/gtest.h>

#include <windows.h>

#include "windows/win/LayeredTrick.h"
#include "windows/win/TempRestore.h"
#include "windows/win/WindowIcon.h"
#include "windows/win/WindowQueries.h"
#include "windows/win/WindowRestore.h"

namespace {

// What TestProc answers to WM_GETICON, and only for windows that carry the "AnswerIcon" property.
// A test that sets it must clear it again before it destroys the icon, or a later window could
// hand out a dead handle.
HICON AnsweredIcon = nullptr;

// Default handling for everything but WM_GETICON, whose reply is the icon handle itself. Without a
// property or an icon the question falls through to DefWindowProcA like the rest.
LRESULT CALLBACK TestProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_GETICON && AnsweredIcon != nullptr && GetPropA(Window, "AnswerIcon") != nullptr) {
    return reinterpret_cast<LRESULT>(AnsweredIcon);
  }
  return DefWindowProcA(Window, Message, WParam, LParam);
}

// The result of RegisterClassA is not looked at: a second call with the same name fails and the
// class keeps the icon of its first registration. A test that needs a class icon must therefore
// bring a class name of its own. The returned pointer is the one passed in.
const char* ClassWith(HICON Icon, const char* Name) {
  WNDCLASSA Class{};
  Class.lpfnWndProc = TestProc;
  Class.hInstance = GetModuleHandleA(nullptr);
  Class.hIcon = Icon;
  Class.lpszClassName = Name;
  RegisterClassA(&Class);
  return Name;
}

// The default argument is evaluated at every call, so the class exists before the first window
// needs it and later registrations simply fail. The window belongs to the calling thread, which
// has to dispatch its messages and destroy it.
HWND MakeWindow(const char* Class = ClassWith(nullptr, "VorlaneWindowTest"), DWORD ExStyle = 0) {
  return CreateWindowExA(ExStyle, Class, "Test window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                         nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Dispatches at least once, even for 0 ms. The unsigned difference survives a wrap of the tick
// count: from 0xFFFFFFF0 to 0x10 it still gives 32 ms.
void Pump(DWORD Milliseconds) {
  const DWORD Start = GetTickCount();
  do {
    MSG M;
    while (PeekMessageA(&M, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&M);
    Sleep(5);
  } while (GetTickCount() - Start < Milliseconds);
}

// For conditions on windows of the calling thread: another thread can only change them while this
// one dispatches, so each test of Done follows a 10 ms pump. Done is asked once more after the
// deadline.
template <class F>
bool PumpUntil(F&& Done, DWORD Milliseconds) {
  const DWORD Start = GetTickCount();
  while (GetTickCount() - Start < Milliseconds) {
    Pump(10);
    if (Done()) return true;
  }
  return Done();
}

// A window whose thread stops answering messages until released.
class CBusyWindow {
 public:
  // The events exist before the thread starts, since Body uses them. Waiting for Made means that
  // Window is set, shown as asked and already silent, or about to be, when a test gets the object.
  explicit CBusyWindow(int ShowCommand) : Show(ShowCommand) {
    Made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Thread = CreateThread(nullptr, 0, Body, this, 0, nullptr);
    WaitForSingleObject(Made, 5000);
  }
  // Body wakes on Release and destroys the window itself, because only the thread that created a
  // window may do so. The handles are closed after that wait, as Body still uses the events.
  ~CBusyWindow() {
    SetEvent(Release);
    WaitForSingleObject(Thread, 5000);
    CloseHandle(Thread);
    CloseHandle(Made);
    CloseHandle(Release);
  }
  HWND Window = nullptr;

 private:
  static DWORD WINAPI Body(LPVOID P) {
    auto* Self = static_cast<CBusyWindow*>(P);
    Self->Window = MakeWindow();
    // MakeWindow creates the window visible, so SW_HIDE and SW_MINIMIZE take effect only here.
    ShowWindow(Self->Window, Self->Show);
    // Works off the messages of creating and showing the window before the thread falls silent.
    Pump(100);
    SetEvent(Self->Made);
    WaitForSingleObject(Self->Release, 20000);  // busy: no messages
    DestroyWindow(Self->Window);
    return 0;
  }
  int Show;
  HANDLE Made, Release, Thread;
};

// Three things are checked: the style is added once, undoing it removes that one bit and not a
// saved copy of the whole style, and a window that was layered before is not touched.
TEST(LayeredTrick, AddsAndRemovesOnlyItsOwnLayeredStyle) {
  HWND Plain = MakeWindow();
  TLayeredTrick Trick;
  ASSERT_TRUE(ApplyLayeredTrick(Plain, Trick));
  EXPECT_NE(GetWindowLongA(Plain, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  BYTE Alpha = 0;
  DWORD Flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(Plain, nullptr, &Alpha, &Flags));
  // 254 of 255 is all but opaque, so the window looks the same while it is layered.
  EXPECT_EQ(Alpha, 254);
  EXPECT_EQ(Flags, static_cast<DWORD>(LWA_ALPHA));
  EXPECT_FALSE(ApplyLayeredTrick(Plain, Trick));  // once

  // The window changes its own style meanwhile: that change stays.
  SetWindowLongA(Plain, GWL_EXSTYLE, GetWindowLongA(Plain, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
  EXPECT_TRUE(UndoLayeredTrick(Plain, Trick));
  const LONG After = GetWindowLongA(Plain, GWL_EXSTYLE);
  EXPECT_EQ(After & WS_EX_LAYERED, 0);
  EXPECT_NE(After & WS_EX_TOOLWINDOW, 0);
  EXPECT_FALSE(Trick.Applied);

  // A window layered by its program keeps its style and its attributes.
  HWND Layered = MakeWindow(ClassWith(nullptr, "VorlaneWindowTest"), WS_EX_LAYERED);
  SetLayeredWindowAttributes(Layered, 0, 100, LWA_ALPHA);
  TLayeredTrick Skipped;
  EXPECT_FALSE(ApplyLayeredTrick(Layered, Skipped));
  // Undoing a trick that was never applied succeeds and does nothing: the alpha stays at the
  // program's 100.
  EXPECT_TRUE(UndoLayeredTrick(Layered, Skipped));
  EXPECT_NE(GetWindowLongA(Layered, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  ASSERT_TRUE(GetLayeredWindowAttributes(Layered, nullptr, &Alpha, &Flags));
  EXPECT_EQ(Alpha, 100);

  DestroyWindow(Plain);
  DestroyWindow(Layered);
}

TEST(LayeredTrick, ABusyWindowIsLeftAsItIs) {
  CBusyWindow Busy(SW_SHOWNORMAL);
  TLayeredTrick Trick;
  EXPECT_FALSE(ApplyLayeredTrick(Busy.Window, Trick));
  EXPECT_FALSE(Trick.Applied);
  // Reading the style sends the window no message, so this check cannot hang on the busy thread.
  EXPECT_EQ(GetWindowLongA(Busy.Window, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
}

TEST(RestoreAndActivate, AClickedWindowComesBackAsItWasAndInFront) {
  HWND Maximized = MakeWindow();
  HWND Normal = MakeWindow();
  HWND Other = MakeWindow();
  // Minimized from the maximized state, this window has to come back maximized, whereas Normal has
  // to come back at its plain size.
  ShowWindow(Maximized, SW_SHOWMAXIMIZED);
  ShowWindow(Maximized, SW_MINIMIZE);
  ShowWindow(Normal, SW_MINIMIZE);
  // Puts a third window in front, so that the foreground checks below can only pass through the
  // restore.
  SetForegroundWindow(Other);
  Pump(100);
  ASSERT_TRUE(IsIconic(Maximized));
  ASSERT_TRUE(IsIconic(Normal));

  CWindowRestoreWorker Worker;
  Worker.RequestRestore(Maximized);
  // The windows belong to this thread, so it must keep dispatching while the worker's request is
  // carried out; a plain sleep would make them look busy.
  EXPECT_TRUE(PumpUntil([&] { return !IsIconic(Maximized) && GetForegroundWindow() == Maximized; }, 3000));
  EXPECT_TRUE(IsZoomed(Maximized));
  Worker.RequestRestore(Normal);
  EXPECT_TRUE(PumpUntil([&] { return !IsIconic(Normal) && GetForegroundWindow() == Normal; }, 3000));
  EXPECT_FALSE(IsZoomed(Normal));

  // Hidden windows belong to no application window the user could see.
  ShowWindow(Other, SW_HIDE);
  EXPECT_FALSE(RestoreAndActivate(Other));
  EXPECT_TRUE(Worker.Stop());
  Worker.RequestRestore(Normal);  // after the stop: dropped

  DestroyWindow(Maximized);
  DestroyWindow(Normal);
  DestroyWindow(Other);
}

// IsIconic reads the state without asking the window, so it works before and after the refused
// restore although the thread answers nothing.
TEST(RestoreAndActivate, ABusyWindowStaysMinimized) {
  CBusyWindow Busy(SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(Busy.Window));
  EXPECT_FALSE(WindowAnswers(Busy.Window, 300));
  EXPECT_FALSE(RestoreAndActivate(Busy.Window));
  EXPECT_TRUE(IsIconic(Busy.Window));
}

// One bit per pixel makes 32 / 8 = 4 bytes a row, times 32 rows. The AND mask of zeros makes the
// icon opaque, and 0xAA alternates the pixels. Each call gives a new handle, which the caller
// destroys.
HICON MakeIcon() {
  BYTE And[32 * 4];
  BYTE Xor[32 * 4];
  FillMemory(And, sizeof And, 0x00);
  FillMemory(Xor, sizeof Xor, 0xAA);
  return CreateIcon(GetModuleHandleA(nullptr), 32, 32, 1, 1, And, Xor);
}

TEST(WindowIcon, TheWindowsOwnIconsComeFirstAndAreNeverDestroyed) {
  HICON ClassIcon = MakeIcon();
  HICON OwnIcon = MakeIcon();
  ASSERT_NE(ClassIcon, nullptr);
  // A class name used nowhere else, because "VorlaneWindowTest" may be registered already without
  // an icon.
  HWND Window = MakeWindow(ClassWith(ClassIcon, "VorlaneIconTest"));
  {
    // The inner block ends the CWindowIcon's life, so that the IconUsable check after it shows
    // whether its destructor spared the window's icon.
    CWindowIcon Icon = GetWindowIconHandle(Window);
    EXPECT_EQ(Icon.Get(), ClassIcon);
    EXPECT_FALSE(Icon.IsOwned());
  }
  EXPECT_TRUE(IconUsable(ClassIcon));

  AnsweredIcon = OwnIcon;
  // TestProc only asks whether the property is there; the value 1 merely has to differ from null.
  // From here the answered icon must win over the class icon.
  SetPropA(Window, "AnswerIcon", reinterpret_cast<HANDLE>(1));
  {
    CWindowIcon Icon = GetWindowIconHandle(Window);
    EXPECT_EQ(Icon.Get(), OwnIcon);
    EXPECT_FALSE(Icon.IsOwned());
  }
  EXPECT_TRUE(IconUsable(OwnIcon));
  RemovePropA(Window, "AnswerIcon");
  AnsweredIcon = nullptr;

  // No icon of its own: the program file's, made for us.
  HWND Bare = MakeWindow();
  CWindowIcon Icon = GetWindowIconHandle(Bare);
  EXPECT_TRUE(Icon);
  EXPECT_FALSE(GetProcessImagePath(Bare).empty());

  DestroyWindow(Window);
  DestroyWindow(Bare);
  DestroyIcon(ClassIcon);
  DestroyIcon(OwnIcon);
}

TEST(WindowIcon, ABusyWindowIsAskedOnce) {
  CBusyWindow Busy(SW_SHOWNORMAL);
  const DWORD Start = GetTickCount();
  CWindowIcon Icon = GetWindowIconHandle(Busy.Window);
  const DWORD Spent = GetTickCount() - Start;
  EXPECT_TRUE(Icon);
  // One time-out of 1000 ms, not one per message.
  EXPECT_LT(Spent, 2500u);
}

}  // namespace

namespace {

// A window on a thread that keeps pumping, as another program's would.
class CPumpedWindow {
 public:
  // With Shown false the window is never shown at all, as it is created without WS_VISIBLE. The
  // thread id is kept for the destructor, which ends the loop through it.
  explicit CPumpedWindow(int ShowCommand, bool Shown = true) : Show(ShowCommand), Shown(Shown) {
    Made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Thread = CreateThread(nullptr, 0, Body, this, 0, &ThreadId);
    WaitForSingleObject(Made, 5000);
  }
  // WM_QUIT makes GetMessageA return 0, so Body leaves its loop and destroys the window on the
  // thread that owns it.
  ~CPumpedWindow() {
    PostThreadMessageA(ThreadId, WM_QUIT, 0, 0);
    WaitForSingleObject(Thread, 5000);
    CloseHandle(Thread);
    CloseHandle(Made);
  }
  HWND Window = nullptr;

 private:
  static DWORD WINAPI Body(LPVOID P) {
    auto* Self = static_cast<CPumpedWindow*>(P);
    Self->Window = CreateWindowExA(0, ClassWith(nullptr, "VorlaneWindowTest"), "Pumped", WS_OVERLAPPEDWINDOW,
                                   150, 150, 300, 200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (Self->Shown) ShowWindow(Self->Window, Self->Show);
    SetEvent(Self->Made);
    MSG M;
    while (GetMessageA(&M, nullptr, 0, 0) > 0) DispatchMessageA(&M);
    DestroyWindow(Self->Window);
    return 0;
  }
  int Show;
  bool Shown;
  DWORD ThreadId = 0;
  HANDLE Made, Thread;
};

class CPlainClock final : public CPassClock {
 public:
  int64_t Now() override { return 0; }
  // The :: is needed: a plain Sleep would call this method again without end. Now stays at 0, so
  // no time ever passes by this clock although the waits are real.
  bool Sleep(uint32_t Milliseconds) override {
    ::Sleep(Milliseconds);
    return true;
  }
};

// Unlike PumpUntil it dispatches nothing, as the windows it watches have a pumping thread of their
// own.
template <class F>
bool Eventually(F&& Done, DWORD Milliseconds = 2000) {
  const DWORD Start = GetTickCount();
  while (!Done() && GetTickCount() - Start < Milliseconds) Sleep(10);
  return Done();
}

TEST(TempRestore, AHiddenWindowShownForACaptureIsHiddenAgain) {
  CPlainClock Clock;
  CPumpedWindow Hidden(SW_HIDE, false);
  ASSERT_FALSE(IsWindowVisible(Hidden.Window));
  TTempRestore Restore;
  ASSERT_TRUE(BeginTempRestore(Hidden.Window, Restore, Clock));
  EXPECT_TRUE(IsVisibleNotIconic(Hidden.Window));
  // Showing the window for a capture must not take the foreground from the user.
  EXPECT_NE(GetForegroundWindow(), Hidden.Window);
  EndTempRestore(Hidden.Window, Restore);
  EXPECT_TRUE(Eventually([&] { return !IsWindowVisible(Hidden.Window); }));
  EXPECT_FALSE(Restore.Restored);

  // A minimized window stays restored; a minimized owner is minimized again.
  CPumpedWindow Minimized(SW_SHOWMINNOACTIVE);
  ASSERT_TRUE(IsIconic(Minimized.Window));
  TTempRestore Own;
  ASSERT_TRUE(BeginTempRestore(Minimized.Window, Own, Clock));
  EXPECT_TRUE(IsVisibleNotIconic(Minimized.Window));
  EndTempRestore(Minimized.Window, Own);
  // That nothing happens cannot be polled for, so a wrong minimize gets 200 ms to show up.
  Sleep(200);
  EXPECT_FALSE(IsIconic(Minimized.Window));

  CPumpedWindow Owner(SW_SHOWMINNOACTIVE);
  TTempRestore OwnerRestore;
  ASSERT_TRUE(BeginTempRestore(Owner.Window, OwnerRestore, Clock));
  EXPECT_FALSE(IsIconic(Owner.Window));
  // Same start as the case before; only the ending call differs, and it is this one that minimizes
  // again.
  EndOwnerTempRestore(Owner.Window, OwnerRestore);
  EXPECT_TRUE(Eventually([&] { return IsIconic(Owner.Window) != FALSE; }));

  // A window on screen is left alone.
  CPumpedWindow Shown(SW_SHOWNOACTIVATE);
  TTempRestore None;
  EXPECT_FALSE(BeginTempRestore(Shown.Window, None, Clock));
  EXPECT_FALSE(None.Restored);
}

TEST(TempRestore, ABusyHiddenWindowStaysHidden) {
  CPlainClock Clock;
  CBusyWindow Busy(SW_HIDE);
  TTempRestore Restore;
  // A refusal must leave Restored false, and the window must not have been shown in passing.
  EXPECT_FALSE(BeginTempRestore(Busy.Window, Restore, Clock));
  EXPECT_FALSE(Restore.Restored);
  EXPECT_FALSE(IsWindowVisible(Busy.Window));
}

}  // namespace
