// The notification-area icon that shows the power mode, and the tray menu that
// runs on a thread of its own.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "render/win/RendererMessages.h"


// Index of a mode icon, for ShowTrayMode.
enum TTrayMode : int { TrayModeSleep = 0, TrayModeActive = 1, TrayModeLazy = 2, TrayModeBusy = 3 };

// Menu commands.
enum TTrayCommand : int {
  TrayExit = 100,
  TrayWebsite = 101,
  TrayAbout = 103,
  TrayIconText = 104,
  TrayLoadIconPositions = 107,
  TrayOnlineHelp = 112,
  TrayStaticHighlight = 200,
  TrayDynamicHighlight1 = 201,
  TrayDynamicHighlight2 = 202,
  TrayIconTextColour = 203,
  TrayIconTextHighlight = 204,
  TrayHighlightBorders = 211,
  TrayBlend = 212,
  TrayThemeCrystal = 214,
  TrayThemeGlass = 215,
  TrayThemeGold = 216,
  TrayThemeIce = 217,
  TrayThemePearl = 218,
  TrayThemeSoapBubbles = 219,
};

// The shell's record in its 488-byte ANSI layout (128-character tip). Its
// hIcon is the icon shown. GUI thread only.
extern NOTIFYICONDATAA TrayIconData;
// "ModeSleep", "ModeActive", "ModeLazy", "ModeBusy", by TTrayMode.
extern HICON TrayModeIcons[4];

// Set by the "Load Icon Positions From System Desktop" command: the next
// desktop refresh keeps Explorer's layout. GUI thread only.
extern int32_t KeepExplorerLayout;

void LoadTrayIcons();
// Adds the icon for MainWindow with the "ModeBusy" picture; false when the
// shell refused it.
bool AddTrayIcon();
void SetTrayIcon(HICON Icon);
// Changes the shown icon only when the mode's icon is not the one shown.
void ShowTrayMode(int Mode);
void RemoveTrayIcon();

// Starts a menu run on a thread of its own; call on the GUI thread (it takes
// the snapshot of the settings the menu shows). False when no thread started.
bool StartTrayMenuThread();
// Ends open menus and waits for their threads, at most Milliseconds in all;
// true when none is left running.
bool StopTrayMenuThreads(DWORD Milliseconds);

// GUI thread: applies one command the menu thread posted.
void ApplyTrayCommand(WPARAM Command, LPARAM Colour);

// What a menu shows, taken on the GUI thread when the menu starts.
struct TTraySnapshot {
  TTheme Theme;
  int32_t IconTextOff;
};

enum class TTrayItemKind { Command, Colour, Switch, ThemeChoice, Popup };

// One menu entry; Popup entries open the submenu named by Submenu.
struct TTrayMenuItem {
  int Id;  // 0 for a popup
  std::string Text;
  TTrayItemKind Kind;
  bool Checked;
  TColor3f Swatch;  // Colour items
  int Submenu;      // Popup items: 1 "Settings", 2 "Basic Theme"
};

// Menu 0 is the main menu, 1 "Settings", 2 "Basic Theme".
std::vector<TTrayMenuItem> TrayMenuItems(const TTraySnapshot& State, int Menu);

// The settings a command changes.
struct TTrayTarget {
  TTheme& Theme;
  int32_t& IconTextOff;
  int64_t& AboutTime;
  int32_t& KeepExplorerLayout;
};
// Applies Command to Target; Colour is the dialog's COLORREF for the colour
// commands, FrameTime the renderer's frame clock. True when it was a command
// that changes settings (Exit and the web pages are not).
bool ApplyTrayCommandTo(TTrayTarget Target, int Command, uint32_t Colour, int64_t FrameTime);

// The colour a theme colour command starts the dialog with.
TColor3f TrayCommandColour(const TTheme& Theme, int Command);

// Moves Window so that its centre lies on the centre of MainWindow.
void CenterOverMainWindow(HWND Window);
