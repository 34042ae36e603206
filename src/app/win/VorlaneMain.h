// The program's main routine: start-up in its fixed order, the message loop,
// and the two shut-down paths.
#pragma once

#include "app/win/ProgramGlobals.h"

class CBasicB;
class CESubB1;

// Exit codes of ProgramMain besides the ones of CheckSingleInstance (1) and
// of a failed window-class registration (255).
inline constexpr int ExitNormal = 0;
inline constexpr int ExitAfterFailure = 2;

// The scene tree of the start-up under Renderer, which must exist: the class
// nodes, "Root" with its stacks and groups, and the folds with the desktop
// and the window box the providers make. Pauses PauseMilliseconds after the
// first desktop refresh is asked for, so that it can begin before the window
// box is made.
struct TSceneTree {
  CESubB1* Root = nullptr;
  CBasicB* WindowBox = nullptr;
};
TSceneTree BuildScene(DWORD PauseMilliseconds);

// Runs the program; returns its exit code. Never throws.
int ProgramMain() noexcept;
