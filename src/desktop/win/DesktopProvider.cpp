#include "desktop/win/DesktopProvider.h"

#include "app/win/ProgramGlobals.h"
#include "desktop/Desktop.h"
#include "desktop/LeafDeskIconSlotB.h"
#include "desktop/win/LeafDeskIconWin.h"
#include "render/FrameState.h"
#include "render/Texture.h"
#include "scene/ESubB.h"
#include "scene/OGLFold.h"

CDesktopProvider DesktopProvider;

namespace {
CProviderDeskIconActions ProviderActions;
}

void CProviderDeskIconActions::ShowBackgroundMenu() { Providers.ContextMenu->ShowBackgroundMenu(); }
bool CProviderDeskIconActions::IconDragRunning() { return Providers.DragDrop->Running(); }

void CDesktopProvider::CreateClassNodes() {
  CLeafDeskIcon::Create();
  CLeafDeskIconSlotB::Create();
  CDesktop::Create();
  InstallDeskIconShell(&WinDeskIconShell);
  InstallDeskIconActions(&ProviderActions);
}

void CDesktopProvider::DefaultIconPicture() {
  if (DeskIconNode == nullptr) return;
  if (DeskIconNode->DefaultPicture == nullptr) DeskIconNode->DefaultPicture = new TTexture{};
  if (IconToTexture != nullptr && DefaultIcon != nullptr) IconToTexture(DefaultIcon, *DeskIconNode->DefaultPicture);
}

CBasicB* CDesktopProvider::CreateDesktop() {
  CDesktop1* Desktop = NewDesktop(DesktopNode, "Desktop");
  RECT Work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &Work, 0);
  int SpacingX = 0, SpacingY = 0;
  SystemParametersInfoA(SPI_ICONHORIZONTALSPACING, 0, &SpacingX, 0);
  SystemParametersInfoA(SPI_ICONVERTICALSPACING, 0, &SpacingY, 0);
  SizeIconGrid(Work.right - Work.left, Work.bottom - Work.top, SpacingX, SpacingY);
  BuildIconGrid(Desktop, ESubClassNode);
  Desktop->LayoutSize.StartTime = 0;
  Desktop->PlacementJoint.StartTime = 0;
  return Desktop;
}

void CDesktopProvider::Arrange(int32_t Preset) { ArrangeDesktopById(DesktopRoot, Preset); }

void CDesktopProvider::CycleArrangement() { CycleDesktopArrangement(DesktopRoot); }

bool CDesktopProvider::IsEmptySlot(CBasicB* Block) { return IsEmptyIcon(Block); }

int32_t CDesktopProvider::CurrentArrangement() { return FoldDesktop != nullptr ? FoldDesktop->Preset : -1; }
