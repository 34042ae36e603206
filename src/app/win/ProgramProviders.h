// The providers of the real program: the desktop, the window box, the shell
// actions, the wallpaper watcher and the mouse hook.
#pragma once

// Installs them; WinMain calls it once, before ProgramMain.
void InstallProgramProviders();
