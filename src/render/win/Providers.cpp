/*
 * Keeps one table of provider pointers whose entries are never null: it starts on do-nothing
 * defaults, InstallProviders changes it in place, and callers read it through a const reference.
 */
#include "render/win/Providers.h"

namespace {

TDesktopProvider NoDesktop;
TWindowBoxProvider NoWindowBox;
TDragDropProvider NoDragDrop;
TContextMenuProvider NoContextMenu;
TWallpaperProvider NoWallpaper;
TMouseHookProvider NoMouseHook;

TProviders Installed{&NoDesktop, &NoWindowBox, &NoDragDrop, &NoContextMenu, &NoWallpaper, &NoMouseHook};

template <class T>
T* OrDefault(T* Given, T* Default) {
  return Given != nullptr ? Given : Default;
}

}  // namespace

const TProviders& Providers = Installed;

// Replaces all six entries, so a provider installed earlier and left null in Given goes back to
// its default.
void InstallProviders(const TProviders& Given) {
  Installed.Desktop = OrDefault(Given.Desktop, &NoDesktop);
  Installed.WindowBox = OrDefault(Given.WindowBox, &NoWindowBox);
  Installed.DragDrop = OrDefault(Given.DragDrop, &NoDragDrop);
  Installed.ContextMenu = OrDefault(Given.ContextMenu, &NoContextMenu);
  Installed.Wallpaper = OrDefault(Given.Wallpaper, &NoWallpaper);
  Installed.MouseHook = OrDefault(Given.MouseHook, &NoMouseHook);
}

void ResetProviders() { InstallProviders(TProviders{}); }
