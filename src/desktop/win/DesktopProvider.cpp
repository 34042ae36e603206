/*
 * Builds the icon grid's class nodes and the desktop, and stands between its callers and the
 * desktop's threads. CreateDesktop sizes and builds the grid first, then hands the refresh steps
 * and watcher shell to CDesktopThreads; the request, ready and apply calls pass through to that
 * object and do nothing without it. At the end StopThreads comes before SaveIconPositions, which
 * writes only if a refresh worker was started. The access and action classes let shell code reach
 * a leaf through its base block type.
 */
#include "desktop/win/DesktopProvider.h"

#include <shlobj.h>

#include "app/Settings.h"
#include "app/win/ProgramGlobals.h"
#include "desktop/SDesktop.h"
#include "desktop/LeafDeskIconSlot.h"
#include "desktop/win/ContextMenus.h"
#include "desktop/win/DragAndDrop.h"
#include "desktop/win/LeafDeskIconWin.h"
#include "desktop/win/ShellActionProviders.h"
#include "render/FrameState.h"
#include "render/Texture.h"
#include "render/win/Textures.h"
#include "scene/ESubB.h"
#include "scene/OGLFold.h"

CDesktopProvider DesktopProvider;

namespace {
CShellDeskIconActions ProviderActions;
CLeafDeskIconAccess LeafAccess;

// Zero length makes the conversion call fail, so empty text leaves early; a failed measurement
// also gives an empty string.
std::wstring FromCodePage(const std::string& Text) {
  if (Text.empty()) return {};
  const int N = MultiByteToWideChar(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  if (N <= 0) return {};
  std::wstring Wide(static_cast<size_t>(N), L'\0');
  MultiByteToWideChar(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), Wide.data(), N);
  return Wide;
}

std::string ToCodePage(const std::wstring& Text) {
  if (Text.empty()) return {};
  // N counts bytes, not characters: in a double-byte code page two characters can need four.
  const int N =
      WideCharToMultiByte(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0, nullptr, nullptr);
  if (N <= 0) return {};
  std::string Narrow(static_cast<size_t>(N), '\0');
  WideCharToMultiByte(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), Narrow.data(), N, nullptr, nullptr);
  return Narrow;
}
}  // namespace

void CProviderRefreshSteps::SavePositions(CDesktop1& Desktop) { ::SaveIconPositions(&Desktop, DataFolder); }
// Items is used unchecked, so it must be set before a thread can call these steps; CreateDesktop
// does that.
void CProviderRefreshSteps::Gather(CDesktop1& Desktop) { Items->Gather(Desktop); }
void CProviderRefreshSteps::LoadPositions(CDesktop1& Desktop) { Items->LoadPositions(Desktop); }
void CProviderRefreshSteps::Fill(CDesktop1& Desktop) { Items->Fill(Desktop); }

void CProviderDeskIconActions::ShowBackgroundMenu() { Providers.ContextMenu->ShowBackgroundMenu(); }
bool CProviderDeskIconActions::IconDragRunning() { return Providers.DragDrop->Running(); }

// The leaf's copies are of no use here: the shell actions take the wide path
// and the item id list from the leaf themselves, under SceneLock.
void CShellDeskIconActions::StartDeleteFile(CLeafDeskIcon1& Icon, const std::string&) { StartIconDelete(&Icon); }
void CShellDeskIconActions::StartOpenFile(CLeafDeskIcon1& Icon, const std::string&) { StartIconOpen(&Icon); }
void CShellDeskIconActions::ShowItemContextMenu(CLeafDeskIcon1& Icon, TItemIdList) { ShowDeskIconMenu(&Icon); }
// The leading :: reaches the free function; without it this method would call itself without end.
bool CShellDeskIconActions::IconDragRunning() { return ::IconDragRunning(); }
bool CShellDeskIconActions::DragOverWindow() { return IconDropInside(); }

// A null Block and a block of another class both cast to null and give false.
bool CLeafDeskIconAccess::IsDeskIcon(CBasicB* Block) { return dynamic_cast<CLeafDeskIcon1*>(Block) != nullptr; }

bool CLeafDeskIconAccess::IsEmptyCell(CBasicB* Icon) { return IsEmptyIcon(Icon); }

std::wstring CLeafDeskIconAccess::Path(CBasicB* Icon) {
  const auto* Leaf = dynamic_cast<CLeafDeskIcon1*>(Icon);
  if (Leaf == nullptr) return {};
  if (Leaf->WidePath.empty()) return FromCodePage(Leaf->Path);
  return std::wstring(Leaf->WidePath.begin(), Leaf->WidePath.end());
}

// The caller owns the clone and frees it with ILFree; the copy stays valid when the leaf's own
// list is replaced.
LPITEMIDLIST CLeafDeskIconAccess::CloneItemIdList(CBasicB* Icon) {
  const auto* Leaf = dynamic_cast<CLeafDeskIcon1*>(Icon);
  if (Leaf == nullptr || Leaf->ItemIdList == nullptr) return nullptr;
  return ILClone(static_cast<LPCITEMIDLIST>(Leaf->ItemIdList));
}

void CLeafDeskIconAccess::SetParsingName(CBasicB* Cell, const std::wstring& Name) {
  auto* Leaf = dynamic_cast<CLeafDeskIcon1*>(Cell);
  if (Leaf == nullptr) return;
  Leaf->WideParsingName.assign(Name.begin(), Name.end());
  Leaf->ParsingName = ToCodePage(Name);
}

void CDesktopProvider::CreateClassNodes() {
  CLeafDeskIcon::Create();
  CLeafDeskIconSlotB::Create();
  CDesktop::Create();
  InstallDeskIconShell(&WinDeskIconShell);
  InstallDeskIconActions(&ProviderActions);
  InstallDeskIconAccess(&LeafAccess);
}

void CDesktopProvider::DefaultIconPicture() {
  if (DeskIconNode == nullptr) return;
  // The record is made once and refilled by later calls, so its address does not change here.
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
  // The work area excludes the taskbar: with one at the left, edges 60 and 1920 give a width of
  // 1860.
  SizeIconGrid(Work.right - Work.left, Work.bottom - Work.top, SpacingX, SpacingY);
  BuildIconGrid(Desktop, ESubClassNode);
  Desktop->LayoutSize.StartTime = 0;
  Desktop->PlacementJoint.StartTime = 0;
  // With Threads already set, a second call starts no further worker or watcher.
  if (RefreshSteps != nullptr && WatchShell != nullptr && Threads == nullptr) {
    Steps.Items = RefreshSteps;
    Threads = std::make_unique<CDesktopThreads>(*Desktop, Steps, *WatchShell);
    // A worker that failed to start leaves this false, and SaveIconPositions then keeps the stored
    // file as it is.
    Refreshing = Threads->StartRefreshWorker();
    char Path[MAX_PATH] = {};
    if (SHGetSpecialFolderPathA(nullptr, Path, CSIDL_DESKTOPDIRECTORY, FALSE)) {
      Threads->StartWatcher(std::string(Path) + "\\");
    }
  }
  return Desktop;
}

void CDesktopProvider::Arrange(int32_t Preset) { ArrangeDesktopById(DesktopRoot, Preset); }

void CDesktopProvider::CycleArrangement() { CycleDesktopArrangement(DesktopRoot); }

bool CDesktopProvider::IsEmptySlot(CBasicB* Block) { return IsEmptyIcon(Block); }

void CDesktopProvider::UploadIconPicture(CLightB* Icon) {
  auto* Leaf = dynamic_cast<CLeafDeskIcon1*>(Icon);
  if (Leaf != nullptr && Leaf->OwnPicture != nullptr) UploadPendingIcon(*Leaf->OwnPicture);
}

int32_t CDesktopProvider::CurrentArrangement() { return FoldDesktop != nullptr ? FoldDesktop->Preset : -1; }

void CDesktopProvider::RequestRefresh() {
  if (Threads != nullptr) Threads->RequestRefresh();
}

void CDesktopProvider::RequestTrayRefresh() {
  if (Threads != nullptr) Threads->RequestTrayRefresh();
}

bool CDesktopProvider::ResultsReady() { return Threads != nullptr && Threads->ResultsReady(); }

void CDesktopProvider::ApplyRefresh() {
  if (Threads != nullptr) Threads->ApplyRefresh();
}

// Stop gives the limit to the watcher and then to the refresh worker, so the wait can reach about
// 6000 ms. release() gives up the object without running its destructor, and Threads is null
// afterwards, so later requests do nothing.
void CDesktopProvider::StopThreads() {
  if (Threads == nullptr) return;
  // A thread that did not end may still reach the threads' object.
  if (!Threads->Stop(3000)) (void)Threads.release();
}

void CDesktopProvider::SaveIconPositions() {
  if (!Refreshing) return;
  ::SaveIconPositions(DesktopRoot, DataFolder);
}
