// Providers whose answers a test sets, each a function that stays empty (the
// default behaviour) until the test fills it.
#pragma once

#include <functional>

#include "render/win/Providers.h"

// Each override tests its function first, because calling an empty std::function throws
// std::bad_function_call. An empty query answers false and an empty action does nothing.
struct TFakeDesktop final : TDesktopProvider {
  std::function<bool(CBasicB*)> EmptySlot;
  std::function<void()> Cycle;
  std::function<void(CLightB*)> UploadIcon;
  bool IsEmptySlot(CBasicB* Block) override { return EmptySlot ? EmptySlot(Block) : false; }
  void CycleArrangement() override {
    if (Cycle) Cycle();
  }
  void UploadIconPicture(CLightB* Icon) override {
    if (UploadIcon) UploadIcon(Icon);
  }
};

struct TFakeWindowBox final : TWindowBoxProvider {
  std::function<void()> Toggle;
  std::function<void()> Scan;
  std::function<bool(HWND)> Tracked;
  std::function<void(CLightB*)> UploadWindow;
  void ToggleLayout() override {
    if (Toggle) Toggle();
  }
  void ScanIfPending() override {
    if (Scan) Scan();
  }
  bool IsTrackedWindow(HWND Window) override { return Tracked ? Tracked(Window) : false; }
  void UploadWindowPicture(CLightB* Leaf) override {
    if (UploadWindow) UploadWindow(Leaf);
  }
};

struct TFakeDragDrop final : TDragDropProvider {
  std::function<bool()> RePress;
  bool TakeRePressRequest() override { return RePress ? RePress() : false; }
};

struct TFakeContextMenu final : TContextMenuProvider {
  std::function<void()> Background;
  void ShowBackgroundMenu() override {
    if (Background) Background();
  }
};

// Installs one fake of each kind for its lifetime and puts the defaults back.
struct TFakeProviders {
  // The installed pointers refer to these members. ResetProviders runs in the destructor's body,
  // before the members are destroyed, so no pointer to a dead fake stays installed.
  TFakeDesktop Desktop;
  TFakeWindowBox WindowBox;
  TFakeDragDrop DragDrop;
  TFakeContextMenu ContextMenu;

  TFakeProviders() { InstallProviders({&Desktop, &WindowBox, &DragDrop, &ContextMenu, nullptr, nullptr}); }
  ~TFakeProviders() { ResetProviders(); }
  // A copy would call ResetProviders when it dies and so take out the fakes of the object that is
  // still alive.
  TFakeProviders(const TFakeProviders&) = delete;
  TFakeProviders& operator=(const TFakeProviders&) = delete;
};
