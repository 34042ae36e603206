// A renderer with its real main window (no tray icon, no ticker; GL when a
// test asks), two folds, and every global it touches put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "render/win/FakeProviders.h"
#include "render/win/Frame.h"
#include "render/win/OGLRenderer.h"
#include "render/RAText.h"
#include "scene/DBJoint.h"
#include "scene/DBTiming.h"
#include "scene/OGLFold.h"

// Counts what the window procedure hands it.
class CInputBlock : public CBasicB {
 public:
  explicit CInputBlock(const std::string& Name) : CBasicB(nullptr, Name) { Level = 1; }
  int LeftDowns = 0, LeftUps = 0, RightDowns = 0, Moves = 0, Keys = 0, Chars = 0, DoubleClicks = 0;
  std::vector<int> Wheel;
  bool ThrowOnKey = false;
  void HandleLeftDown(TWindowHandle, int32_t, int32_t) override { ++LeftDowns; }
  void HandleLeftUp(TWindowHandle, int32_t, int32_t) override { ++LeftUps; }
  void HandleRightDown(TWindowHandle, int32_t, int32_t) override { ++RightDowns; }
  void HandleMouseMove(int32_t, int32_t) override { ++Moves; }
  void HandleKeyDown(TWindowHandle, uintptr_t) override {
    ++Keys;
    if (ThrowOnKey) throw std::runtime_error("key");
  }
  void HandleChar(TWindowHandle, uintptr_t) override { ++Chars; }
  void HandleLeftDblClick(TWindowHandle, int32_t, int32_t) override { ++DoubleClicks; }
  void HandleWheel(TWindowHandle, int16_t Delta, uint32_t) override { Wheel.push_back(Delta); }
};

class RendererFixture : public ::testing::Test {
 protected:
  virtual bool WithGL() const { return false; }

  void SetUp() override {
    InitTiming();
    BuildJointTable();
    InstallFoldAccess();
    CRendererB::TOptions Options;
    Options.Tray = false;
    Options.GL = WithGL();
    Options.Ticker = false;
    R = new CRendererB(Options);
    ASSERT_NE(MainWindow, nullptr);
    FoldNode = new CFoldB("FoldB");
    Desk = NewFold(FoldNode, "FoldDesktop");
    Win = NewFold(FoldNode, "FoldWindow");
    FoldDesktop = Desk;
    FoldWindow = Win;
    ActiveFold = Desk;
    Desk->Busy = 0;
    WindowProcReady = 1;
  }

  void TearDown() override {
    WindowProcReady = 0;
    ActiveFold = nullptr;
    DrawingFold = nullptr;
    FoldDesktop = FoldWindow = nullptr;
    for (CBasicB* Block : Blocks) Free(Block);
    Desk->Unlink();
    Win->Unlink();
    Free(Desk);
    Free(Win);
    Free(FoldNode);
    HWND Window = MainWindow;
    Free(R);
    DestroyWindow(Window);
    MainWindow = nullptr;
    // Bounded: a window left invalid would hand out WM_PAINT forever.
    MSG Message;
    for (int i = 0; i < 1000 && PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE); ++i) {
      if (Message.message != WM_QUIT) DispatchMessageA(&Message);
    }
    FoldAccess = {};
    SearchMode = false;
    SearchText.clear();
    LastMoveX = LastMoveY = 0;
    ThreadFailed = false;
    Pacing.Reset();
  }

  CInputBlock* NewBlock(const std::string& Name) {
    auto* Block = new CInputBlock(Name);
    Blocks.push_back(Block);
    return Block;
  }
  // The last frame found Block (or nothing) in Fold under the pointer.
  void PointerOver(CBasicB* Block, CFoldB1* Fold) {
    HandleAssign(R->PickProbes[19].HitLink, Block);
    R->PickProbes[19].Fold = Fold;
    HandleAssign(R->HoverLink, Block);
  }
  LRESULT Send(UINT Message, WPARAM W = 0, LPARAM L = 0) { return RendererWndProc(MainWindow, Message, W, L); }
  static LPARAM At(int X, int Y) { return MAKELPARAM(X, Y); }
  // The left button as GetKeyState of this thread reports it.
  static void LeftButtonHeld(bool Down) {
    BYTE Keys[256];
    GetKeyboardState(Keys);
    Keys[VK_LBUTTON] = Down ? 0x80 : 0;
    SetKeyboardState(Keys);
  }

  // Installed before the renderer is made, the defaults back after it is gone.
  std::unique_ptr<TFakeProviders> Fakes = std::make_unique<TFakeProviders>();
  CRendererB* R = nullptr;
  CFoldB* FoldNode = nullptr;
  CFoldB1* Desk = nullptr;
  CFoldB1* Win = nullptr;
  std::vector<CBasicB*> Blocks;
};
