// The desktop's items reach the icon grid here: the refresh steps that read
// the shell and Explorer's view into ShellObjs and IconGrid and put them into
// the leaves, the directory watcher's shell, and the icon pictures' hooks.
// Names stay UTF-16 up to the leaf, which also keeps them in the code page
// for its text and "IconPos.ini".
#pragma once

#include <windows.h>

#include <string>

#include "desktop/SDesktop.h"
#include "desktop/DesktopGate.h"
#include "desktop/DirectoryWatch.h"
#include "desktop/LeafDeskIcon.h"
#include "render/Texture.h"

class CDesktopProvider;

class CShellRefreshSteps : public CDesktopRefreshSteps {
 public:
  // The shell's items, Explorer's view (the worker's stop event ends its
  // waits) and a cell for each item of the grid as the desktop has it.
  void Gather(CDesktop1& Desktop) override;
  // Folder + "IconPos.ini" on top; an empty Folder is the program's DataFolder.
  void LoadPositions(CDesktop1& Desktop) override;
  // Every placed item into its cell's leaf; the rest is freed, and so is the
  // grid.
  void Fill(CDesktop1& Desktop) override;

  std::string Folder;
};

// The watched folder is the user's desktop: a changed name is parsed as a
// path in it.
class CShellWatch : public CWatchShell {
 public:
  std::string ToCodePage(const std::u16string& Name) override;
  bool ItemFromName(const std::string& Name, TWatchItem& Item) override;
  bool ItemFromWideName(const std::u16string& Name, TWatchItem& Item) override;
  bool ItemFromList(TItemIdList List, TWatchItem& Item) override;
  void ReleaseItem(TWatchItem& Item) override;
};

// What a leaf gets of a shell item: code-page names, wide names, and the id
// list and icon, which Obj gives up.
TWatchItem WatchItemFromShellObj(TShellObj& Obj);

// The user's desktop folder with a trailing backslash; empty when unknown.
std::u16string UserDesktopFolder();

// The icon pictures for the desktop: the default picture now (GUI thread,
// GL current), a leaf's picture queued for the next upload.
void DeskIconToTexture(HICON Icon, TTexture& Picture);
void DeskIconToPicture(CLeafDeskIcon1& Leaf, HICON Icon, const std::string& Path, TTexture& Picture);

extern CShellRefreshSteps ShellRefreshSteps;
extern CShellWatch ShellWatch;
// Gives Provider the steps, the watcher's shell and the picture hook, and the
// leaves' shell its picture hook. Before the desktop is made.
void InstallDesktopItems(CDesktopProvider& Provider);
