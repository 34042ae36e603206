// The program-wide globals the start-up makes, grouped by owner, and the
// start-up's small platform helpers. Apart from ProgramMain so that the
// window procedure and the tray menu can use them without the whole start-up.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shared/HelperProtocol.h"

// Ends with a backslash.
extern std::string ProgramFolder;
extern HMODULE HookLibrary;
// Written by the hook thread before start-up goes on; nullptr without a hook.
extern HHOOK CBTHookHandle;
// Distinct (width, height) of every mode of every display device.
extern std::vector<std::pair<int32_t, int32_t>> ScreenModes;
// The icon resource "empty".
extern HICON DefaultIcon;

// The hand-over with the 64-bit helper program: its kernel objects, the
// shared view and whether the helper serves reads.
struct THelperLink {
  HANDLE HookReleaseMutex = nullptr;
  HANDLE CatchEvent = nullptr;
  HANDLE SharedViewMapping = nullptr;
  TSharedAView* SharedView = nullptr;
  // What the shell's "open" of the helper program returned.
  INT_PTR HelperStartResult = 0;
  // The helper's process, when the shell gave it: its end ends a hand-over
  // at once instead of after the hand-over's time-out.
  HANDLE HelperProcess = nullptr;
  // The helper started and the view, the mutex and the event exist: list
  // views are read through it. Otherwise they are read in this process.
  bool HelperRunning = false;
  // MaxListItems records: the shared view's, or a private block.
  TDesktopListItem* ListItems = nullptr;

  // The helper started (the shell's "open" gave more than 32) and every
  // object of the hand-over exists.
  bool CanServe() const {
    return HelperStartResult > 32 && SharedView != nullptr && HookReleaseMutex != nullptr &&
           CatchEvent != nullptr;
  }
  void Reset() { *this = THelperLink{}; }
};
extern THelperLink Helper;

// The folder part of a path: up to and including its last backslash or colon.
std::string FolderOfPath(const std::string& Path);
// AppData + "\Vorlane\" when that is an existing folder, else Program.
std::string ChooseDataFolder(const std::string& AppData, const std::string& Program);
// Appends (Width, Height) unless the list holds it, searching from the end.
void AddScreenMode(std::vector<std::pair<int32_t, int32_t>>& Modes, int32_t Width, int32_t Height);
