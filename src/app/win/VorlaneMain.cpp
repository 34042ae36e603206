#include "app/win/VorlaneMain.h"

#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "app/Settings.h"
#include "shared/HelperProtocol.h"
#include "render/FrameState.h"
#include "render/IconDraw.h"
#include "render/win/OGLRenderer.h"
#include "render/win/Textures.h"
#include "render/win/Providers.h"
#include "render/win/TrayMenu.h"
#include "desktop/win/ExplorerWindows.h"
#include "desktop/win/LeafFileProgress.h"
#include "shared/win/HookReleaseMutex.h"
#include "shared/win/WorkerThread.h"
#include "scene/ControlB.h"
#include "scene/DBTiming.h"
#include "scene/ESubB.h"
#include "scene/OGLFold.h"
#include "scene/OGLFoldCenter.h"
#include "scene/OGLFoldTemp.h"
#include "scene/ShelfB.h"
#include "scene/TextMasterB.h"
#include "windows/LeafWindowTemp.h"

namespace {

// The CBT hook lives on a thread that does nothing but pump messages: on 64-bit
// Windows the system runs a hook for processes of the other bitness on the
// installing thread, and the GUI thread paints, sleeps and waits. Without this
// thread the hook goes with the process, so a failure ends it quietly.
CWorkerThread HookThread(CWorkerThread::TFailure::Quiet, 65536);

// Installs the hook from the hook thread and waits until it has.
void StartHookThread(HOOKPROC Procedure, HMODULE Library) {
  HANDLE Installed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (Installed == nullptr) return;
  const bool Started = HookThread.Start([Procedure, Library, Installed](const CWorkerThread::TContext&) {
    MSG Message;
    // Makes the thread's queue before the starter can post WM_QUIT to it.
    PeekMessageA(&Message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    CBTHookHandle = SetWindowsHookExA(WH_CBT, Procedure, Library, 0);
    SetEvent(Installed);
    while (GetMessageA(&Message, nullptr, 0, 0) > 0) {
      TranslateMessage(&Message);
      DispatchMessageA(&Message);
    }
    if (CBTHookHandle != nullptr) UnhookWindowsHookEx(CBTHookHandle);
    CBTHookHandle = nullptr;
  });
  if (Started) {
    const DWORD Id = HookThread.ThreadId();
    HookThread.SetStopAction([Id] { PostThreadMessageA(Id, WM_QUIT, 0, 0); });
    HANDLE Objects[] = {Installed, HookThread.Handle()};
    WaitForMultipleObjects(2, Objects, FALSE, 10000);
  }
  // The thread is past SetEvent or has ended: nothing uses the event any more
  // once the wait is over, unless it timed out, when it is left to the thread.
  if (!Started || WaitForSingleObject(Installed, 0) == WAIT_OBJECT_0) CloseHandle(Installed);
}

// What the start-up got to, so that each shut-down path undoes only that.
struct TStarted {
  bool Ole = false;
  // Cleared once the window box is freed, so that no path frees it twice.
  bool WindowBox = false;
};

void ResolveFolders() {
  char Path[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, Path, MAX_PATH);
  ProgramFolder = FolderOfPath(Path);
  char AppData[MAX_PATH + 1] = {};
  SHGetSpecialFolderPathA(nullptr, AppData, CSIDL_APPDATA, FALSE);
  DataFolder = ChooseDataFolder(std::string(AppData, strnlen(AppData, sizeof AppData)), ProgramFolder);
}

void InstallHook() {
  HookLibrary = LoadLibraryA((ProgramFolder + "VorlaneHook32.dll").c_str());
  if (HookLibrary == nullptr) return;
  auto Procedure = reinterpret_cast<HOOKPROC>(
      reinterpret_cast<void*>(GetProcAddress(HookLibrary, "_CBTHook@12")));
  if (Procedure != nullptr) StartHookThread(Procedure, HookLibrary);
}

void CreateKernelObjects() {
  // Owned by this thread, as the hand-over needs; a helper of an earlier run
  // that has not ended yet may still hold it for a moment.
  const THookReleaseMutex Taken = TakeHookReleaseMutex();
  Helper.HookReleaseMutex = Taken.Owned ? Taken.Mutex : nullptr;
  if (!Taken.Owned && Taken.Mutex != nullptr) CloseHandle(Taken.Mutex);
  Helper.CatchEvent = CreateEventA(nullptr, TRUE, FALSE, CatchEventName);
  Helper.SharedViewMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                         SharedViewSize, SharedViewName);
  if (Helper.SharedViewMapping != nullptr) {
    Helper.SharedView =
        static_cast<TSharedAView*>(MapViewOfFile(Helper.SharedViewMapping, FILE_MAP_WRITE, 0, 0, SharedViewSize));
  }
}

void StartHelper() {
  // The shell's "open", as ShellExecute does it, keeping the process handle.
  const std::string Program = ProgramFolder + "Vorlanesrv.exe";
  SHELLEXECUTEINFOA Start{};
  Start.cbSize = sizeof Start;
  // No box of the shell's when the helper is missing: start-up would wait on it.
  Start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  Start.lpVerb = "open";
  Start.lpFile = Program.c_str();
  Start.lpParameters = "\"\"";
  Start.nShow = SW_SHOWNORMAL;
  const bool Started = ShellExecuteExA(&Start) != FALSE;
  // Above 32 on success, else the shell's error code.
  Helper.HelperStartResult = reinterpret_cast<INT_PTR>(Start.hInstApp);
  if (!Started && Helper.HelperStartResult > 32) Helper.HelperStartResult = 0;
  Helper.HelperProcess = Start.hProcess;
  // Reads go through the helper only when it runs and every object of the
  // hand-over exists; otherwise the list view is read in this process.
  Helper.HelperRunning = Helper.CanServe();
  if (Helper.HelperRunning) {
    Helper.ListItems = Helper.SharedView->Items;
    return;
  }
  if (Helper.SharedView != nullptr) UnmapViewOfFile(Helper.SharedView);
  if (Helper.SharedViewMapping != nullptr) CloseHandle(Helper.SharedViewMapping);
  Helper.SharedView = nullptr;
  Helper.SharedViewMapping = nullptr;
  // Lives to the end of the process, like the shared view it stands in for.
  Helper.ListItems = new TDesktopListItem[MaxListItems]();
}

void ReadScreenModes() {
  ScreenModes.clear();
  ScreenModes.reserve(50);
  DISPLAY_DEVICEA Device{};
  Device.cb = sizeof Device;
  for (DWORD d = 0; EnumDisplayDevicesA(nullptr, d, &Device, 0); ++d) {
    DEVMODEA Mode{};
    Mode.dmSize = sizeof Mode;
    for (DWORD m = 0; EnumDisplaySettingsA(Device.DeviceName, m, &Mode); ++m) {
      AddScreenMode(ScreenModes, static_cast<int32_t>(Mode.dmPelsWidth),
                    static_cast<int32_t>(Mode.dmPelsHeight));
    }
    Device = DISPLAY_DEVICEA{};
    Device.cb = sizeof Device;
  }
}

void LoadIconBasePictures() {
  TTexture** Targets[] = {&IconGoldTexture, &IconIceTexture, &IconPearlTexture};
  const char* Files[] = {"data\\IconGold.bmp", "data\\IconIce.bmp", "data\\IconPearl.bmp"};
  for (int i = 0; i < 3; ++i) {
    // Shared pictures of the whole run: freed with the process.
    *Targets[i] = new TTexture{};
    LoadPictureTexture(Files[i], **Targets[i]);
  }
}

}  // namespace

TSceneTree BuildScene(DWORD PauseMilliseconds) {
  CESubB* ESubNode = CESubB::Create();
  CFoldB* FoldNode = new CFoldB("FoldB");
  CFoldCenterB* FoldCenterNode = new CFoldCenterB("FoldCenterB");
  CFoldTempB* FoldTempNode = new CFoldTempB("FoldTempB");
  CShelfB* ShelfNode = CreateShelfB();
  Providers.WindowBox->CreateClassNodes();
  Providers.Desktop->CreateClassNodes();
  CreateFileProgressNode();
  CreateSControl();
  CreateControlBlocks();

  CESubB1* Root = NewESub(ESubNode, "Root");
  CShelfB1* RSpin = NewShelf(ShelfNode, "RSpin");
  Root->AddChild(RSpin);
  for (int i = 0; i <= 2; ++i) {
    CShelfB1* Stack = NewShelf(ShelfNode, "DStack" + std::to_string(i));
    SetHoverJointSet3(Stack);
    RSpin->AddChild(Stack);
    for (int j = 0; j <= 10; ++j) Stack->AddChild(NewESub(ESubNode, std::to_string(j)));
  }
  Root->AddChild(Renderer);
  Root->AddChild(FoldNode);
  Root->AddChild(FoldCenterNode);
  Root->AddChild(FoldTempNode);
  Root->AddChild(ESubNode);

  CESubB1* Sub0 = NewESub(ESubNode, "SUB0");
  CESubB1* Sub1 = NewESub(ESubNode, "SUB1________");
  CESubB1* Sub2 = NewESub(ESubNode, "SUB2");
  // Unparented groups of the later parts; they live until the process ends.
  NewESub(ESubNode, "SUB4");
  NewESub(ESubNode, "SUB5");
  NewESub(ESubNode, "SUB6");
  Root->AddChild(Sub0);
  Sub0->AddChild(Sub1);

  FoldDesktop = NewFold(FoldNode, "FoldDesktop");
  FoldDesktop->Busy = 0;
  DefaultIcon = LoadIconA(GetModuleHandleA(nullptr), "empty");
  Providers.Desktop->DefaultIconPicture();
  CBasicB* Desktop = Providers.Desktop->CreateDesktop();
  Renderer->AddChild(FoldDesktop);
  AttachFoldContent(FoldDesktop, Desktop, Desktop, 6);
  Providers.Desktop->RequestRefresh();

  Sleep(PauseMilliseconds);

  FoldWindow = NewFold(FoldNode, "FoldWindow");
  CBasicB* WindowBox = Providers.WindowBox->CreateWindowBox();
  if (WindowBox != nullptr) Sub2->AddChild(WindowBox);
  Sub2->DefaultExtent = {4, 8, 4};
  Sub2->NoBody = 1;
  SetHoverJointSet0(Sub2);
  Renderer->AddChild(FoldWindow);
  AttachFoldContent(FoldWindow, WindowBox, WindowBox, 5);

  auto* EffectData = NewESub(ESubNode, "EffectDataRoot");
  EffectDataRoot = EffectData;
  Root->AddChild(EffectData);
  CFoldTempB1* FoldTemp = NewFoldTemp(FoldTempNode, "FoldTemp");
  Renderer->AddChild(FoldTemp);
  AttachFoldContent(FoldTemp, EffectData, EffectData, 5);

  Providers.WindowBox->CreateLiveWinbox();

  CESubB1* FileOp = NewESub(ESubNode, "FileOp");
  FoldFileOp = NewFold(FoldNode, "FoldFileOp");
  AttachFoldContent(FoldFileOp, FileOp, FileOp, 4);
  FileOp->LayoutMode = 0;
  FileOp->Align = {1, 0, 1};
  FileOp->GrowToFit = {0, 0, 1};
  FileOp->NoBody = 1;
  FileOp->NoLabel = 1;
  SetFoldState7(FoldFileOp);

  Providers.WindowBox->SetFlat();
  Providers.Desktop->Arrange(ArrangementPreset);
  ApplyIconTextSetting();

  InstallFoldAccess();
  ActiveFold = FoldDesktop;
  FoldDesktop->FoldStage.SetDirectionAt(0, Renderer->FrameTime);
  return {Root, WindowBox};
}

namespace {

void StartUp(TStarted& Started) {
  CheckSingleInstance();
  Started.Ole = SUCCEEDED(OleInitialize(nullptr));
  ResolveFolders();
  InstallHook();
  CreateKernelObjects();
  StartHelper();
  ReadScreenModes();
  LoadSettings();
  // The scene and queue locks are plain mutexes that live as long as the process.
  InitTiming();
  WindowProcReady = 0;
  new CRendererB();
  // The wallpaper shown at start-up loads at once, without the settling time.
  Providers.Wallpaper->LoadAtOnce();
  LoadIconBasePictures();
  CreateTextMaster();
  Renderer->LabelPainter = TextMasterB1;
  Started.WindowBox = BuildScene(3000).WindowBox != nullptr;
  WindowProcReady = 1;
  SendWinD();
}

// The message loop; true when it ended by WM_QUIT (or a failed GetMessage,
// which ends it the same way), false when a worker reported a failure.
bool RunMessageLoop() {
  MSG Message;
  // GetMessage's -1 is non-zero: testing for > 0 keeps it from spinning on.
  while (GetMessageA(&Message, nullptr, 0, 0) > 0) {
    TranslateMessage(&Message);
    DispatchMessageA(&Message);
  }
  return !ThreadFailed;
}

// Every thread that pushes into the renderer's upload queues, reads the
// frame time or sends to the main window ends before what it uses is freed.
void StopWorkers(TStarted& Started) {
  WindowProcReady = 0;
  // An operation may sit in a shell dialog; one that outlives the wait keeps
  // its block, and FoldFileOp with it, which nothing here frees.
  (void)StopFileOperations(3000);
  if (Started.WindowBox) Providers.WindowBox->Stop();
  if (Renderer != nullptr) Renderer->StopTicker(2000);
  StopTrayMenuThreads(3000);
  Providers.MouseHook->Stop();
  Providers.Desktop->StopThreads();
  Providers.Wallpaper->Stop();
}

void FreeWindowBox(TStarted& Started) {
  if (!Started.WindowBox) return;
  Started.WindowBox = false;
  Providers.WindowBox->Free();
}

void NormalShutDown(TStarted& Started) {
  // From here on the window only gets default processing: a message that a
  // closing menu or a worker sends in the meantime touches no freed object.
  StopWorkers(Started);
  if (ExplorerWindows.DefViewWindow != nullptr) ShowWindow(ExplorerWindows.DefViewWindow, SW_SHOW);
  FreeWindowBox(Started);
  // The desktop fold goes with the renderer: its arrangement is read first.
  const int32_t Arrangement = Providers.Desktop->CurrentArrangement();
  if (Arrangement >= 0) ArrangementPreset = Arrangement;
  Free(Renderer);
  Providers.Desktop->SaveIconPositions();
  SaveSettings();
  RemoveTrayIcon();
  if (Helper.CatchEvent != nullptr) CloseHandle(Helper.CatchEvent);
  Helper.CatchEvent = nullptr;
  HookThread.Stop(5000);
  if (HookLibrary != nullptr && CBTHookHandle == nullptr) {
    FreeLibrary(HookLibrary);
    HookLibrary = nullptr;
  }
  if (Started.Ole) OleUninitialize();
}

// After a failure: nothing is saved, the renderer stays, and the hook goes
// with the process. The window box's hooks and threads end before the box is
// freed, as on the normal path.
void FailureShutDown(TStarted& Started) {
  RemoveTrayIcon();
  StopWorkers(Started);
  if (ExplorerWindows.DefViewWindow != nullptr) ShowWindow(ExplorerWindows.DefViewWindow, SW_SHOW);
  FreeWindowBox(Started);
  if (Started.Ole) OleUninitialize();
}

}  // namespace

int ProgramMain() noexcept {
  TStarted Started;
  try {
    StartUp(Started);
    if (RunMessageLoop()) {
      NormalShutDown(Started);
      return ExitNormal;
    }
  } catch (...) {
  }
  try {
    FailureShutDown(Started);
  } catch (...) {
  }
  return ExitAfterFailure;
}
