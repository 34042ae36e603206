#include "windows/win/TempRestore.h"

#include "windows/win/WindowQueries.h"
#include "windows/win/WindowRestore.h"

namespace {

constexpr uint32_t ShowPollMilliseconds = 20;

// Minimized again first when it was, so that the program finds it as it
// left it when it shows it itself.
void HideAgain(HWND Window, const TWindowPlacement& Saved) {
  if (!WindowAnswers(Window)) return;
  if (IsMinimizedShow(Saved.ShowCmd)) ShowWindowAsync(Window, SW_SHOWMINNOACTIVE);
  ShowWindowAsync(Window, SW_HIDE);
}

}  // namespace

bool BeginTempRestore(HWND Window, TTempRestore& Restore, CPassClock& Clock) {
  if (Restore.Restored) return false;
  const TWindowPlacement Placement = ReadPlacement(Window);
  // Wine reports a hidden window's show command as 1: ask for the
  // visibility itself.
  const bool Hidden = !IsWindowVisible(Window);
  if (!Hidden && !IsMinimizedShow(Placement.ShowCmd) && Placement.ShowCmd != SW_HIDE) return false;
  if (!WindowAnswers(Window)) return false;
  Restore.Saved = Placement;
  Restore.WasHidden = Hidden;
  Restore.Restored = true;
  ShowWindowAsync(Window, SW_SHOWNOACTIVATE);
  for (uint32_t Waited = 0; Waited < TempShowWaitMilliseconds && !IsVisibleNotIconic(Window);
       Waited += ShowPollMilliseconds) {
    if (!Clock.Sleep(ShowPollMilliseconds)) break;
  }
  return true;
}

void EndTempRestore(HWND Window, TTempRestore& Restore) {
  if (!Restore.Restored) return;
  Restore.Restored = false;
  if (Restore.WasHidden && IsWindow(Window)) HideAgain(Window, Restore.Saved);
}

void EndOwnerTempRestore(HWND Owner, TTempRestore& Restore) {
  if (!Restore.Restored) return;
  Restore.Restored = false;
  if (!IsWindow(Owner)) return;
  if (Restore.WasHidden) {
    HideAgain(Owner, Restore.Saved);
  } else {
    PutBackPlacement(Owner, Restore.Saved);
  }
}

void RestoreSavedPlacement(HWND Window, TTempRestore& Restore) { EndOwnerTempRestore(Window, Restore); }
