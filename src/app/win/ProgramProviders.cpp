/*
 * Holds the provider objects that belong to this program alone, connects them to the restore
 * worker and the desktop items, and hands their addresses to InstallProviders.
 */
#include "app/win/ProgramProviders.h"

#include "desktop/win/ShellActionProviders.h"
#include "desktop/win/DesktopItemsBridge.h"
#include "desktop/win/DesktopProvider.h"
#include "desktop/win/WallpaperWatchWin.h"
#include "render/win/Providers.h"
#include "windows/LeafWindowTemp.h"
#include "windows/win/MouseHookThread.h"
#include "windows/win/SWinboxWin.h"
#include "windows/win/WindowRestore.h"

namespace {

// They live as long as the process: the shut-down paths still call them.
CWindowBoxProvider WindowBoxProvider;
CMouseHookThread MouseHook;
CWindowRestoreWorker GhostRestorer;
TShellDragDropProvider ShellDragDropProvider;
TShellContextMenuProvider ShellContextMenuProvider;

}  // namespace

void InstallProgramProviders() {
  // The window box and the window-restore code get the same worker object.
  WindowBoxProvider.Restorer = &GhostRestorer;
  SetWindowRestorer(&GhostRestorer);
  InstallDesktopItems(DesktopProvider);
  // The list is matched by position: desktop, window box, drag and drop, context menu, wallpaper
  // watcher, mouse hook.
  InstallProviders({&DesktopProvider, &WindowBoxProvider, &ShellDragDropProvider, &ShellContextMenuProvider,
                    &ProgramWallpaperWatcher(), &MouseHook});
}
