// The messages of the main window. Other threads post or send them; the
// window procedure handles them on the GUI thread.
#pragma once

#include <windows.h>

// A worker thread or a callback failed: the message loop ends and the program
// takes the short shut-down path. Posted, never sent, by threads the GUI
// thread may be waiting for.
inline constexpr UINT WM_THREADFAILED = WM_USER;
// The tray icon's callback message.
inline constexpr UINT WM_TRAYNOTIFY = WM_USER + 1;
// The refresh worker's first hand-over: only the GUI thread, which owns the
// helper mutex until then, can release it.
inline constexpr UINT WM_RELEASEHOOKMUTEX = WM_USER + 2;
// A wheel turn for the scene: wParam's high word is the delta.
inline constexpr UINT WM_SCENEWHEEL = WM_USER + 3;
// Posted by the tray-menu thread: wParam the menu command, lParam the
// COLORREF the colour dialog returned (colour commands only). The window
// procedure hands it to ApplyTrayCommand, so Theme, IconTextOff and AboutTime
// are written only on the GUI thread, between frames.
inline constexpr UINT WM_TRAYCOMMAND = WM_USER + 4;
// Posted by an icon conversion that failed (wParam: its TIconFailure, see
// desktop/win/IconPictures.h), once per kind and run; the window procedure
// shows the failure's box with HandleIconPictureFailure. Converting threads
// never show it themselves: they may hold SceneLock while the GUI thread waits.
inline constexpr UINT WM_ICONPICTUREFAILED = WM_USER + 5;
