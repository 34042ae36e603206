/*
 * Holds the desk icons' item data, draws them each frame and turns keys and clicks into renames,
 * deletes, opens and menus. SetDeskIconData and ClearDeskIconData fill and empty a cell, which
 * counts as empty when it shows the default picture. Both raise ItemSerial, so work done without
 * SceneLock can tell afterwards whether the cell still holds the same item. A rename lives in
 * Caret and SavedCaption: Caret is -1 outside it, and CommitRename both starts and ends it. Menus,
 * renames, opens and deletes get a copy of the list or path and run with the lock released.
 */
#include "desktop/LeafDeskIcon.h"

#include <algorithm>
#include <mutex>

#include "render/FrameState.h"
#include "render/Primitives.h"
#include "render/RAOrderIcon.h"
#include "render/RAText.h"
#include "render/Texture.h"
#include "scene/DBGLMatrix.h"
#include "scene/OGLFold.h"

// Nulls the caller's pointer, so a second call does nothing. The pixels are reached through the
// record and therefore go first.
void CDeskIconShell::FreePicture(TTexture*& Picture) {
  if (Picture == nullptr) return;
  FreePixelBuffer(Picture->Pixels);
  delete Picture;
  Picture = nullptr;
}

namespace {

CDeskIconShell DefaultShell;
CDeskIconActions DefaultActions;

constexpr uintptr_t KeyBackspace = 8, KeyEnter = 13, KeyEscape = 27, KeyEnd = 35, KeyHome = 36, KeyLeft = 37,
                    KeyUp = 38, KeyRight = 39, KeyDown = 40, KeyDelete = 46, KeyV = 86, KeyApps = 93;

int64_t FrameTimeNow() { return RendererFrame->FrameTime.load(std::memory_order_relaxed); }

// Null while there is no DeskIconNode; a leaf whose Picture is null then counts as empty.
TTexture* DefaultPictureOf() { return DeskIconNode != nullptr ? DeskIconNode->DefaultPicture : nullptr; }

constexpr TJoint CaptionAt(double X, double Y) { return TJoint{.TranslationAbsolute = {X, Y, 0}}; }

// The name may have changed under the caret since the last key (a paste, or
// a name set from elsewhere): every edit starts from a caret inside it.
int32_t ClampedCaret(const CLeafDeskIcon1& Leaf) {
  const auto N = static_cast<int32_t>(Leaf.Name.size());
  return std::clamp(Leaf.Caret, 0, N);
}

void NameEdited(CLeafDeskIcon1& Leaf) { Leaf.LabelSize.StartTime = 0; }

// Drops a rename without asking the shell and without restoring Name, since both callers overwrite
// or clear Name next. With no rename under way the caption's joint is left alone.
void EndRenameQuietly(CLeafDeskIcon1& Leaf) {
  if (Leaf.Caret == -1 && Leaf.SavedCaption.empty()) return;
  Leaf.Caret = -1;
  Leaf.SavedCaption.clear();
  Leaf.BoxJoint.StartTime = 0;
}

void ReleaseList(TItemIdList& List) {
  if (List == nullptr) return;
  DeskIconShell->ReleaseItemIdList(List);
  List = nullptr;
}

}  // namespace

CDeskIconShell* DeskIconShell = &DefaultShell;
CDeskIconActions* DeskIconActions = &DefaultActions;

// Null puts the default back, so the code here uses the pointer without a test.
void InstallDeskIconShell(CDeskIconShell* Shell) { DeskIconShell = Shell != nullptr ? Shell : &DefaultShell; }
void InstallDeskIconActions(CDeskIconActions* Actions) {
  DeskIconActions = Actions != nullptr ? Actions : &DefaultActions;
}

// The first index is the state S from ProcessBlock, the second is 1 when NoLabel is set. State 3,
// the rename, moves the caption from X -1 to 0.
const std::array<std::array<TJoint, 2>, 4> IconCaptionJoints{{
    {CaptionAt(-1, -1.21), CaptionAt(-1, -1.6)},
    {CaptionAt(-1, -1.21), CaptionAt(-1, -1.6)},
    {CaptionAt(-1, -1.21), CaptionAt(-1, -1.6)},
    {CaptionAt(0, -1.21), CaptionAt(0, -1.6)},
}};

bool IsHiddenDeskItem(std::string_view ParsingName) {
  return std::find(HiddenDeskItems.begin(), HiddenDeskItems.end(), ParsingName) != HiddenDeskItems.end();
}

CLeafDeskIcon* DeskIconNode = nullptr;

CLeafDeskIcon::CLeafDeskIcon() : CBasicB(nullptr, "LeafDeskIcon") { Level = 0; }

CLeafDeskIcon::~CLeafDeskIcon() {
  // A later Create may have put another node here, and that one must stay.
  if (DeskIconNode == this) DeskIconNode = nullptr;
}

CLeafDeskIcon* CLeafDeskIcon::Create() {
  DeskIconNode = new CLeafDeskIcon();
  return DeskIconNode;
}

CLeafDeskIcon1::CLeafDeskIcon1(CLightB* Owner, const TBlockIdentifier& Name) : CBasicB(Owner, Name) {
  Level = 1;
  Pickable = 1;
  OwnPicture = NewWindowTexture();
  LayoutMode = 0;
  Align[0] = 1;
  // HandleKeyDown also uses this as the caret's step for Up and Down.
  LineChars = 13;
  MaxLines = 2;
  Margins = {0, 0, 0};
  LayoutSize.StartTime = 0;
  PlacementJoint.StartTime = 0;
  Highlight.SetTarget(0);
}

CLeafDeskIcon1::~CLeafDeskIcon1() {
  // The picture goes first: clearing shows the default, never a freed record.
  if (Picture == OwnPicture) Picture = nullptr;
  DeskIconShell->FreePicture(OwnPicture);
  ClearDeskIconData(this, true);
}

CLeafDeskIcon1* NewDeskIcon(CLightB* ClassNode, const TBlockIdentifier& Name) {
  return new CLeafDeskIcon1(ClassNode, Name);
}

// Takes over Icon and ItemIdList whatever happens, so the caller must not free them afterwards.
void SetDeskIconData(CLeafDeskIcon1* Leaf, const std::string& DisplayName, const std::string& ParsingName,
                     TIconHandle Icon, TItemIdList ItemIdList, const std::string& Path,
                     const std::u16string& WideParsingName, const std::u16string& WidePath) {
  if (Leaf == nullptr || IsHiddenDeskItem(ParsingName)) {
    // The leaf was to own both; nobody else frees them.
    ReleaseList(ItemIdList);
    if (Icon != nullptr) DeskIconShell->DestroyIcon(Icon);
    return;
  }
  // The cell now holds another item: Enter must not rename it.
  EndRenameQuietly(*Leaf);
  // CommitRename and RefreshVirtualIcons compare this number after working without the lock, to
  // leave a cell alone that has changed meanwhile.
  ++Leaf->ItemSerial;
  // The same list may be passed in again; freeing it here would leave the leaf with a dead one.
  if (Leaf->ItemIdList != ItemIdList) ReleaseList(Leaf->ItemIdList);
  Leaf->Name = DisplayName;
  Leaf->DisplayName = DisplayName;
  Leaf->ParsingName = ParsingName;
  // An item without a path of its own is opened by its parsing name, which is also what TakeIcon
  // gets below.
  Leaf->Path = Path.empty() ? ParsingName : Path;
  Leaf->WideParsingName = WideParsingName;
  Leaf->WidePath = WidePath.empty() ? WideParsingName : WidePath;
  Leaf->ItemIdList = ItemIdList;
  // Leaving the default picture is what makes the cell count as filled.
  Leaf->Picture = Leaf->OwnPicture;
  if (Leaf->OwnPicture != nullptr) {
    DeskIconShell->TakeIcon(*Leaf, Icon, Leaf->Path, *Leaf->OwnPicture);
  } else if (Icon != nullptr) {
    DeskIconShell->DestroyIcon(Icon);
  }
}

// With UseDefault false the picture stays, so IsEmptyIcon still sees a filled cell. The watcher
// relies on this between the two halves of a rename, when the data is already gone but the cell
// must not be given to another item.
void ClearDeskIconData(CLeafDeskIcon1* Leaf, bool UseDefault) {
  if (Leaf == nullptr) return;
  EndRenameQuietly(*Leaf);
  ++Leaf->ItemSerial;
  Leaf->Name.clear();
  Leaf->DisplayName.clear();
  Leaf->ParsingName.clear();
  Leaf->Path.clear();
  Leaf->WideParsingName.clear();
  Leaf->WidePath.clear();
  ReleaseList(Leaf->ItemIdList);
  if (UseDefault) Leaf->Picture = DefaultPictureOf();
}

// Emptiness is judged by the picture and not by the name; a null leaf or another class of block is
// not an empty icon.
bool IsEmptyIcon(const CBasicB* Leaf) {
  return Leaf != nullptr && dynamic_cast<const CLeafDeskIcon1*>(Leaf) != nullptr &&
         Leaf->Picture == DefaultPictureOf();
}

// Works as a switch: outside a rename it starts one, during a rename it ends it and passes a
// changed name to the shell. Callers that only want to end a rename must test for one first. It
// takes SceneLock itself.
void CommitRename(CLeafDeskIcon1* Leaf) {
  if (Leaf == nullptr) return;
  std::unique_lock Lock(SceneLock);
  if (IsEmptyIcon(Leaf)) return;
  if (Leaf->Caret == -1) {
    Leaf->Caret = 0;
    Leaf->SavedCaption = Leaf->Name;
    Leaf->BoxJoint.StartTime = 0;
    return;
  }
  Leaf->Caret = -1;
  Leaf->BoxJoint.StartTime = 0;
  std::string Saved = std::move(Leaf->SavedCaption);
  // A moved-from string has no specified content, and EndRenameQuietly takes a non-empty one as a
  // rename under way.
  Leaf->SavedCaption.clear();
  const std::string NewName = Leaf->Name;
  if (NewName == Saved) return;
  // Without an item list there is nothing the shell could rename, so the old caption returns.
  if (Leaf->ItemIdList == nullptr) {
    Leaf->Name = Saved;
    NameEdited(*Leaf);
    return;
  }
  // The watcher may replace the item (and free its list) while the shell
  // works, and the shell may show its own windows: it gets a copy of the
  // list and runs without the scene lock.
  TItemIdList Copy = DeskIconShell->CloneItemIdList(Leaf->ItemIdList);
  // Read while the lock is still held, so that it belongs to the list just copied.
  const uint32_t Serial = Leaf->ItemSerial;
  Lock.unlock();
  const bool Renamed = Copy != nullptr && DeskIconShell->RenameItem(Copy, NewName);
  DeskIconShell->ReleaseItemIdList(Copy);
  Lock.lock();
  // The watcher brings the renamed item's new data; a refusal restores the
  // old name, unless the cell has moved on meanwhile.
  if (!Renamed && Leaf->ItemSerial == Serial && Leaf->Caret == -1 && Leaf->Name == NewName) {
    Leaf->Name = Saved;
    NameEdited(*Leaf);
  }
}

// Per-frame process

void CLeafDeskIcon1::ProcessBlock(CBasicB* Block, const TVec3& ExtentArg, const TVec3& GrowToArg,
                                  int32_t /*Depth*/, const TColor3f& /*Colour*/, double /*D*/,
                                  const TMatrix& Matrix) {
  const TVec3 Extent = ExtentArg;
  const TVec3 GrowTo = GrowToArg;
  CBasicB& B = *Block;
  const CFrameState& Frame = *RendererFrame;
  const int64_t Now = FrameTimeNow();

  // Step 1: the slow second click.
  if (CFoldB1* Fold = ActiveFold; Fold != nullptr && FoldFocus(Fold) == this && Fold->RepeatCount > 1 &&
                                  !DeskIconActions->IconDragRunning()) {
    const int64_t Since = Now - Fold->PressTime;
    if (Since > RenameClickMin && Since < RenameClickMax) {
      // Without this reset the next frame would see the same click again, and CommitRename would
      // end the rename it has just begun.
      Fold->PressTime = 0;
      Fold->RepeatCount = 0;
      CommitRename(this);
    }
  }

  // Step 2.
  int32_t S = 0;
  // The states are 3 for a rename, 2 for focus, 1 for a trail mark alone and 0 for rest. S indexes
  // the size factors and caption joints below.
  if (B.FocusFrame == Frame.FrameNumber)
    S = B.Caret > -1 ? 3 : 2;
  else
    S = B.TrailMark != 0 ? 1 : 0;

  // Step 3.
  if (B.NoLabel != 0) {
    if (S > 0) {
      if (HoverSince == 0) HoverSince = Now;
      // Only state 1 waits for the delay; focus and rename show the caption at once. HoverSince is
      // kept while S is held at 0 here, so the wait runs on from frame to frame.
      if (Now < HoverSince + IconHoverDelay && S == 1) S = 0;
    } else {
      HoverSince = 0;
    }
  }
  State = static_cast<EDeskIconState>(S);

  // Step 4.
  if (B.BoxJoint.StartTime != 0) {
    if (B.NoLabel != 0 && S == 0) {
      B.BoxJoint.StartTime = 0;
      B.Fade.StartTime = 0;
    } else if (B.Fade.StartTime == 0) {
      B.Fade.StartTime = 1;
    }
  }

  // Step 5.
  TJoint JointOut;
  B.Fade.SetTarget(IconSizeFactors[static_cast<size_t>(S)]);
  B.BoxJoint.SetTarget(IconCaptionJoints[static_cast<size_t>(S)][B.NoLabel != 0 ? 1 : 0], JointOut);

  // Step 6.
  TVec3 Ratio;
  for (int A = 0; A < 2; ++A) {
    const double Last = B.Layout.Size[A];
    // Shrinks a block that was too big last frame and never enlarges it: size 4 in an extent of 2
    // gives 0.5, size 1 gives 1. A size of 0 also gives 1, which avoids the division.
    Ratio[A] = Last > 0 && Last > Extent[A] ? Extent[A] / Last : 1;
  }
  Ratio[2] = 1;
  TVec3 ScaleNow;
  B.Scale.SetTarget(Ratio, ScaleNow);
  TMatrix M = Matrix;
  ScaleColumns(M, ScaleNow);

  // Step 7.
  TBoxLayout W{.Need = PictureNeed(B.Picture), .Size = {}, .Shown = {}, .ChildGrowTo = {}, .ChildExtent = Unbounded};

  // Step 8.
  const int64_t LastUpdate = B.WorldMatrix.LastTime;
  // SwapIconLeaves sets GlideUntil 0.4 s ahead. Until GlideWindow past that time the icon is drawn
  // at the animated matrix and not at M, so it travels to its new cell.
  if (B.GlideUntil + GlideWindow > LastUpdate) {
    if (LastUpdate > B.GlideUntil) {
      B.WorldMatrix.Target = M;
      B.WorldMatrix.Update();
    } else {
      TMatrix Out;
      B.WorldMatrix.SetTarget(M, Out);
    }
    M = B.WorldMatrix.Current;
  } else {
    // Outside a glide all the matrices follow M, so that the next glide starts from where the icon
    // was last drawn.
    B.WorldMatrix.From = B.WorldMatrix.Current = B.WorldMatrix.Target = M;
    // The glide test above reads LastTime in the next frame.
    B.WorldMatrix.StartTime = B.WorldMatrix.LastTime = Now;
  }

  // Step 9: a marked icon's state stage always runs backward.
  if (B.FocusFrame == Frame.FrameNumber) {
    B.HoverStage.SetDirection(0);
    B.StateStage.SetDirection(1);
  } else {
    B.HoverStage.SetDirection(1);
    B.StateStage.Update();
  }
  B.StateJoint.SetTargetDuration(JointPresetAt(B.StateStage.Steps, B.StateSet, B.StateStage.Step),
                                 B.StateStage.StepLength, JointOut);
  B.HoverJoint.SetTargetDuration(JointPresetAt(B.HoverStage.Steps, B.HoverSet, B.HoverStage.Step),
                                 B.HoverStage.StepLength, JointOut);

  // Step 10.
  Highlight.SetTarget(B.TrailMark != 0 ? 0.3 : 0);

  // Step 11.
  if (DeskIconActions->IconDragRunning() || DeskIconActions->DragOverWindow())
    DrawProgressPie(B.Layout.Shown, M, Highlight.Current);

  // Steps 12 and 13.
  const CBasicB* ParentBlock = static_cast<const CBasicB*>(B.Parent);
  // A block under an off-screen parent is not projected or picked, unless it is the content of the
  // fold being drawn.
  if (ParentBlock != nullptr && ParentBlock->OnScreen == 0 && Block != FoldContent(DrawingFold)) {
    B.OnScreen = 0;
  } else {
    // The hover joint is applied before the block is projected and picked, the state joint only
    // after, so the latter affects the drawing alone.
    ApplyJoint(M, B.HoverJoint.Current, B.Layout.Shown);
    uint8_t Highlighted = 0;
    TColor3f Working = B.Colour;
    B.ProjectAndPick(Block, Highlighted, Working, B.Layout.Shown, M);
    ApplyJoint(M, B.StateJoint.Current, B.Layout.Shown);
  }

  // Step 14.
  const double Fade = B.Fade.Current;
  // Glow is how far Fade stands above the resting factor, in hundredths: 0 at rest, 1 when Fade is
  // 0.01 higher.
  const double Glow = (Fade - IconSizeFactors[0]) / 0.01;

  // Step 15.
  if (!(B.NoLabel != 0 && S == 0)) {
    TMatrix CM = M;
    ApplyJoint(CM, B.BoxJoint.Current, B.Layout.Shown);
    // Only the three axis columns are scaled. The fourth holds the translation, so the caption
    // grows in place.
    for (int Col = 0; Col < 3; ++Col)
      for (int R = 0; R < 3; ++R) CM[4 * Col + R] *= Fade;
    if (B.Caret > -1)
      QueueEditLabel(Block, &B.Name, CM, Glow);
    else
      QueueLabel(Block, &B.Name, CM, Glow);
  }

  // Step 16.
  if (B.NoBody == 0 && B.Picture != nullptr && B.Picture != DefaultPictureOf() && B.Picture->Valid != 0) {
    TMatrix QM;
    // Without a caption the picture may fill more of the cell, 0.8 rather than 0.6.
    if (B.NoLabel != 0) {
      MatrixTranslateCopy(QM, M, -0.2, 0, 0);
      MatrixScaleCopy(QM, QM, 0.8, 0.8, 0.6);
    } else {
      MatrixTranslateCopy(QM, M, -0.4, 0, 0);
      MatrixScaleCopy(QM, QM, 0.6, 0.6, 0.6);
    }
    AddOrderedIcon(Block, QM, Glow);
  }

  // Step 17.
  static constexpr TVec3 NoMargins{0, 0, 0};
  ::GrowToFit(Block, Extent, GrowTo, NoMargins, W);
  TVec3 Shown;
  B.LayoutSize.SetTarget(W.Shown, Shown);
  W.Shown = Shown;
  // Kept for the next frame, whose shrink ratio, joints and picking use this layout before a new
  // one is worked out.
  B.Layout = W;
}

// The width is the same for every text, so a long name does not widen the icon.
void CLeafDeskIcon1::MeasureText(std::string_view /*Text*/, int32_t /*FontIndex*/, TVec3& Size) {
  Size = {2.5, 0, 0};
}

// Input

void CLeafDeskIcon1::HandleKeyDown(TWindowHandle /*Wnd*/, uintptr_t KeyArg) {
  const uintptr_t Key = KeyArg & 0xFFFF;
  // Enter is handled before the lock is taken because CommitRename locks for itself.
  if (Key == KeyEnter) {
    CommitRename(this);
    return;
  }
  std::unique_lock Lock(SceneLock);
  if (!Renaming()) {
    if (Key == KeyDelete) {
      if (IsEmptyIcon(this) || (Path.empty() && WidePath.empty())) return;
      // The path is copied under the lock, since the watcher may change the member once it is
      // released.
      const std::string Target = Path;
      Lock.unlock();
      DeskIconActions->StartDeleteFile(*this, Target);
    } else if (Key == KeyApps) {
      TItemIdList Copy = DeskIconShell->CloneItemIdList(ItemIdList);
      Lock.unlock();
      if (Copy == nullptr) return;
      DeskIconActions->ShowItemContextMenu(*this, Copy);
      DeskIconShell->ReleaseItemIdList(Copy);
    }
    return;
  }
  Caret = ClampedCaret(*this);
  const auto N = static_cast<int32_t>(Name.size());
  switch (Key) {
    case KeyEscape:
      Caret = -1;
      Name = SavedCaption;
      SavedCaption.clear();
      LabelSize.StartTime = 0;
      BoxJoint.StartTime = 0;
      break;
    case KeyBackspace:
      if (Caret > 0) {
        Name.erase(static_cast<size_t>(Caret - 1), 1);
        NameEdited(*this);
      }
      // Backspace at the start of the name erases nothing and the caret stays at 0.
      Caret = std::max(Caret - 1, 0);
      break;
    case KeyDelete:
      if (N > Caret) {
        Name.erase(static_cast<size_t>(Caret), 1);
        NameEdited(*this);
      }
      break;
    case KeyHome: Caret = 0; break;
    case KeyEnd: Caret = N; break;
    case KeyLeft: Caret = std::max(Caret - 1, 0); break;
    case KeyRight: Caret = std::min(Caret + 1, N); break;
    // One caption line up is LineChars characters back: with 13, a caret at 20 goes to 7 and one
    // at 5 stops at 0.
    case KeyUp: Caret = std::max(Caret - LineChars, 0); break;
    // The sum is made in 64 bits so that it cannot overflow before it is limited to the name's
    // length.
    case KeyDown: Caret = static_cast<int32_t>(std::min<int64_t>(int64_t{Caret} + LineChars, N)); break;
    case KeyV: {
      // A plain V is typed through HandleChar.
      if (!DeskIconShell->CtrlHeld()) break;
      std::string Text;
      // The clipboard belongs to other programs: read it without the lock.
      Lock.unlock();
      const bool Got = DeskIconShell->ReadClipboardText(Text);
      Lock.lock();
      // The rename may have ended while the lock was released; the pasted text is then dropped.
      if (!Got || Text.empty() || !Renaming()) break;
      // Name may have become shorter in the same gap, and inserting past its end would throw.
      Caret = ClampedCaret(*this);
      Name.insert(static_cast<size_t>(Caret), Text);
      Caret += static_cast<int32_t>(Text.size());
      NameEdited(*this);
      break;
    }
    // The menu also opens during a rename, which stays under way. The lock is not taken again, as
    // nothing after the menu touches the leaf.
    case KeyApps: {
      TItemIdList Copy = DeskIconShell->CloneItemIdList(ItemIdList);
      Lock.unlock();
      if (Copy == nullptr) break;
      DeskIconActions->ShowItemContextMenu(*this, Copy);
      DeskIconShell->ReleaseItemIdList(Copy);
      break;
    }
    default: break;
  }
}

void CLeafDeskIcon1::HandleChar(TWindowHandle /*Wnd*/, uintptr_t Ch) {
  // Backspace and Enter also arrive as characters but are handled in HandleKeyDown. A code above
  // 0xFF does not fit the single byte that Name takes per character.
  if (Ch == 8 || Ch == 13 || Ch > 0xFF) return;
  // Ctrl combinations send control characters, such as 22 for Ctrl+V, which must not end up in the
  // name.
  if (DeskIconShell->CtrlHeld()) return;
  const std::lock_guard Lock(SceneLock);
  if (!Renaming()) return;
  Caret = ClampedCaret(*this);
  Name.insert(static_cast<size_t>(Caret), 1, static_cast<char>(Ch));
  ++Caret;
  NameEdited(*this);
}

void CLeafDeskIcon1::HandleLeftUp(TWindowHandle, int32_t, int32_t) {}

void CLeafDeskIcon1::HandleRightUp(TWindowHandle, int32_t, int32_t) {
  std::unique_lock Lock(SceneLock);
  // A cell without an item acts as bare desktop and gets the background menu.
  if (ItemIdList == nullptr) {
    Lock.unlock();
    DeskIconActions->ShowBackgroundMenu();
    return;
  }
  TItemIdList Copy = DeskIconShell->CloneItemIdList(ItemIdList);
  Lock.unlock();
  if (Copy == nullptr) return;
  DeskIconActions->ShowItemContextMenu(*this, Copy);
  DeskIconShell->ReleaseItemIdList(Copy);
}

void CLeafDeskIcon1::HandleLeftDblClick(TWindowHandle, int32_t, int32_t) {
  std::unique_lock Lock(SceneLock);
  // WidePath alone is enough to go on, as the code-page path may be empty; the action gets the
  // leaf along with Target.
  if (IsEmptyIcon(this) || (Path.empty() && WidePath.empty())) return;
  const std::string Target = Path;
  Lock.unlock();
  DeskIconActions->StartOpenFile(*this, Target);
}

void CLeafDeskIcon1::HandleFocusLost() {
  // Losing focus keeps the edited name, as Enter does. Without the test CommitRename would start a
  // rename on an icon that had none.
  if (Renaming()) CommitRename(this);
}
