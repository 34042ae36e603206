/*
 * Shows the program's tray icon and runs its menu on a short-lived thread of its own, so that a
 * modal menu or colour dialog does not hold up the GUI thread. StartTrayMenuThread gives the
 * thread a snapshot of the theme and text switch, from which the menus are built. Help, website
 * and exit are handled on that thread. Other choices are posted to the main window as
 * WM_TRAYCOMMAND, and ApplyTrayCommand changes the live state on the GUI thread.
 * StopTrayMenuThreads closes the menus that are still open at shut-down.
 */
#include "render/win/TrayMenu.h"

#include <commdlg.h>
#include <objbase.h>

#include <algorithm>
#include <array>
#include <memory>

#include "app/win/ProgramGlobals.h"
#include "desktop/win/ExplorerWindows.h"
#include "render/win/Frame.h"
#include "render/FrameState.h"
#include "render/win/OGLRenderer.h"
#include "render/win/Providers.h"
#include "shared/win/WorkerThread.h"

// Kept between shell calls, because changing and deleting need the same window and id as adding. A
// cbSize of 0 means there is no icon to remove.
NOTIFYICONDATAA TrayIconData{};
// Indexed by the tray mode constants. LoadTrayIcons must fill it before AddTrayIcon, which takes
// the busy icon from it.
HICON TrayModeIcons[4]{};
int32_t KeepExplorerLayout = 0;

namespace {

constexpr char TrayClassName[] = "VorlaneTrayWindow";
constexpr int SwatchSize = 13;
// Stack of a menu thread; the menu and the colour dialog need little.
constexpr SIZE_T TrayThreadStack = 65535;

// Menu threads started and not yet collected, so that the shut-down can
// close their menus and wait for them. GUI thread only.
std::vector<std::unique_ptr<CWorkerThread>> TrayThreads;

// Turns a theme command into its index in ThemePresets, or -1 for any other command. The menu
// order differs from the preset order: Glass is the second entry but gives 5. Both the check mark
// and the theme change go through here, so they cannot disagree.
int ThemePresetOf(int Command) {
  switch (Command) {
    case TrayThemeCrystal: return 0;
    case TrayThemeGlass: return 5;
    case TrayThemeGold: return 1;
    case TrayThemeIce: return 3;
    case TrayThemePearl: return 4;
    case TrayThemeSoapBubbles: return 2;
  }
  return -1;
}

// Leaves the fourth component as it was; a colour from the dialog has only three.
void SetRGB(std::array<float, 4>& Field, const TColor3f& C) {
  Field[0] = C.R;
  Field[1] = C.G;
  Field[2] = C.B;
}

TColor3f RGBOf(const std::array<float, 4>& Field) { return {Field[0], Field[1], Field[2]}; }

}  // namespace

void LoadTrayIcons() {
  HINSTANCE Program = GetModuleHandleA(nullptr);
  TrayModeIcons[TrayModeSleep] = LoadIconA(Program, "ModeSleep");
  TrayModeIcons[TrayModeActive] = LoadIconA(Program, "ModeActive");
  TrayModeIcons[TrayModeLazy] = LoadIconA(Program, "ModeLazy");
  TrayModeIcons[TrayModeBusy] = LoadIconA(Program, "ModeBusy");
}

// Starts from a cleared record, so nothing of an earlier icon remains. The pair of hWnd and uID
// names the icon in every later call, and the shell reports mouse events on it to MainWindow as
// WM_TRAYNOTIFY.
bool AddTrayIcon() {
  TrayIconData = NOTIFYICONDATAA{};
  TrayIconData.cbSize = NOTIFYICONDATAA_V2_SIZE;
  TrayIconData.hWnd = MainWindow;
  TrayIconData.uID = 1;
  TrayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  TrayIconData.uCallbackMessage = WM_TRAYNOTIFY;
  TrayIconData.hIcon = TrayModeIcons[TrayModeBusy];
  return Shell_NotifyIconA(NIM_ADD, &TrayIconData) != FALSE;
}

void SetTrayIcon(HICON Icon) {
  TrayIconData.hIcon = Icon;
  Shell_NotifyIconA(NIM_MODIFY, &TrayIconData);
}

// Ignores modes outside the array; the check relies on Sleep being the lowest constant and Busy
// the highest. Comparing with the icon last set saves a shell call when the mode has not changed.
void ShowTrayMode(int Mode) {
  if (Mode < TrayModeSleep || Mode > TrayModeBusy) return;
  if (TrayModeIcons[Mode] != TrayIconData.hIcon) SetTrayIcon(TrayModeIcons[Mode]);
}

// A second call does nothing, because the first one sets cbSize to 0.
void RemoveTrayIcon() {
  if (TrayIconData.cbSize == 0) return;
  Shell_NotifyIconA(NIM_DELETE, &TrayIconData);
  TrayIconData.cbSize = 0;
}

// Describes one menu as plain data without touching Windows: 0 is the top menu, 1 the settings,
// any other number the themes. A Popup entry has no command id; its last field is the number of
// the menu it opens.
std::vector<TTrayMenuItem> TrayMenuItems(const TTraySnapshot& State, int Menu) {
  const TTheme& T = State.Theme;
  using K = TTrayItemKind;
  if (Menu == 0) {
    // The label names what a click will do, the check mark what holds now. With IconTextOff at 0,
    // TextOn is true, so the entry reads "Turn IconText OFF" and is checked.
    const bool TextOn = State.IconTextOff == 0;
    return {
        {TrayOnlineHelp, "Online Help", K::Command, false, {}, 0},
        {TrayAbout, "About", K::Command, false, {}, 0},
        {TrayWebsite, "Vorlane Website", K::Command, false, {}, 0},
        {TrayIconText, TextOn ? "Turn IconText OFF" : "Turn IconText ON", K::Switch, TextOn, {}, 0},
        {0, "Settings", K::Popup, false, {}, 1},
        {TrayLoadIconPositions, "Load Icon Positions From System Desktop", K::Command, false, {}, 0},
        {TrayExit, "Exit", K::Command, false, {}, 0},
    };
  }
  if (Menu == 1) {
    return {
        {TrayStaticHighlight, "Static Highlight Color", K::Colour, false, RGBOf(T.Emission), 0},
        {TrayDynamicHighlight1, "Dynamic Highlight Color 1", K::Colour, false, RGBOf(T.Light0Colour), 0},
        {TrayDynamicHighlight2, "Dynamic Highlight Color 2", K::Colour, false, RGBOf(T.Light1Colour), 0},
        {TrayHighlightBorders,
         T.BordersOff == 1 ? "Turn Highlight Borders ON" : "Turn Highlight Borders OFF", K::Switch,
         T.BordersOff != 1, {}, 0},
        {TrayBlend, T.BlendOn == 0 ? "Turn Blend ON" : "Turn Blend OFF", K::Switch, T.BlendOn != 0, {}, 0},
        {TrayIconTextColour, "Icon Text Color", K::Colour, false, T.IconTextColour, 0},
        {TrayIconTextHighlight, "Icon Text Highlight Color", K::Colour, false, T.IconTextHighlight, 0},
        {0, "Basic Theme", K::Popup, false, {}, 2},
    };
  }
  std::vector<TTrayMenuItem> Themes = {
      {TrayThemeCrystal, "Crystal", K::ThemeChoice, false, {}, 0},
      {TrayThemeGlass, "Glass", K::ThemeChoice, false, {}, 0},
      {TrayThemeGold, "Gold", K::ThemeChoice, false, {}, 0},
      {TrayThemeIce, "Ice", K::ThemeChoice, false, {}, 0},
      {TrayThemePearl, "Pearl", K::ThemeChoice, false, {}, 0},
      {TrayThemeSoapBubbles, "Soap Bubbles", K::ThemeChoice, false, {}, 0},
  };
  // The mark follows a choice only while each preset's ThemeId equals its index in ThemePresets.
  for (TTrayMenuItem& Item : Themes) Item.Checked = ThemePresetOf(Item.Id) == T.ThemeId;
  return Themes;
}

// The colour the dialog opens with. Each case must name the same field that ApplyTrayCommandTo
// writes for that command.
TColor3f TrayCommandColour(const TTheme& Theme, int Command) {
  switch (Command) {
    case TrayStaticHighlight: return RGBOf(Theme.Emission);
    case TrayDynamicHighlight1: return RGBOf(Theme.Light0Colour);
    case TrayDynamicHighlight2: return RGBOf(Theme.Light1Colour);
    case TrayIconTextColour: return Theme.IconTextColour;
    case TrayIconTextHighlight: return Theme.IconTextHighlight;
  }
  return {};
}

// Changes only what Target refers to, and returns false for a command that is not handled here,
// such as exit or help. Colour matters to the five colour commands alone; the others are posted
// with 0.
bool ApplyTrayCommandTo(TTrayTarget Target, int Command, uint32_t Colour, int64_t FrameTime) {
  TTheme& T = Target.Theme;
  TColor3f Chosen;
  ColorRefToColor3f(Colour, Chosen);
  switch (Command) {
    case TrayAbout: Target.AboutTime = FrameTime; return true;
    case TrayIconText: Target.IconTextOff = Target.IconTextOff == 0 ? 1 : 0; return true;
    case TrayLoadIconPositions: Target.KeepExplorerLayout = 1; return true;
    case TrayStaticHighlight: SetRGB(T.Emission, Chosen); return true;
    case TrayDynamicHighlight1: SetRGB(T.Light0Colour, Chosen); return true;
    case TrayDynamicHighlight2: SetRGB(T.Light1Colour, Chosen); return true;
    case TrayIconTextColour: T.IconTextColour = Chosen; return true;
    case TrayIconTextHighlight: T.IconTextHighlight = Chosen; return true;
    case TrayHighlightBorders: T.BordersOff = T.BordersOff == 1 ? 0 : 1; return true;
    case TrayBlend: T.BlendOn = T.BlendOn == 1 ? 0 : 1; return true;
  }
  const int Preset = ThemePresetOf(Command);
  if (Preset < 0) return false;
  // Replaces the whole theme, so colours and switches the user set one by one are lost.
  T = ThemePresets[static_cast<size_t>(Preset)];
  return true;
}

// Runs the change on local copies of the text switch and the about time, then writes them back
// only if the command was known. Theme and KeepExplorerLayout are changed directly.
void ApplyTrayCommand(WPARAM Command, LPARAM Colour) {
  int32_t TextOff = IconTextOff.load();
  int64_t About = Pacing.AboutTime;
  const int64_t Now = RendererFrame != nullptr ? RendererFrame->FrameTime.load() : 0;
  const bool Changed = ApplyTrayCommandTo({Theme, TextOff, About, KeepExplorerLayout},
                                          static_cast<int>(Command), static_cast<uint32_t>(Colour), Now);
  if (!Changed) return;
  IconTextOff = TextOff;
  Pacing.AboutTime = About;
  // Comes after KeepExplorerLayout has been set to 1 above, so the flag is already in place when
  // the refresh is requested.
  if (Command == TrayLoadIconPositions) Providers.Desktop->RequestTrayRefresh();
}

// Halves the difference in size on each axis: a main window from 0 to 1000 and a dialog 400 wide
// give X = 300. A dialog wider than the main window sticks out equally on both sides.
void CenterOverMainWindow(HWND Window) {
  RECT Main{}, Own{};
  GetWindowRect(MainWindow, &Main);
  GetWindowRect(Window, &Own);
  const int X = Main.left + ((Main.right - Main.left) - (Own.right - Own.left)) / 2;
  const int Y = Main.top + ((Main.bottom - Main.top) - (Own.bottom - Own.top)) / 2;
  SetWindowPos(Window, nullptr, X, Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

// Returning 0 leaves each message, WM_INITDIALOG included, to the dialog's own processing.
UINT_PTR CALLBACK ChooseColorHook(HWND Dialog, UINT Message, WPARAM, LPARAM) {
  if (Message == WM_INITDIALOG) CenterOverMainWindow(Dialog);
  return 0;
}

// Modal on the menu thread; the start colour comes back after Cancel.
uint32_t ChooseThemeColor(const TColor3f& Start) {
  COLORREF Custom[16] = {};
  CHOOSECOLORA Dialog{};
  Dialog.lStructSize = sizeof Dialog;
  Dialog.hwndOwner = MainWindow;
  Dialog.hInstance = reinterpret_cast<HWND>(GetModuleHandleA(nullptr));
  Dialog.rgbResult = Color3fToColorRef(Start);
  Dialog.lpCustColors = Custom;
  Dialog.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
  Dialog.lpfnHook = ChooseColorHook;
  ChooseColorA(&Dialog);
  return Dialog.rgbResult;
}

// Destroying the popup window posts the quit message to the menu thread's own queue, so the main
// message loop is not affected.
LRESULT CALLBACK TrayPopupWndProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(Window, Message, WParam, LParam);
}

// The caller owns the bitmap and must delete it.
HBITMAP MakeSwatch(const TColor3f& Colour) {
  std::array<uint32_t, SwatchSize * SwatchSize> Pixels;
  Pixels.fill(Color3fToRGBA(Colour));
  return CreateBitmap(SwatchSize, SwatchSize, 1, 32, Pixels.data());
}

// One run of the menu: its window, menus and bitmaps, all its own.
class CTrayMenuRun {
 public:
  explicit CTrayMenuRun(const TTraySnapshot& State) : State(State) {}
  ~CTrayMenuRun() {
    for (HBITMAP Swatch : Swatches) DeleteObject(Swatch);
    if (Checked) DeleteObject(Checked);
    if (UnChecked) DeleteObject(UnChecked);
    // Innermost menu first: DestroyMenu also destroys attached submenus, so starting at the top
    // would leave the later calls with dead handles. Menus that were never created are skipped.
    for (int i = 2; i >= 0; --i) {
      if (Menus[i]) DestroyMenu(Menus[i]);
    }
    if (Window) DestroyWindow(Window);
  }
  CTrayMenuRun(const CTrayMenuRun&) = delete;
  CTrayMenuRun& operator=(const CTrayMenuRun&) = delete;

  void Run() {
    HINSTANCE Program = GetModuleHandleA(nullptr);
    WNDCLASSA Class{};
    Class.style = CS_OWNDC | CS_DBLCLKS;
    Class.lpfnWndProc = TrayPopupWndProc;
    Class.hInstance = Program;
    Class.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    Class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    Class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    Class.lpszMenuName = "";
    Class.lpszClassName = TrayClassName;
    RegisterClassA(&Class);  // fails harmlessly from the second run on
    Window = CreateWindowExA(0, TrayClassName, "Vorlane Tray",
                             WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0,
                             MainWindow, nullptr, Program, nullptr);
    if (Window == nullptr) return;
    Checked = static_cast<HBITMAP>(LoadImageA(Program, "Checked", IMAGE_BITMAP, 0, 0, 0));
    UnChecked = static_cast<HBITMAP>(LoadImageA(Program, "UnChecked", IMAGE_BITMAP, 0, 0, 0));
    POINT Cursor{};
    GetCursorPos(&Cursor);
    SetForegroundWindow(MainWindow);
    // The menu's owner window must be in the foreground, otherwise a click outside the menu would
    // not close it.
    SetForegroundWindow(Window);

    // All three menus must exist before the first is filled, since filling menu 0 attaches menu 1,
    // and filling menu 1 attaches menu 2.
    for (int i = 2; i >= 0; --i) Menus[i] = CreatePopupMenu();
    for (int i = 0; i < 3; ++i) Fill(i);

    // Blocks until the menu closes. TPM_RETURNCMD delivers the chosen id as the result instead of
    // a WM_COMMAND; 0 means nothing was chosen, so no real command may have the id 0.
    const int Command = static_cast<int>(TrackPopupMenuEx(
        Menus[0], TPM_RETURNCMD, Cursor.x, Cursor.y, Window, nullptr));
    // Lets the menu close properly when the next click goes elsewhere.
    PostMessageA(Window, WM_NULL, 0, 0);
    if (Command != 0) RunCommand(Command);
  }

 private:
  void Fill(int Index) {
    HMENU Menu = Menus[Index];
    for (const TTrayMenuItem& Item : TrayMenuItems(State, Index)) {
      if (Item.Kind == TTrayItemKind::Popup) {
        AppendMenuA(Menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(Menus[Item.Submenu]),
                    Item.Text.c_str());
        continue;
      }
      AppendMenuA(Menu, MF_STRING, static_cast<UINT_PTR>(Item.Id), Item.Text.c_str());
      if (Item.Kind == TTrayItemKind::Colour) {
        HBITMAP Swatch = MakeSwatch(Item.Swatch);
        // A menu does not own its item bitmaps, so they are kept here until the destructor deletes
        // them.
        Swatches.push_back(Swatch);
        // The swatch stands in both the unchecked and the checked place, so the colour shows
        // whatever the item's state.
        SetMenuItemBitmaps(Menu, static_cast<UINT>(Item.Id), MF_BYCOMMAND, Swatch, Swatch);
        CheckMenuItem(Menu, static_cast<UINT>(Item.Id), MF_BYCOMMAND | MF_UNCHECKED);
      } else if (Item.Kind == TTrayItemKind::Switch || Item.Kind == TTrayItemKind::ThemeChoice) {
        // The unchecked bitmap comes first in this call, then the checked one.
        SetMenuItemBitmaps(Menu, static_cast<UINT>(Item.Id), MF_BYCOMMAND, UnChecked, Checked);
        CheckMenuItem(Menu, static_cast<UINT>(Item.Id),
                      MF_BYCOMMAND | (Item.Checked ? MF_CHECKED : MF_UNCHECKED));
      }
    }
  }

  void RunCommand(int Command) {
    switch (Command) {
      case TrayExit:
        // Synchronous: the window procedure has posted WM_QUIT when this returns.
        SendMessageA(MainWindow, WM_DESTROY, 0, 0);
        return;
      case TrayOnlineHelp:
      case TrayWebsite:
        ShellExecuteA(nullptr, "open", (ProgramFolder + "README.md").c_str(), nullptr, nullptr,
                      SW_SHOW);
        return;
      case TrayStaticHighlight:
      case TrayDynamicHighlight1:
      case TrayDynamicHighlight2:
      case TrayIconTextColour:
      case TrayIconTextHighlight: {
        // Blocks this thread until the dialog closes. Cancel posts a message too, carrying the
        // colour the dialog started with.
        const uint32_t Colour = ChooseThemeColor(TrayCommandColour(State.Theme, Command));
        PostMessageA(MainWindow, WM_TRAYCOMMAND, static_cast<WPARAM>(Command),
                     static_cast<LPARAM>(Colour));
        return;
      }
    }
    // Posted rather than applied here, because this thread must not write the theme while the GUI
    // thread draws with it.
    PostMessageA(MainWindow, WM_TRAYCOMMAND, static_cast<WPARAM>(Command), 0);
  }

  // A copy, so labels, swatches and the dialog's start colour stay as they were when the menu was
  // opened.
  TTraySnapshot State;
  HWND Window = nullptr;
  HMENU Menus[3]{};
  HBITMAP Checked = nullptr;
  HBITMAP UnChecked = nullptr;
  std::vector<HBITMAP> Swatches;
};

void TrayMenuRun(const TTraySnapshot& State) {
  // ShellExecute may use COM on this thread.
  const HRESULT Com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  {
    // The inner block ends the run, and destroys its window and menus, before COM is closed on
    // this thread.
    CTrayMenuRun Run(State);
    Run.Run();
  }
  // Only a successful initialisation may be balanced; the menu itself runs even when COM could not
  // be started.
  if (SUCCEEDED(Com)) CoUninitialize();
}

// The default processing of WM_CANCELMODE ends the menu a window tracks; an
// open colour dialog is cancelled like its Cancel button does.
BOOL CALLBACK CancelMenuOrDialog(HWND Window, LPARAM) {
  // This is the window class of standard dialogs, the colour dialog among them. Both messages are
  // posted, so the caller does not wait for the menu thread to answer.
  if (HasWindowClass(Window, "#32770")) {
    PostMessageA(Window, WM_COMMAND, IDCANCEL, 0);
  } else {
    PostMessageA(Window, WM_CANCELMODE, 0, 0);
  }
  return TRUE;
}

}  // namespace

bool StartTrayMenuThread() {
  // Collects the finished menu threads first, so the list does not grow with every menu opened.
  std::erase_if(TrayThreads, [](const std::unique_ptr<CWorkerThread>& Thread) { return !Thread->Running(); });
  // A failed menu run only loses that menu; the program goes on.
  auto Thread = std::make_unique<CWorkerThread>(CWorkerThread::TFailure::Quiet, TrayThreadStack);
  // Taken here on the GUI thread and copied into the lambda; the menu thread never reads the live
  // theme.
  const TTraySnapshot State{Theme, IconTextOff.load()};
  if (!Thread->Start([State](const CWorkerThread::TContext&) { TrayMenuRun(State); })) return false;
  const DWORD Id = Thread->ThreadId();
  // The thread id is known only after Start. The stop action uses it to reach whatever windows the
  // thread has open at that moment, menu or dialog.
  Thread->SetStopAction([Id] { EnumThreadWindows(Id, CancelMenuOrDialog, 0); });
  TrayThreads.push_back(std::move(Thread));
  return true;
}

// Milliseconds is one budget for all threads together: with 1000, a first thread that takes 300
// leaves 700 for the second. Once it is spent, the remaining threads are still asked to stop, with
// a wait of 0. Returns false if at least one did not end.
bool StopTrayMenuThreads(DWORD Milliseconds) {
  std::vector<std::unique_ptr<CWorkerThread>> Threads;
  Threads.swap(TrayThreads);
  const DWORD Start = GetTickCount();
  bool AllEnded = true;
  for (auto& Thread : Threads) {
    // Unsigned subtraction stays right when the tick count wraps around to 0 during the wait.
    const DWORD Spent = GetTickCount() - Start;
    if (!Thread->Stop(Spent < Milliseconds ? Milliseconds - Spent : 0)) {
      AllEnded = false;
      // Still in a menu or a dialog: it may still post to the main window,
      // which outlives it, so it is left to the end of the process.
      Thread.release();
    }
  }
  return AllEnded;
}
