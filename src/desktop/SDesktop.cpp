/*
 * Builds the icon grid, searches and saves its cells, and hands a refresh from a worker to the
 * frame. Cells are found by child order: the desktop's children are rows, a row's children are
 * slots, and a slot's first child is the icon leaf. A refresh starts when RefreshRequested is set;
 * RunDesktopRefresh then gathers and sets ResultsReady, and ApplyDesktopRefresh fills the grid and
 * resets both flags. Requests that arrive meanwhile are remembered in RefreshAgain or
 * KeepExplorerLayout and asked for again at the end.
 */
#include "desktop/SDesktop.h"

#include <cmath>
#include <mutex>
#include <numbers>
#include <string>

#include "app/FileReplace.h"
#include "app/LengthPrefixedFile.h"
#include "app/Settings.h"
#include "desktop/LeafDeskIcon.h"
#include "desktop/LeafDeskIconSlot.h"
#include "render/FrameState.h"
#include "scene/ESubB.h"
#include "scene/OGLFold.h"

CDesktop* DesktopNode = nullptr;
CDesktop1* DesktopRoot = nullptr;

CDesktop::CDesktop() : CBasicB(nullptr, "Desktop") { Level = 0; }

CDesktop::~CDesktop() {
  if (DesktopNode == this) DesktopNode = nullptr;
}

CDesktop* CDesktop::Create() {
  DesktopNode = new CDesktop();
  return DesktopNode;
}

CDesktop1::CDesktop1(CLightB* Owner, const TBlockIdentifier& Name) : CBasicB(Owner, Name) { Level = 1; }

CDesktop1::~CDesktop1() {
  if (DesktopRoot == this) DesktopRoot = nullptr;
}

CDesktop1* NewDesktop(CLightB* ClassNode, const TBlockIdentifier& Name) {
  DesktopRoot = new CDesktop1(ClassNode, Name);
  return DesktopRoot;
}

void CDesktop1::ProcessBlock(CBasicB* Block, const TVec3& Extent, const TVec3& GrowTo, int32_t Depth,
                             const TColor3f& Colour, double D, const TMatrix& Matrix) {
  const CFoldB1* Hover = RendererFrame != nullptr ? RendererFrame->HoverFold : nullptr;
  // Worked out before the base call so it holds for this same pass. Hover is tested for null
  // first, which also covers DrawingFold, since the two must be equal before it is dereferenced.
  NoBody = Hover != nullptr && Hover == DrawingFold && DrawingFold->FoldStage.Direction == 1 ? 0 : 1;
  CBasicB::ProcessBlock(Block, Extent, GrowTo, Depth, Colour, D, Matrix);
}

void CDesktop1::DrawControls(const TVec3&, const TMatrix&) {}

void CDesktop1::AdjustChildJoint(CBasicB* /*Child*/, TJoint& Joint, int32_t Index, int32_t Count) {
  if (ActiveFold == nullptr || ActiveFold != FoldDesktop) return;
  if (ArrangementMode == 1) {
    // Rise is largest for the first child: with 5 rows, index 0 is raised by 25 * 0.01 = 0.25 and
    // index 4 by 0.01.
    const double Rise = static_cast<double>(Count) - Index;
    Joint.TranslationAbsolute[1] += Rise * Rise * 0.01;
  } else if (ArrangementMode == 2) {
    // A count of 0 becomes 1 to avoid dividing by zero. The wave is 0 at index 3; with 11 rows,
    // index 8 gives an angle of half pi, so the offset is (1 - 0) * 3 = 3.
    const double C = Count != 0 ? Count : 1;
    Joint.TranslationAbsolute[2] += (1 - std::cos((Index - 3) * 1.1 * std::numbers::pi / C)) * 3;
  }
}

void CDesktop1::HandleWheel(TWindowHandle, int16_t Delta, uint32_t) {
  if (ArrangementMode != 1 && ArrangementMode != 2) return;
  CBasicB* Row = nullptr;
  FirstChild(this, Row);
  if (Row == nullptr) return;
  // A delta of 0 counts as forward.
  if (Delta >= 0)
    NextChild(this, Row);
  else
    PrevChild(this, Row);
  if (Row != nullptr) BringChildToFront(FoldDesktop, Row);
}

bool SameTextNoCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  const auto Up = [](char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; };
  for (size_t I = 0; I < A.size(); ++I)
    if (Up(A[I]) != Up(B[I])) return false;
  return true;
}

namespace {

// Searches depth first, a node before its children, and stops at the first leaf that passes Test.
// The cast below relies on every child being a CBasicB.
template <class TTest>
CLeafDeskIcon1* FindLeaf(CBasicB* Node, const TTest& Test) {
  if (Node == nullptr) return nullptr;
  if (auto* Leaf = dynamic_cast<CLeafDeskIcon1*>(Node); Leaf != nullptr && Test(*Leaf)) return Leaf;
  for (CLightB* C = Node->ChildHead; C != nullptr; C = C->NextSibling)
    if (CLeafDeskIcon1* Hit = FindLeaf(static_cast<CBasicB*>(C), Test)) return Hit;
  return nullptr;
}

// Gives null for a null node, a negative N or an N past the last child, so calls can be nested
// without checks in between.
CBasicB* NthChild(CLightB* Node, int32_t N) {
  if (Node == nullptr || N < 0) return nullptr;
  CLightB* C = Node->ChildHead;
  for (; C != nullptr && N > 0; --N) C = C->NextSibling;
  return static_cast<CBasicB*>(C);
}

}  // namespace

CLeafDeskIcon1* FindEmptyIcon(CBasicB* Node) {
  return FindLeaf(Node, [](const CLeafDeskIcon1& L) { return IsEmptyIcon(&L); });
}

// Two empty texts are equal, so an empty Path finds the first leaf that has no path.
CLeafDeskIcon1* FindIconByPath(CBasicB* Node, std::string_view Path) {
  return FindLeaf(Node, [Path](const CLeafDeskIcon1& L) { return SameTextNoCase(L.Path, Path); });
}

CLeafDeskIcon1* FindEmptyIconNamed(CBasicB* Node, std::string_view Name) {
  return FindLeaf(Node,
                  [Name](const CLeafDeskIcon1& L) { return IsEmptyIcon(&L) && SameTextNoCase(L.ParsingName, Name); });
}

// Row 0 is the head of the child list, not the first row built: after BuildIconGrid with 3 rows it
// is the one named "IconLine2".
CLeafDeskIcon1* DeskIconAt(CBasicB* Desktop, int32_t Column, int32_t Row) {
  CBasicB* Slot = NthChild(NthChild(Desktop, Row), Column);
  return Slot != nullptr ? dynamic_cast<CLeafDeskIcon1*>(static_cast<CBasicB*>(Slot->ChildHead)) : nullptr;
}

void SizeIconGrid(int32_t WorkWidth, int32_t WorkHeight, int32_t SpacingX, int32_t SpacingY) {
  IconSpacingX = SpacingX;
  IconSpacingY = SpacingY;
  // Only whole cells count: a width of 1920 at spacing 75 gives 25 columns and leaves 45 pixels. A
  // spacing or size of 0 or less gives no cells, which also avoids dividing by zero.
  GridColumns = SpacingX > 0 && WorkWidth > 0 ? WorkWidth / SpacingX : 0;
  GridRows = SpacingY > 0 && WorkHeight > 0 ? WorkHeight / SpacingY : 0;
}

// SizeIconGrid must run first, because the loops use its cell counts and ArrangeFlatSlot uses its
// spacing.
void BuildIconGrid(CDesktop1* Desktop, CLightB* RowClassNode) {
  if (Desktop == nullptr) return;
  TTexture* const Empty = DeskIconNode != nullptr ? DeskIconNode->DefaultPicture : nullptr;
  // Each new row goes to the head of the list; the cells are filled by child
  // order, so the names stay labels.
  for (int32_t R = 0; R < GridRows; ++R) {
    CESubB1* Row = NewESub(RowClassNode, "IconLine" + std::to_string(R));
    // The row has no children yet, so this call sets only the row; slots and icons are arranged
    // one by one below.
    ArrangeFlatRow(Row);
    Desktop->AddChild(Row);
    for (int32_t C = 0; C < GridColumns; ++C) {
      CLeafDeskIconSlotB1* Slot = NewIconSlot(IconSlotNode, "IconSlot");
      ArrangeFlatSlot(Slot);
      CLeafDeskIcon1* Icon = NewDeskIcon(DeskIconNode, "");
      ArrangeFlatIcon(Icon);
      Row->AddChild(Slot);
      Slot->AddChild(Icon);
      // Showing the default picture is what makes the new cell count as empty for FindEmptyIcon.
      Icon->Picture = Empty;
    }
  }
}

// Caller holds SceneLock, as ClearDeskIconData requires; the same goes for ApplyDesktopRefresh,
// which calls this.
void ClearDeskIcons(CBasicB* Desktop) {
  if (Desktop == nullptr) return;
  for (CLightB* Row = Desktop->ChildHead; Row != nullptr; Row = Row->NextSibling)
    for (CLightB* Slot = Row->ChildHead; Slot != nullptr; Slot = Slot->NextSibling)
      ClearDeskIconData(dynamic_cast<CLeafDeskIcon1*>(static_cast<CBasicB*>(Slot->ChildHead)), true);
}

void ShowIconText() { IconTextOff = 0; }
void HideIconText() { IconTextOff = 1; }

bool RequestDesktopRefresh(CDesktop1* Desktop) {
  if (Desktop == nullptr || Desktop->ResultsReady.load(std::memory_order_acquire)) return false;
  bool Idle = false;
  // The exchange lets only one of several simultaneous callers get true; the others learn that a
  // request is already pending.
  return Desktop->RefreshRequested.compare_exchange_strong(Idle, true, std::memory_order_acq_rel);
}

bool RequestTrayDesktopRefresh(CDesktop1* Desktop) {
  if (Desktop == nullptr) return false;
  // Set before the request so that the run it starts sees it. If the request is refused, the flag
  // stays for the pending run to take or for ApplyDesktopRefresh to act on.
  Desktop->KeepExplorerLayout.store(true);
  return RequestDesktopRefresh(Desktop);
}

bool RequestDesktopRefreshAgain(CDesktop1* Desktop) {
  if (Desktop == nullptr) return false;
  if (RequestDesktopRefresh(Desktop)) return true;
  Desktop->RefreshAgain.store(true);
  // The refresh may have been applied in between, before it saw the flag.
  if (!RequestDesktopRefresh(Desktop)) return false;
  // The request just made covers this call; leaving the flag set would cause one refresh too many.
  Desktop->RefreshAgain.store(false);
  return true;
}

bool RunDesktopRefresh(CDesktop1& Desktop, CDesktopRefreshSteps& Steps) {
  if (!Desktop.RefreshRequested.load(std::memory_order_acquire) ||
      Desktop.ResultsReady.load(std::memory_order_acquire))
    return false;
  // Taken once: a tray command from here on belongs to the next refresh.
  const bool Keep = Desktop.KeepExplorerLayout.exchange(false);
  // Saving comes before Gather. The first run loads positions without saving any, a run with Keep
  // does neither, and later ordinary runs do both.
  if (Desktop.FirstRefreshDone && !Keep)
    Steps.SavePositions(Desktop);
  else
    Desktop.FirstRefreshDone = true;
  Steps.Gather(Desktop);
  if (!Keep) Steps.LoadPositions(Desktop);
  // The release store publishes what the steps wrote to the thread whose acquire load sees true.
  Desktop.ResultsReady.store(true, std::memory_order_release);
  return true;
}

bool ApplyDesktopRefresh(CDesktop1& Desktop, CDesktopRefreshSteps& Steps) {
  if (!Desktop.ResultsReady.load(std::memory_order_acquire)) return false;
  // Cleared first so that items which are gone leave empty cells behind.
  ClearDeskIcons(&Desktop);
  Steps.Fill(Desktop);
  Desktop.GridFilled.store(true);
  // RefreshRequested first: the worker must not see (1, 0) again before the
  // frame is done with the results.
  Desktop.RefreshRequested.store(false, std::memory_order_release);
  Desktop.ResultsReady.store(false, std::memory_order_release);
  // Read after both flags are reset, since RequestDesktopRefresh refuses while either is set.
  // KeepExplorerLayout is only looked at, because RunDesktopRefresh is what consumes it.
  const bool Again = Desktop.RefreshAgain.exchange(false);
  return (Again || Desktop.KeepExplorerLayout.load()) && RequestDesktopRefresh(&Desktop);
}

std::string IconPositionsBytes(CBasicB* Desktop) {
  std::string Body;
  int32_t Count = 0;
  int32_t R = 0;
  for (CLightB* Row = Desktop != nullptr ? Desktop->ChildHead : nullptr; Row != nullptr;
       Row = Row->NextSibling, ++R) {
    int32_t C = 0;
    // C advances for skipped cells too, so an icon in the third slot is stored with column 2 even
    // if the first two are empty.
    for (CLightB* Slot = Row->ChildHead; Slot != nullptr; Slot = Slot->NextSibling, ++C) {
      const auto* Leaf = dynamic_cast<const CLeafDeskIcon1*>(static_cast<CBasicB*>(Slot->ChildHead));
      if (Leaf == nullptr || IsEmptyIcon(Leaf)) continue;
      Body += MakeLPString(Leaf->DisplayName);
      Body += MakeLPString(Leaf->ParsingName);
      Body += MakeLPString(Leaf->Path);
      Body += MakeLPString(IntToText(C));
      Body += MakeLPString(IntToText(R));
      ++Count;
    }
  }
  // The count is known only after the walk, so the header is built backwards: the result reads
  // sum, version, count, then five strings per icon. Two icons give a count of 2 and ten strings.
  Body = MakeLPString(IntToText(Count)) + Body;
  Body = MakeLPString("1.0") + Body;
  // The sum covers the version, the count and all length prefixes, but not itself.
  return MakeLPString(IntToText(static_cast<int32_t>(StringByteSum(Body)))) + Body;
}

bool SaveIconPositions(CDesktop1* Desktop, const std::string& Folder) {
  // Until a refresh has filled the grid nothing is written, so an unfilled grid cannot replace
  // stored positions.
  if (Desktop == nullptr || !Desktop->GridFilled.load()) return false;
  std::string Bytes;
  {
    // Held only while the bytes are built; the file is written after the lock is released, so disk
    // time does not block the scene.
    const std::lock_guard Lock(SceneLock);
    Bytes = IconPositionsBytes(Desktop);
  }
  // Folder must end with its separator, as none is added here.
  return FileReplace(Folder + "IconPos.ini", Bytes);
}
