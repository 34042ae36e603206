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
#include "render/win/TrayMenu.h"
#include "scene/ControlB.h"
#include "scene/DBTiming.h"
#include "scene/ESubB.h"
#include "scene/OGLFold.h"
#include "scene/OGLFoldCenter.h"
#include "scene/OGLFoldTemp.h"
#include "scene/ShelfB.h"
#include "scene/TextMasterB.h"

namespace {

// The CBT hook lives on a thread that does nothing but pump messages: on 64-bit
// Windows the system runs a hook for processes of the other bitness on the
// installing thread, and the GUI thread paints, sleeps and waits.
class CHookThread {
 public:
  // Installs the hook from the new thread and waits until it has.
  void Start(HOOKPROC Procedure, HMODULE Library) {
    this->Procedure = Procedure;
    this->Library = Library;
    Installed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Thread = CreateThread(nullptr, 65536, Body, this, 0, &ThreadId);
    if (Thread != nullptr) {
      HANDLE Objects[] = {Installed, Thread};
      WaitForMultipleObjects(2, Objects, FALSE, 10000);
    }
  }

  // Asks the thread to unhook and end, and waits at most Milliseconds.
  void Stop(DWORD Milliseconds) {
    if (Thread == nullptr) return;
    PostThreadMessageA(ThreadId, WM_QUIT, 0, 0);
    WaitForSingleObject(Thread, Milliseconds);
    CloseHandle(Thread);
    Thread = nullptr;
  }

  ~CHookThread() {
    if (Installed) CloseHandle(Installed);
  }

 private:
  static DWORD WINAPI Body(LPVOID Parameter) {
    auto* Self = static_cast<CHookThread*>(Parameter);
    try {
      MSG Message;
      // Makes the thread's queue before the starter can post WM_QUIT to it.
      PeekMessageA(&Message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
      CBTHookHandle = SetWindowsHookExA(WH_CBT, Self->Procedure, Self->Library, 0);
      SetEvent(Self->Installed);
      while (GetMessageA(&Message, nullptr, 0, 0) > 0) {
        TranslateMessage(&Message);
        DispatchMessageA(&Message);
      }
      if (CBTHookHandle != nullptr) UnhookWindowsHookEx(CBTHookHandle);
      CBTHookHandle = nullptr;
    } catch (...) {
      // Ends quietly: without this thread the hook is gone with the process.
    }
    return 0;
  }

  HOOKPROC Procedure = nullptr;
  HMODULE Library = nullptr;
  HANDLE Installed = nullptr;
  HANDLE Thread = nullptr;
  DWORD ThreadId = 0;
};

CHookThread HookThread;

// What the start-up got to, so that each shut-down path undoes only that.
struct TStarted {
  bool Ole = false;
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
  if (Procedure != nullptr) HookThread.Start(Procedure, HookLibrary);
}

void CreateKernelObjects() {
  HookReleaseMutex = CreateMutexA(nullptr, TRUE, HookReleaseMutexName);
  CatchEvent = CreateEventA(nullptr, TRUE, FALSE, CatchEventName);
  SharedViewMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                         SharedViewSize, SharedViewName);
  if (SharedViewMapping != nullptr) {
    SharedView = MapViewOfFile(SharedViewMapping, FILE_MAP_WRITE, 0, 0, SharedViewSize);
  }
}

void StartHelper() {
  HelperStartResult = reinterpret_cast<INT_PTR>(ShellExecuteA(
      nullptr, "open", (ProgramFolder + "Vorlanesrv.exe").c_str(), "\"\"", nullptr, SW_SHOWNORMAL));
  HelperRunning = IsHelperStarted();
  if (HelperRunning && SharedView != nullptr) {
    ListItems = static_cast<uint8_t*>(SharedView) + 4;
    return;
  }
  if (SharedView != nullptr) UnmapViewOfFile(SharedView);
  if (SharedViewMapping != nullptr) CloseHandle(SharedViewMapping);
  SharedView = nullptr;
  SharedViewMapping = nullptr;
  // Lives to the end of the process, like the shared view it stands in for.
  ListItems = new uint8_t[ListItemsSize]();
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

// The scene tree of the start-up, from the class nodes to the three drawn folds.
void BuildScene(TStarted& Started) {
  CESubB* ESubNode = CESubB::Create();
  CFoldB* FoldNode = new CFoldB("FoldB");
  CFoldCenterB* FoldCenterNode = new CFoldCenterB("FoldCenterB");
  CFoldTempB* FoldTempNode = new CFoldTempB("FoldTempB");
  CShelfB* ShelfNode = CreateShelfB();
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
  if (ProgramSeams.DefaultIconPicture) ProgramSeams.DefaultIconPicture();
  CBasicB* Desktop = ProgramSeams.CreateDesktop ? ProgramSeams.CreateDesktop() : nullptr;
  Renderer->AddChild(FoldDesktop);
  AttachFoldContent(FoldDesktop, Desktop, Desktop, 6);
  if (ProgramSeams.RequestDesktopRefresh) ProgramSeams.RequestDesktopRefresh();

  Sleep(3000);

  FoldWindow = NewFold(FoldNode, "FoldWindow");
  CBasicB* WindowBox = ProgramSeams.CreateWindowBox ? ProgramSeams.CreateWindowBox() : nullptr;
  Started.WindowBox = WindowBox != nullptr;
  if (WindowBox != nullptr) Sub2->AddChild(WindowBox);
  Sub2->DefaultExtent = {4, 8, 4};
  Sub2->NoBody = 1;
  SetHoverJointSet0(Sub2);
  Renderer->AddChild(FoldWindow);
  AttachFoldContent(FoldWindow, WindowBox, WindowBox, 5);

  CESubB1* EffectDataRoot = NewESub(ESubNode, "EffectDataRoot");
  Root->AddChild(EffectDataRoot);
  CFoldTempB1* FoldTemp = NewFoldTemp(FoldTempNode, "FoldTemp");
  Renderer->AddChild(FoldTemp);
  AttachFoldContent(FoldTemp, EffectDataRoot, EffectDataRoot, 5);

  if (ProgramSeams.CreateLiveWinbox) ProgramSeams.CreateLiveWinbox();

  CESubB1* FileOp = NewESub(ESubNode, "FileOp");
  FoldFileOp = NewFold(FoldNode, "FoldFileOp");
  AttachFoldContent(FoldFileOp, FileOp, FileOp, 4);
  FileOp->LayoutMode = 0;
  FileOp->Align = {1, 0, 1};
  FileOp->GrowToFit = {0, 0, 1};
  FileOp->NoBody = 1;
  FileOp->NoLabel = 1;
  SetFoldState7(FoldFileOp);

  if (ProgramSeams.SetWindowFoldFlat) ProgramSeams.SetWindowFoldFlat();
  if (ProgramSeams.ArrangeDesktop) ProgramSeams.ArrangeDesktop(ArrangementPreset);
  ApplyIconTextSetting();

  InstallFoldAccess();
  ActiveFold = FoldDesktop;
  FoldDesktop->FoldStage.SetDirectionAt(0, Renderer->FrameTime);
}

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
  LoadIconBasePictures();
  CreateTextMaster();
  Renderer->LabelPainter = TextMasterB1;
  BuildScene(Started);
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

void NormalShutDown(TStarted& Started) {
  if (ProgramSeams.StopWindowBox) ProgramSeams.StopWindowBox();
  Renderer->StopTicker(2000);
  // From here on the window only gets default processing: a message that a
  // closing menu or a worker sends in the meantime touches no freed object.
  WindowProcReady = 0;
  StopTrayMenuThreads(3000);
  if (DefViewWindow != nullptr) ShowWindow(DefViewWindow, SW_SHOW);
  if (Started.WindowBox && ProgramSeams.FreeWindowBox) ProgramSeams.FreeWindowBox();
  Free(Renderer);
  if (ProgramSeams.SaveIconPositions) ProgramSeams.SaveIconPositions();
  SaveSettings();
  RemoveTrayIcon();
  if (CatchEvent != nullptr) CloseHandle(CatchEvent);
  CatchEvent = nullptr;
  HookThread.Stop(5000);
  if (HookLibrary != nullptr && CBTHookHandle == nullptr) {
    FreeLibrary(HookLibrary);
    HookLibrary = nullptr;
  }
  if (Started.Ole) OleUninitialize();
}

// After a failure: nothing is saved, the renderer stays, and the hook goes
// with the process.
void FailureShutDown(const TStarted& Started) {
  RemoveTrayIcon();
  if (DefViewWindow != nullptr) ShowWindow(DefViewWindow, SW_SHOW);
  if (Started.WindowBox && ProgramSeams.FreeWindowBox) ProgramSeams.FreeWindowBox();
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
