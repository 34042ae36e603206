#include "app/win/ProgramProviders.h"

#include "desktop/win/ShellActionProviders.h"
#include "desktop/win/WallpaperWatchWin.h"
#include "render/win/Providers.h"
#include "windows/win/SWinboxWin.h"

namespace {

// They live as long as the process: the shut-down paths still call them.
CWindowBoxProvider WindowBoxProvider;
TShellDragDropProvider ShellDragDropProvider;
TShellContextMenuProvider ShellContextMenuProvider;

}  // namespace

void InstallProgramProviders() {
  InstallProviders({nullptr, &WindowBoxProvider,
                    &ShellDragDropProvider, &ShellContextMenuProvider,
                    &ProgramWallpaperWatcher(), nullptr});
}
