#include "app/win/ProgramProviders.h"

#include "desktop/win/DesktopItemsBridge.h"
#include "desktop/win/DesktopProvider.h"
#include "desktop/win/WallpaperWatchWin.h"
#include "render/win/Providers.h"
#include "windows/win/SWinboxWin.h"

namespace {

// They live as long as the process: the shut-down paths still call them.
CWindowBoxProvider WindowBoxProvider;

}  // namespace

void InstallProgramProviders() {
  InstallDesktopItems(DesktopProvider);
  InstallProviders({&DesktopProvider, &WindowBoxProvider, nullptr, nullptr, &ProgramWallpaperWatcher(), nullptr});
}
