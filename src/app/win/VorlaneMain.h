// The program's main routine: start-up in its fixed order, the message loop,
// and the two shut-down paths; and the globals the start-up makes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CBasicB;

// Exit codes of ProgramMain besides the ones of CheckSingleInstance (1) and
// of a failed window-class registration (255).
inline constexpr int ExitNormal = 0;
inline constexpr int ExitAfterFailure = 2;




// Ends with a backslash.
extern std::string ProgramFolder;
extern HMODULE HookLibrary;
// Written by the hook thread before start-up goes on; nullptr without a hook.
extern HHOOK CBTHookHandle;
extern HANDLE HookReleaseMutex;
extern HANDLE CatchEvent;
extern HANDLE SharedViewMapping;
extern void* SharedView;
extern bool HelperRunning;
// In the shared view after its request word, or a private block.
extern uint8_t* ListItems;
// Distinct (width, height) of every mode of every display device.
extern std::vector<std::pair<int32_t, int32_t>> ScreenModes;
// The icon resource "empty".
extern HICON DefaultIcon;

// The steps of the start-up and the shut-down that need the desktop, the
// window box and the shell integration. Each is skipped while empty; the
// parts that build those fill them in before ProgramMain runs.
struct TProgramSeams {
  // Step of the default desk-icon picture (IconToTexture of DefaultIcon).
  std::function<void()> DefaultIconPicture;
  // The desktop with its icon grid; the content of FoldDesktop, or nullptr.
  std::function<CBasicB*()> CreateDesktop;
  std::function<void()> RequestDesktopRefresh;
  // The window box; the content of FoldWindow (SUB2 holds it), or nullptr.
  std::function<CBasicB*()> CreateWindowBox;
  std::function<void()> CreateLiveWinbox;
  std::function<void()> SetWindowFoldFlat;
  // Arranges the desktop by the stored preset (6, 7, 8; others flat).
  std::function<void(int32_t Preset)> ArrangeDesktop;
  // Normal shut-down: WinEvent hooks off, window-box threads stopped.
  std::function<void()> StopWindowBox;
  // Both paths: ReleaseAllWindowDCs, then the window box freed.
  std::function<void()> FreeWindowBox;
  std::function<void()> SaveIconPositions;
};
extern TProgramSeams ProgramSeams;

// The folder part of a path: up to and including its last backslash or colon.
std::string FolderOfPath(const std::string& Path);
// AppData + "\Vorlane\" when that is an existing folder, else Program.
std::string ChooseDataFolder(const std::string& AppData, const std::string& Program);
// Appends (Width, Height) unless the list holds it, searching from the end.
void AddScreenMode(std::vector<std::pair<int32_t, int32_t>>& Modes, int32_t Width, int32_t Height);

// Runs the program; returns its exit code. Never throws.
int ProgramMain() noexcept;
