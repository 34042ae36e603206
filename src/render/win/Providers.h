// What the program needs of the desktop, the window box, drag and drop, the
// shell's menus, the wallpaper watcher and the mouse hook, one interface per
// provider. Each method's default does nothing, so a provider that is not
// there is simply the default: callers never test for one.
//
// app/ installs the providers once, before ProgramMain runs (and tests install
// fakes the same way). Unless a method says otherwise it is called on the GUI
// thread, outside SceneLock.
#pragma once

#include <windows.h>

#include <cstdint>

class CBasicB;
class CLightB;

class TDesktopProvider {
 public:
  virtual ~TDesktopProvider() = default;
  // Start-up: the desktop's class nodes, after the scene's own.
  virtual void CreateClassNodes() {}
  // Start-up: the desk-icon class node's default picture, from DefaultIcon.
  virtual void DefaultIconPicture() {}
  // Start-up: the desktop with its icon grid, the content of FoldDesktop; or
  // nullptr.
  virtual CBasicB* CreateDesktop() { return nullptr; }
  virtual void RequestRefresh() {}
  // The tray's "Load Icon Positions From System Desktop": a refresh that keeps
  // Explorer's layout.
  virtual void RequestTrayRefresh() {}
  // Start-up: the stored arrangement (6, 7, 8; others flat).
  virtual void Arrange(int32_t /*Preset*/) {}
  // Double click on empty space: flat -> parabola -> cosine -> flat.
  virtual void CycleArrangement() {}
  // Frame: a finished refresh waits (a flag the worker releases last) /
  // apply it, under SceneLock.
  virtual bool ResultsReady() { return false; }
  virtual void ApplyRefresh() {}
  // Paint step: upload one queued desk icon's picture.
  virtual void UploadIconPicture(CLightB* /*Icon*/) {}
  // Block shows the desk-icon class node's default picture: an empty slot.
  virtual bool IsEmptySlot(CBasicB* /*Block*/) { return false; }
  // Shut-down, before the renderer goes: the arrangement to store, or -1 to
  // keep the stored one.
  virtual int32_t CurrentArrangement() { return -1; }
  // Shut-down: the refresh worker and the directory watcher end (bounded),
  // before the upload queues they push into are freed.
  virtual void StopThreads() {}
  virtual void SaveIconPositions() {}
  // A converting thread posted WM_ICONPICTUREFAILED: show its box, owned by
  // the main window. Also while the window is not ready yet.
  virtual void ShowIconPictureFailure(WPARAM /*Failure*/) {}
};

class TWindowBoxProvider {
 public:
  virtual ~TWindowBoxProvider() = default;
  virtual void CreateClassNodes() {}
  // Start-up: the window box, the content of FoldWindow (SUB2 holds it); or
  // nullptr.
  virtual CBasicB* CreateWindowBox() { return nullptr; }
  virtual void CreateLiveWinbox() {}
  virtual void SetFlat() {}
  // Double click on empty space: flat <-> curved.
  virtual void ToggleLayout() {}
  // Paint step: a rescan the WinEvent callbacks asked for.
  virtual void ScanIfPending() {}
  // Window capture threads started so far.
  virtual int32_t CaptureThreadCount() { return 0; }
  // Window has a leaf in the window map.
  virtual bool IsTrackedWindow(HWND /*Window*/) { return false; }
  // Paint step: upload one queued window leaf's picture.
  virtual void UploadWindowPicture(CLightB* /*Leaf*/) {}
  // Both shut-down paths, before the box is freed: WinEvent hooks off, the
  // refresh and capture threads ended (bounded). Safe to call twice.
  virtual void Stop() {}
  // Both shut-down paths: the window DCs released, then the box freed. Safe
  // to call twice.
  virtual void Free() {}
};

class TDragDropProvider {
 public:
  virtual ~TDragDropProvider() = default;
  // Made and freed with the renderer's window.
  virtual void Create() {}
  virtual void Free() {}
  virtual void Arm() {}
  virtual void Disarm() {}
  virtual bool Armed() { return false; }
  // Runs the OLE drag loop; returns when the drag has ended.
  virtual void Start() {}
  virtual bool Running() { return false; }
  // Ticker thread: true once when the drag source asked for the synthetic
  // re-press.
  virtual bool TakeRePressRequest() { return false; }
};

class TContextMenuProvider {
 public:
  virtual ~TContextMenuProvider() = default;
  // The desktop background menu (no item, MainWindow as owner).
  virtual void ShowBackgroundMenu() {}
};

class TWallpaperProvider {
 public:
  virtual ~TWallpaperProvider() = default;
  // With the renderer, before its window.
  virtual void Start() {}
  // Every tenth frame: a picture is ready / upload it into WallpaperTexture
  // and clear the flag / otherwise wake the watcher.
  virtual bool Ready() { return false; }
  virtual void Upload() {}
  virtual void Wake() {}
  // Start-up, once the renderer exists: the current wallpaper may load
  // without waiting for it to settle.
  virtual void LoadAtOnce() {}
  // Before the renderer is freed (the watcher reads the frame time).
  virtual void Stop() {}
};

class TMouseHookProvider {
 public:
  virtual ~TMouseHookProvider() = default;
  // Paint step, when the window becomes visible / covered.
  virtual void Install() {}
  virtual void Uninstall() {}
  // Shut-down: the hook thread ends (bounded).
  virtual void Stop() {}
};

// The installed providers; each points at its no-op default until replaced.
struct TProviders {
  TDesktopProvider* Desktop;
  TWindowBoxProvider* WindowBox;
  TDragDropProvider* DragDrop;
  TContextMenuProvider* ContextMenu;
  TWallpaperProvider* Wallpaper;
  TMouseHookProvider* MouseHook;
};
extern const TProviders& Providers;

// Installs the given providers; a nullptr keeps (or puts back) the default.
// The objects must outlive every use; call before ProgramMain or between
// tests, never while the program runs.
void InstallProviders(const TProviders& Given);
// Puts every default back.
void ResetProviders();
