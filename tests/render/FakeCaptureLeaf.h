// A window leaf for the capture tests: it records what the capture asks of
// it and can be told to report the window as changed at the Nth check.
#pragma once

#include <functional>
#include <string>

#include "render/CaptureLeaf.h"
#include "scene/LightB.h"

class CFakeCaptureLeaf final : public CCaptureLeaf {
 public:
  explicit CFakeCaptureLeaf(void* Window = nullptr) : Window(Window) {}

  void* Window;
  bool ScreenCopyFlag = false;
  // What IsWindowUnobscured answers (and then keeps as the flag).
  bool UnobscuredAnswer = true;
  // CheckWindowUnchanged throws at this call (counted from 1); 0 = never.
  int ThrowAtCheck = 0;
  int Checks = 0;
  // Called at every check with its number, before it may throw.
  std::function<void(int)> OnCheck;
  int Fallbacks = 0;
  int AttemptResets = 0;
  int RequestResets = 0;
  TWindowRect Rect{};
  CLightB Block{nullptr, "W:fake"};

  void* CaptureTarget() const override { return Window; }
  void StoreWindowRect(const TWindowRect& R) override { Rect = R; }
  void CheckWindowUnchanged() override {
    ++Checks;
    if (OnCheck) OnCheck(Checks);
    if (Checks == ThrowAtCheck) throw ECaptureError(WindowChangedMessage);
  }
  bool ScreenCopy() const override { return ScreenCopyFlag; }
  bool IsWindowUnobscured() override { return ScreenCopyFlag = UnobscuredAnswer; }
  void IconFallback() override { ++Fallbacks; }
  void ResetCaptureAttempts() override { ++AttemptResets; }
  void ResetCaptureRequests() override { ++RequestResets; }
  CLightB* UploadBlock() override { return &Block; }
};
