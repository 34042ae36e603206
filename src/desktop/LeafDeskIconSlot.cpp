/*
 * Writes the layout fields of the icon grid for one of three arrangements and, each frame, moves
 * aside the icons that the search text rules out. A preset walks from the top down: ArrangeDesktop
 * sets the desktop, ArrangeRow each row, ArrangeSlot its slots, ArrangeIcon their icons, and the
 * fold comes last. The presets share this path and differ only in the TDesktopArrangement passed
 * along. The walk reaches only children that are already attached, so a cell added later needs its
 * own calls.
 */
#include "desktop/LeafDeskIconSlot.h"

#include "app/Settings.h"
#include "desktop/SDesktop.h"
#include "render/FrameState.h"
#include "render/RAText.h"
#include "scene/DBTiming.h"
#include "scene/OGLFold.h"

CLeafDeskIconSlotB* IconSlotNode = nullptr;
int32_t IconSpacingX = 75;
int32_t IconSpacingY = 75;
int32_t GridColumns = 0;
int32_t GridRows = 0;

namespace {

// Milestone 2 of list 2 of row 2: 1.2 s.
int64_t IconStepLength() {
  // Each level is checked before it is indexed, so a timing table that lacks this entry gives a
  // length of 0 instead of a read past the end.
  if (Timing.size() <= 2 || Timing[2].size() <= 2 || Timing[2][2].size() <= 2) return 0;
  return Timing[2][2][2];
}

void GlideLayout(CBasicB* B) {
  B->LayoutSize.StartTime = 1;
  B->PlacementJoint.StartTime = 1;
  B->Scale.StartTime = 1;
}

// Bytes outside a to z pass unchanged, so the result does not depend on the locale and accented
// letters match only themselves.
char Upper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }

}  // namespace

CLeafDeskIconSlotB::CLeafDeskIconSlotB() : CBasicB(nullptr, "LeafDeskIconSlotB") { Level = 0; }

CLeafDeskIconSlotB::~CLeafDeskIconSlotB() {
  // Cleared only while it still points here, so destroying an older node does not lose a newer
  // one.
  if (IconSlotNode == this) IconSlotNode = nullptr;
}

CLeafDeskIconSlotB* CLeafDeskIconSlotB::Create() {
  IconSlotNode = new CLeafDeskIconSlotB();
  return IconSlotNode;
}

CLeafDeskIconSlotB1::CLeafDeskIconSlotB1(CLightB* Owner, const TBlockIdentifier& Name) : CBasicB(Owner, Name) {
  Level = 1;
}

CLeafDeskIconSlotB1* NewIconSlot(CLightB* ClassNode, const TBlockIdentifier& Name) {
  return new CLeafDeskIconSlotB1(ClassNode, Name);
}

bool NameMatchesSearch(std::string_view Name, std::string_view Text) {
  if (Text.empty()) return true;
  if (Text.size() > Name.size()) return false;
  for (size_t I = 0; I + Text.size() <= Name.size(); ++I) {
    size_t K = 0;
    while (K < Text.size() && Upper(Name[I + K]) == Upper(Text[K])) ++K;
    if (K == Text.size()) return true;
  }
  return false;
}

void CLeafDeskIconSlotB1::AdjustChildJoint(CBasicB* Child, TJoint& Joint, int32_t, int32_t) {
  if (Child == nullptr) return;
  // The null test matters: without it, two null folds would compare equal and count as the desktop
  // being active.
  if (ActiveFold == nullptr || ActiveFold != FoldDesktop) {
    Child->NoLabel = 1;
    return;
  }
  if (!SearchMode || NameMatchesSearch(Child->Name, SearchText)) {
    Child->NoLabel = IconTextOff.load() != 0 ? 1 : 0;
    return;
  }
  // The offsets add to what Joint already holds, while angle and axis replace it.
  Joint.TranslationAbsolute[2] += 20;
  if (DesktopRoot != nullptr && DesktopRoot->ArrangementMode == 1) {
    Joint.TranslationAbsolute[1] += 20;
    Joint.Angle = 10;
  } else {
    Joint.Angle = 60;
  }
  Joint.Axis = {1, 0, 0};
  Child->NoLabel = 1;
}

void PresetIconHover(CBasicB* Icon) {
  if (Icon == nullptr) return;
  Icon->HoverStage.Steps = 2;
  Icon->HoverStage.Variant = 2;
  Icon->HoverStage.StepLength = IconStepLength();
  Icon->HoverSet = 0;
}

void PresetIconState(CBasicB* Icon) {
  if (Icon == nullptr) return;
  CStage& S = Icon->StateStage;
  S.Steps = 2;
  S.Variant = 2;
  S.StepLength = IconStepLength();
  Icon->StateSet = 0;
  // Set, step count and length are written before this point because the duration and target below
  // are read from them.
  S.SetDirection(1);
  Icon->StateJoint.Duration = S.StepLength;
  // Out only satisfies SetTarget's signature; its value is not read here.
  TJoint Out;
  Icon->StateJoint.SetTarget(JointPresetAt(S.Steps, Icon->StateSet, S.Step), Out);
  Icon->TrailMark = 0;
}

void ArrangeIcon(CBasicB* Icon) {
  if (Icon == nullptr) return;
  Icon->LayoutMode = 0;
  Icon->Align = {2, 2, 0};
  Icon->DockSide = 2;
  Icon->FixedSize = 0;
  Icon->Proportion = 1.0;
  Icon->LabelDockSide = 1;
  Icon->Margins = {0.3, 0.3, 0};
  GlideLayout(Icon);
  PresetIconState(Icon);
  PresetIconHover(Icon);
}

void ArrangeSlot(CBasicB* Slot, const TDesktopArrangement& A) {
  if (Slot == nullptr) return;
  Slot->LayoutMode = 1;
  // Dividing by 75.0 keeps the fraction: a spacing of 100 in the flat arrangement gives 100 / 75.0
  // * 0.58, about 0.77, where integer division would give 0.58.
  Slot->DefaultExtent = {IconSpacingX / 75.0 * A.SlotFactor, IconSpacingY / 75.0 * A.SlotFactor, 0.01};
  Slot->NoLabel = 1;
  Slot->NoBody = 1;
  Slot->BodyAlpha = 0.8;
  Slot->Margins = {0, 0, 0};
  GlideLayout(Slot);
  for (CLightB* C = Slot->ChildHead; C != nullptr; C = C->NextSibling) ArrangeIcon(static_cast<CBasicB*>(C));
}

void ArrangeRow(CBasicB* Row, const TDesktopArrangement& A) {
  if (Row == nullptr) return;
  Row->LayoutMode = 0;
  Row->Align = {0, 1, 2};
  Row->GrowToFit = {1, 0, 0};
  Row->NoLabel = 1;
  Row->NoBody = 1;
  Row->Margins = {0, 0, 0};
  GlideLayout(Row);
  for (CLightB* C = Row->ChildHead; C != nullptr; C = C->NextSibling) ArrangeSlot(static_cast<CBasicB*>(C), A);
  // Without a renderer frame the time counts as 0, so GlideUntil becomes 800000.
  const int64_t Now = RendererFrame != nullptr ? RendererFrame->FrameTime.load() : 0;
  Row->GlideUntil = Now + 800000;
}

void ArrangeFold(CFoldB1* Fold, const TDesktopArrangement& A) {
  // A null result leaves FoldMode as it was.
  if (SetFoldPresetDesktop(Fold, A.FoldPreset) == nullptr) return;
  Fold->FoldMode = A.FoldMode;
}

void ArrangeFlatRow(CBasicB* Row) { ArrangeRow(Row, FlatArrangement); }
void ArrangeFlatSlot(CBasicB* Slot) { ArrangeSlot(Slot, FlatArrangement); }
void ArrangeFlatIcon(CBasicB* Icon) { ArrangeIcon(Icon); }
void ArrangeFlatFold(CFoldB1* Fold) { ArrangeFold(Fold, FlatArrangement); }

CDesktop1* ArrangeDesktop(CDesktop1* Desktop, const TDesktopArrangement& A) {
  if (Desktop == nullptr) return nullptr;
  Desktop->ArrangementMode = A.Mode;
  Desktop->LayoutMode = 0;
  Desktop->DockSide = 2;
  Desktop->FixedSize = 0;
  Desktop->Proportion = 1.0;
  Desktop->Align = {1, 0, 2};
  Desktop->GrowToFit = {0, 1, 0};
  Desktop->NoLabel = 1;
  Desktop->NoBody = 1;
  GlideLayout(Desktop);
  Desktop->Ordered = A.Ordered;
  for (CLightB* Row = Desktop->ChildHead; Row != nullptr; Row = Row->NextSibling)
    ArrangeRow(static_cast<CBasicB*>(Row), A);
  ArrangeFold(FoldDesktop, A);
  // SearchText is left alone; AdjustChildJoint tests SearchMode first, so the old text has no
  // effect.
  SearchMode = false;
  return Desktop;
}

CDesktop1* ArrangeDesktopFlat(CDesktop1* Desktop) { return ArrangeDesktop(Desktop, FlatArrangement); }
CDesktop1* ArrangeDesktopParabola(CDesktop1* Desktop) { return ArrangeDesktop(Desktop, ParabolaArrangement); }
CDesktop1* ArrangeDesktopCosine(CDesktop1* Desktop) { return ArrangeDesktop(Desktop, CosineArrangement); }

CDesktop1* ArrangeDesktopById(CDesktop1* Desktop, int32_t Id) {
  // Id is compared with FoldPreset, not Mode, so an Id of 1 gives flat, not parabola.
  if (Id == ParabolaArrangement.FoldPreset) return ArrangeDesktopParabola(Desktop);
  if (Id == CosineArrangement.FoldPreset) return ArrangeDesktopCosine(Desktop);
  return ArrangeDesktopFlat(Desktop);
}

CDesktop1* CycleDesktopArrangement(CDesktop1* Desktop) {
  if (Desktop == nullptr) return nullptr;
  switch (Desktop->ArrangementMode) {
    case 0: return ArrangeDesktopParabola(Desktop);
    case 1: return ArrangeDesktopCosine(Desktop);
    // Takes mode 2 and also any unexpected value back to flat.
    default: return ArrangeDesktopFlat(Desktop);
  }
}
