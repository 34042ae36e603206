// Small questions about other programs' top-level windows, asked the bounded
// way: nothing here waits for a window longer than its time-out.
#pragma once

#include <windows.h>

#include "windows/WindowCapture.h"
#include "windows/WindowPlacement.h"

// How long a window gets to answer before it counts as busy.
inline constexpr UINT WindowAnswerMilliseconds = 1000;

// Window answered WM_NULL within Milliseconds and is not hung. Ask before
// anything that sends it messages synchronously (SetWindowLong,
// SetWindowPlacement): a hung program must not hang this one.
bool WindowAnswers(HWND Window, UINT Milliseconds = WindowAnswerMilliseconds);

bool IsVisibleNotIconic(HWND Window);

// The last window of Window's owner chain; Window itself when unowned.
HWND RootOwnerOf(HWND Window);

// Some visible, unowned, parentless top-level window without
// WS_EX_TOOLWINDOW has Window in its parent or owner chain: the window
// belongs to an application window the user can bring back.
bool HasApplicationWindow(HWND Window);

TWindowPlacement ReadPlacement(HWND Window);

// The unobscured test on the real screen: the root window under each probe
// point. Rect receives the window rectangle it used.
bool TestWindowUnobscured(HWND Window, TWindowRect* Rect = nullptr);
