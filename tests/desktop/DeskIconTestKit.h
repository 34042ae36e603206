// Shared pieces of the desktop-grid tests: a shell whose item id lists and
// icons are heap objects (so the sanitizers catch a list freed twice or
// never), a recorder of the shell actions, and a small grid built the way
// start-up builds it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "desktop/SDesktop.h"
#include "desktop/LeafDeskIcon.h"
#include "desktop/LeafDeskIconSlot.h"
#include "render/RAOrderIcon.h"
#include "render/RAText.h"
#include "render/Texture.h"
#include "scene/BlockTestKit.h"
#include "scene/ESubB.h"
#include "scene/OGLFold.h"

// Stands behind the opaque TItemIdList handle. Item is the text by which the recorders name the
// list.
struct TFakeList {
  std::string Item;
};
struct TFakeIcon {
  int Id = 0;
};

// Owns nothing itself: the Make functions hand out heap objects, and ReleaseItemIdList,
// DestroyIcon or TakeIcon deletes them. Each handle must therefore reach exactly one of these
// calls. The counters let a test check how often that happened, and Accept, Ctrl and Clipboard set
// the answers the code under test receives.
class CFakeShell : public CDeskIconShell {
 public:
  int Released = 0;
  int Cloned = 0;
  int IconsTaken = 0;
  int IconsDestroyed = 0;
  bool Accept = true;
  bool Ctrl = false;
  std::string Clipboard;
  std::vector<std::pair<std::string, std::string>> Renames;  // item, new name
  // Runs inside RenameItem, as another thread would while the lock is free.
  std::function<void()> DuringRename;

  static TItemIdList MakeList(const std::string& Item) { return new TFakeList{Item}; }
  static TIconHandle MakeIcon(int Id) { return new TFakeIcon{Id}; }

  // A null list is ignored and not counted, so Released is the number of real lists given back.
  void ReleaseItemIdList(TItemIdList List) override {
    if (List == nullptr) return;
    ++Released;
    delete static_cast<TFakeList*>(List);
  }
  // Makes a separate object that needs its own release; the source list stays with its owner.
  TItemIdList CloneItemIdList(TItemIdList List) override {
    if (List == nullptr) return nullptr;
    ++Cloned;
    return new TFakeList{*static_cast<TFakeList*>(List)};
  }
  void DestroyIcon(TIconHandle Icon) override {
    ++IconsDestroyed;
    delete static_cast<TFakeIcon*>(Icon);
  }
  // Consumes the icon handle and marks the picture as a valid 64 x 64 one. A null icon leaves the
  // picture as it was.
  void TakeIcon(CLeafDeskIcon1&, TIconHandle Icon, const std::string&, TTexture& Picture) override {
    if (Icon == nullptr) return;
    ++IconsTaken;
    delete static_cast<TFakeIcon*>(Icon);
    Picture.Width = Picture.Height = 64;
    Picture.Valid = 1;
  }
  // The call is recorded before DuringRename runs, and Accept is read after it, so the callback
  // can still change the answer. The list must not be null; it is only read here and stays with
  // the caller.
  bool RenameItem(TItemIdList List, const std::string& Name) override {
    Renames.emplace_back(static_cast<TFakeList*>(List)->Item, Name);
    if (DuringRename) DuringRename();
    return Accept;
  }
  // An empty Clipboard counts as no text: Text is cleared and the result is false.
  bool ReadClipboardText(std::string& Text) override {
    Text = Clipboard;
    return !Clipboard.empty();
  }
  bool CtrlHeld() override { return Ctrl; }
};

// Writes each requested action as a line such as "open C:\Desk\a.txt", in call order, and carries
// none of them out.
class CFakeActions : public CDeskIconActions {
 public:
  std::vector<std::string> Log;
  bool Dragging = false;
  void StartDeleteFile(CLeafDeskIcon1&, const std::string& Path) override { Log.push_back("delete " + Path); }
  void StartOpenFile(CLeafDeskIcon1&, const std::string& Path) override { Log.push_back("open " + Path); }
  // Reads the list's name without releasing it, so ownership does not change.
  void ShowItemContextMenu(CLeafDeskIcon1&, TItemIdList List) override {
    Log.push_back("menu " + static_cast<TFakeList*>(List)->Item);
  }
  void ShowBackgroundMenu() override { Log.push_back("background"); }
  bool IconDragRunning() override { return Dragging; }
};

// The class nodes, a default picture, the fake shell and real folds.
class DeskTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    InstallFoldAccess();
    InstallDeskIconShell(&Shell);
    InstallDeskIconActions(&Actions);
    CLeafDeskIcon::Create();
    // Has to come before BuildGrid, which copies this pointer into each leaf it makes.
    DeskIconNode->DefaultPicture = &DefaultPicture;
    CLeafDeskIconSlotB::Create();
    CDesktop::Create();
    FoldDesktop = NewFold(nullptr, "FoldDesktop");
    FoldWindow = NewFold(nullptr, "FoldWindow");
    ActiveFold = FoldDesktop;
    SearchMode = false;
    SearchText.clear();
    IconTextOff = 0;
    SimpleProjection();
  }
  // The desktop goes first, while the fake shell is still installed, because filled leaves hold
  // lists that only the shell can delete. The class nodes follow once no object made from them
  // remains, and the shell is uninstalled after that.
  void TearDown() override {
    // Null in a test that never built a grid.
    if (Desktop != nullptr) Free(Desktop);
    Desktop = nullptr;
    Free(FoldDesktop);
    Free(FoldWindow);
    delete DeskIconNode;
    delete IconSlotNode;
    delete DesktopNode;
    InstallDeskIconShell(nullptr);
    InstallDeskIconActions(nullptr);
    LabelQueue.Clear();
    EditLabelQueue.Clear();
    OrderedIcons.Count = 0;
    SearchMode = false;
    SearchText.clear();
    IconTextOff = 0;
    BlockTest::TearDown();
  }

  // Rows x Columns cells in child order, each slot holding an empty leaf.
  void BuildGrid(int Rows, int Columns) {
    Desktop = NewDesktop(DesktopNode, "Desktop");
    // Both loops count down, so IconLine0 and the slot of column 0 are added last.
    for (int R = Rows - 1; R >= 0; --R) {
      CESubB1* Row = NewESub(nullptr, "IconLine" + std::to_string(R));
      for (int C = Columns - 1; C >= 0; --C) {
        CLeafDeskIconSlotB1* Slot = NewIconSlot(IconSlotNode, "IconSlot");
        CLeafDeskIcon1* Icon = NewDeskIcon(DeskIconNode, "");
        Icon->Picture = DeskIconNode->DefaultPicture;
        Slot->AddChild(Icon);
        Row->AddChild(Slot);
      }
      Desktop->AddChild(Row);
    }
  }

  CLeafDeskIcon1* Cell(int Column, int Row) { return DeskIconAt(Desktop, Column, Row); }

  // Gives the leaf a new icon and a new list, which are its own from then on. Without a path it
  // makes one from the name: "c" becomes C:\Desk\c.
  void Fill(CLeafDeskIcon1* Leaf, const std::string& Name, const std::string& Path = "") {
    SetDeskIconData(Leaf, Name, Name, CFakeShell::MakeIcon(1), CFakeShell::MakeList(Name),
                    Path.empty() ? "C:\\Desk\\" + Name : Path);
  }

  CFakeShell Shell;
  CFakeActions Actions;
  TTexture DefaultPicture{};
  // A test that builds its own desktop must store it here, since TearDown frees only this one.
  CDesktop1* Desktop = nullptr;
};
