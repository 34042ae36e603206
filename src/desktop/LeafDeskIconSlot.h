// Icon slots, the cells of the desktop grid, and the three arrangements of
// the grid. A preset sets the layout fields of the desktop, its rows, their
// slots and the icon leaves, and of the desktop fold; the base per-frame
// process lays the grid out from then on.
#pragma once

#include <cstdint>
#include <string_view>

#include "scene/BasicB.h"

class CDesktop1;
class CFoldB1;

// The class node "LeafDeskIconSlotB".
class CLeafDeskIconSlotB : public CBasicB {
 public:
  CLeafDeskIconSlotB();
  ~CLeafDeskIconSlotB() override;
  static CLeafDeskIconSlotB* Create();
};

extern CLeafDeskIconSlotB* IconSlotNode;

class CLeafDeskIconSlotB1 : public CBasicB {
 public:
  CLeafDeskIconSlotB1(CLightB* Owner, const TBlockIdentifier& Name);
  // Every frame, for the slot's icon: pushes an icon that does not match the
  // type-to-search text out of the way, and tells it whether its caption
  // shows always or only while it is hot.
  void AdjustChildJoint(CBasicB* Child, TJoint& Joint, int32_t Index, int32_t Count) override;
};

CLeafDeskIconSlotB1* NewIconSlot(CLightB* ClassNode, const TBlockIdentifier& Name);

// The type-to-search rule: Text occurs in Name, ASCII letters without case.
bool NameMatchesSearch(std::string_view Name, std::string_view Text);

// The grid's cell size in pixels and its size in cells (start-up sets them).
extern int32_t IconSpacingX;
extern int32_t IconSpacingY;
extern int32_t GridColumns;
extern int32_t GridRows;

// What differs between the three arrangements.
struct TDesktopArrangement {
  uint8_t Mode;        // the desktop's ArrangementMode
  uint8_t Ordered;     // the desktop's Ordered
  double SlotFactor;   // slot size per 75 pixels of icon spacing
  int32_t FoldPreset;  // FoldDesktop's Preset, the arrangement id stored in the settings
  int32_t FoldMode;
};
inline constexpr TDesktopArrangement FlatArrangement{0, 0, 0.58, 6, 5};
inline constexpr TDesktopArrangement ParabolaArrangement{1, 1, 0.6, 7, 6};
inline constexpr TDesktopArrangement CosineArrangement{2, 1, 0.6, 8, 7};

// The element steps of a preset.
void ArrangeRow(CBasicB* Row, const TDesktopArrangement& A);
void ArrangeSlot(CBasicB* Slot, const TDesktopArrangement& A);
void ArrangeIcon(CBasicB* Icon);
void ArrangeFold(CFoldB1* Fold, const TDesktopArrangement& A);
// The flat preset's steps, which start-up uses while it builds the grid.
void ArrangeFlatRow(CBasicB* Row);
void ArrangeFlatSlot(CBasicB* Slot);
void ArrangeFlatIcon(CBasicB* Icon);
void ArrangeFlatFold(CFoldB1* Fold);
void PresetIconHover(CBasicB* Icon);
void PresetIconState(CBasicB* Icon);

// A whole preset: the desktop, each row (with its slots and icons), then
// FoldDesktop; it ends type-to-search. Returns the desktop.
CDesktop1* ArrangeDesktop(CDesktop1* Desktop, const TDesktopArrangement& A);
CDesktop1* ArrangeDesktopFlat(CDesktop1* Desktop);
CDesktop1* ArrangeDesktopParabola(CDesktop1* Desktop);
CDesktop1* ArrangeDesktopCosine(CDesktop1* Desktop);
// The stored arrangement id: 7 parabola, 8 cosine, anything else flat.
CDesktop1* ArrangeDesktopById(CDesktop1* Desktop, int32_t Id);
// Flat -> parabola -> cosine -> flat, by the desktop's ArrangementMode.
CDesktop1* CycleDesktopArrangement(CDesktop1* Desktop);
