// The desktop icon leaf: one cell of the icon grid, holding one desktop item
// (names, path, item id list, picture) or nothing, in which case it shows the
// class node's default picture and counts as an empty cell. It animates and
// queues itself each frame and edits its name in place.
//
// The shell's handles (item id lists, icons) stay opaque here; the Windows
// side gives the calls that make, free and use them (CDeskIconShell).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "scene/BasicB.h"
#include "scene/DBJoint.h"
#include "scene/Inertia.h"

class CLeafDeskIcon1;
struct TTexture;

// An item id list (LPITEMIDLIST) and an icon (HICON), opaque to the core.
using TItemIdList = void*;
using TIconHandle = void*;

// What the leaf needs of the shell. Every default does nothing, so a core
// build (and a test) runs without one.
class CDeskIconShell {
 public:
  virtual ~CDeskIconShell() = default;
  // Frees a list with the shell allocator; nullptr is ignored.
  virtual void ReleaseItemIdList(TItemIdList /*List*/) {}
  // A copy the caller frees with ReleaseItemIdList; nullptr when none.
  virtual TItemIdList CloneItemIdList(TItemIdList /*List*/) { return nullptr; }
  virtual void DestroyIcon(TIconHandle /*Icon*/) {}
  // Turns Icon into Picture's pixels for the next upload and destroys Icon,
  // which may be nullptr. Called under SceneLock.
  virtual void TakeIcon(CLeafDeskIcon1& /*Leaf*/, TIconHandle /*Icon*/, const std::string& /*Path*/,
                        TTexture& /*Picture*/) {}
  // Gives the item the new name (system code page); false when the shell
  // refuses it. Called outside SceneLock.
  virtual bool RenameItem(TItemIdList /*List*/, const std::string& /*Name*/) { return false; }
  virtual bool ReadClipboardText(std::string& /*Text*/) { return false; }
  virtual bool CtrlHeld() { return false; }
  // Frees a picture record made by NewWindowTexture (GUI thread).
  virtual void FreePicture(TTexture*& Picture);
};

// What the icon starts in the shell: file operations, context menus, and
// whether a drag is under way. By default nothing happens. Called on the GUI
// thread, outside SceneLock; Path and List are copies the leaf took under the
// lock (a list is valid only during the call), and the leaf itself is passed
// for an implementation that copies more of it (under SceneLock).
class CDeskIconActions {
 public:
  virtual ~CDeskIconActions() = default;
  virtual void StartDeleteFile(CLeafDeskIcon1& /*Icon*/, const std::string& /*Path*/) {}
  virtual void StartOpenFile(CLeafDeskIcon1& /*Icon*/, const std::string& /*Path*/) {}
  virtual void ShowItemContextMenu(CLeafDeskIcon1& /*Icon*/, TItemIdList /*List*/) {}
  virtual void ShowBackgroundMenu() {}
  // An OLE drag from an icon runs / an OLE drag is over the main window.
  virtual bool IconDragRunning() { return false; }
  virtual bool DragOverWindow() { return false; }
};

extern CDeskIconShell* DeskIconShell;
extern CDeskIconActions* DeskIconActions;
// nullptr puts the default back. Not while a frame or a worker runs.
void InstallDeskIconShell(CDeskIconShell* Shell);
void InstallDeskIconActions(CDeskIconActions* Actions);

// The class node "LeafDeskIcon".
class CLeafDeskIcon : public CBasicB {
 public:
  CLeafDeskIcon();
  ~CLeafDeskIcon() override;
  // Marks empty cells; made and owned by the start-up code, not by the node.
  TTexture* DefaultPicture = nullptr;
  // Makes the class node and keeps it in DeskIconNode.
  static CLeafDeskIcon* Create();
};

extern CLeafDeskIcon* DeskIconNode;

// Icon state, worked out each frame.
enum class EDeskIconState : int32_t { Idle = 0, Trail = 1, Focused = 2, Renaming = 3 };

// Caption offsets by [state][NoLabel].
extern const std::array<std::array<TJoint, 2>, 4> IconCaptionJoints;
// Targets of Fade by state.
inline constexpr std::array<double, 4> IconSizeFactors{0.61, 0.62, 1.2, 1.4};
// Virtual items that are never shown, by parsing name.
inline constexpr std::array<std::string_view, 5> HiddenDeskItems{
    "::{26EE0668-A00A-44D7-9371-BEB064C98683}", "::{59031A47-3F72-44A7-89C5-5595FE6B30EE}",
    "::{031E4825-7B94-4DC3-B131-E946B44C8DD5}", "::{5399E694-6CE5-4D6C-8FCE-1D8870FDCBA0}",
    "::{B4FB3F98-C1EA-428D-A78A-D1F5659CBA93}"};
bool IsHiddenDeskItem(std::string_view ParsingName);

// The slow second click: a press on the focused icon starts renaming after
// more than this and less than RenameClickMax since the press.
inline constexpr int64_t RenameClickMin = 1000000;
inline constexpr int64_t RenameClickMax = 2000000;
// With NoLabel set, the hover trail lights an icon only after resting this long.
inline constexpr int64_t IconHoverDelay = 150000;

class CLeafDeskIcon1 : public CBasicB {
 public:
  CLeafDeskIcon1(CLightB* Owner, const TBlockIdentifier& Name);
  ~CLeafDeskIcon1() override;

  std::string DisplayName;
  std::string ParsingName;
  std::string Path;
  // The same two as the shell gave them: the shell's actions need the exact
  // names, which the code page may not hold ("a\u0416b.txt" would be "a?b.txt").
  std::u16string WideParsingName;
  std::u16string WidePath;
  TItemIdList ItemIdList = nullptr;  // owned
  TTexture* OwnPicture = nullptr;    // owned
  std::string SavedCaption;
  CIDouble Highlight{200000};
  int64_t HoverSince = 0;
  // Changes whenever the leaf's item is replaced or cleared, so a rename
  // that waited for the shell knows whether the cell still holds its item.
  uint32_t ItemSerial = 0;
  // The state the last frame worked out.
  EDeskIconState State = EDeskIconState::Idle;

  void ProcessBlock(CBasicB* Block, const TVec3& Extent, const TVec3& GrowTo, int32_t Depth,
                    const TColor3f& Colour, double D, const TMatrix& Matrix) override;
  void MeasureText(std::string_view Text, int32_t FontIndex, TVec3& Size) override;
  void HandleKeyDown(TWindowHandle Wnd, uintptr_t Key) override;
  void HandleChar(TWindowHandle Wnd, uintptr_t Ch) override;
  void HandleLeftUp(TWindowHandle Wnd, int32_t X, int32_t Y) override;
  void HandleRightUp(TWindowHandle Wnd, int32_t X, int32_t Y) override;
  void HandleLeftDblClick(TWindowHandle Wnd, int32_t X, int32_t Y) override;
  void HandleFocusLost() override;

  bool Renaming() const { return Caret > -1; }
};

CLeafDeskIcon1* NewDeskIcon(CLightB* ClassNode, const TBlockIdentifier& Name);

// Fills Leaf from a shell item. Takes ownership of ItemIdList and Icon in every
// case: a hidden item leaves the leaf as it was and frees both; a list the
// leaf still holds is freed. Ends a rename in progress. The wide names are
// the shell's own (an empty WidePath takes WideParsingName); they are set
// before the icon is taken. Caller holds SceneLock.
void SetDeskIconData(CLeafDeskIcon1* Leaf, const std::string& DisplayName, const std::string& ParsingName,
                     TIconHandle Icon, TItemIdList ItemIdList, const std::string& Path,
                     const std::u16string& WideParsingName = {}, const std::u16string& WidePath = {});
// Empties Leaf; with UseDefault the cell shows the default picture (empty),
// otherwise it keeps its picture. Ends a rename in progress. Caller holds
// SceneLock.
void ClearDeskIconData(CLeafDeskIcon1* Leaf, bool UseDefault);
// Leaf shows DeskIconNode's default picture.
bool IsEmptyIcon(const CBasicB* Leaf);
// Starts renaming, or ends it and gives the shell the new name: only a
// changed name, only with an item id list; a refusal restores the old name.
// Takes SceneLock itself and leaves it for the shell's call. GUI thread.
void CommitRename(CLeafDeskIcon1* Leaf);
