/*
 * Asks other programs' windows about their state, their owners and what covers them. Only
 * WindowAnswers sends a message to find out whether a window responds, and it does so with a
 * time-out; the others read what the system keeps. The owner walks are bounded, because the
 * windows belong to other programs and can change during a walk.
 */
#include "windows/win/WindowQueries.h"

#include <cstring>

// ReadPlacement copies one structure over the other byte by byte. This checks the size only; the
// order of the fields must be kept equal by hand.
static_assert(sizeof(WINDOWPLACEMENT) == sizeof(TWindowPlacement));

bool WindowAnswers(HWND Window, UINT Milliseconds) {
  if (Window == nullptr || !IsWindow(Window)) return false;
  DWORD_PTR Result = 0;
  return SendMessageTimeoutA(Window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, Milliseconds, &Result) != 0;
}

bool IsVisibleNotIconic(HWND Window) { return IsWindowVisible(Window) && !IsIconic(Window); }

HWND RootOwnerOf(HWND Window) {
  HWND Root = Window;
  // Owner chains are short; the bound only guards against a chain that
  // changes under us.
  for (int i = 0; i < 64; ++i) {
    HWND Owner = GetWindow(Root, GW_OWNER);
    if (Owner == nullptr) break;
    Root = Owner;
  }
  return Root;
}

namespace {

// Climbs from W towards Top, by the parent for a child window and then by the owner. GetParent is
// asked only for WS_CHILD, as it returns the owner for a popup. A dialog owned by Top is found at
// depth 1.
bool IsInOwnerChain(HWND Top, HWND W, int Depth) {
  if (W == nullptr || Depth > 64) return false;
  if (W == Top) return true;
  if ((GetWindowLongA(W, GWL_STYLE) & WS_CHILD) != 0 && IsInOwnerChain(Top, GetParent(W), Depth + 1)) return true;
  return IsInOwnerChain(Top, GetWindow(W, GW_OWNER), Depth + 1);
}

struct TChainSearch {
  HWND Window;
  bool Found;
};

BOOL CALLBACK AppChainProc(HWND Candidate, LPARAM Param) {
  auto& Search = *reinterpret_cast<TChainSearch*>(Param);
  const bool Application = IsWindowVisible(Candidate) && GetWindow(Candidate, GW_OWNER) == nullptr &&
                           (GetWindowLongA(Candidate, GWL_STYLE) & WS_CHILD) == 0 &&
                           (GetWindowLongA(Candidate, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0;
  if (Application && IsInOwnerChain(Candidate, Search.Window, 0)) {
    Search.Found = true;
    // Ends the enumeration; EnumWindows then returns FALSE as well, so the caller reads Found and
    // not that result.
    return FALSE;
  }
  return TRUE;
}

}  // namespace

bool HasApplicationWindow(HWND Window) {
  TChainSearch Search{Window, false};
  EnumWindows(AppChainProc, reinterpret_cast<LPARAM>(&Search));
  return Search.Found;
}

TWindowPlacement ReadPlacement(HWND Window) {
  WINDOWPLACEMENT P{};
  P.length = sizeof(P);
  TWindowPlacement Result;
  // When the read fails, Result keeps its initial values and only Length is set.
  if (GetWindowPlacement(Window, &P)) std::memcpy(static_cast<void*>(&Result), &P, sizeof(Result));
  Result.Length = sizeof(P);
  return Result;
}

bool TestWindowUnobscured(HWND Window, TWindowRect* Rect) {
  const bool Shown = IsVisibleNotIconic(Window);
  RECT R{};
  // A hidden or minimized window is passed on with an all-zero rectangle and Shown false.
  if (Shown) GetWindowRect(Window, &R);
  const TWindowRect Box{R.left, R.top, R.right, R.bottom};
  if (Rect != nullptr) *Rect = Box;
  const auto RootAt = [](TScreenPoint P) {
    HWND Under = WindowFromPoint(POINT{P.X, P.Y});
    // The point may hit a child control; its root is what can be compared with a top-level Window.
    HWND Root = Under != nullptr ? GetAncestor(Under, GA_ROOT) : nullptr;
    return reinterpret_cast<uintptr_t>(Root != nullptr ? Root : Under);
  };
  return IsWindowUnobscured(Shown, Box, reinterpret_cast<uintptr_t>(Window), RootAt);
}
