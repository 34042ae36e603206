// The Windows half of a window leaf: its capture thread and the work a pass
// does on the real window, the capture's view of the leaf, and the icon
// fallback. Made by the leaf through NewLeafCapture.
#pragma once

#include <windows.h>

#include <memory>

#include "render/CaptureLeaf.h"
#include "windows/LeafWindow.h"
#include "windows/WindowCapture.h"
#include "windows/win/LayeredTrick.h"
#include "windows/win/TempRestore.h"
#include "windows/win/WindowCaptureThread.h"

class CLeafWindowCapture final : public CLeafCapture,
                                 public CCaptureWork,
                                 public CCaptureLeaf,
                                 public CIconFallbackHost {
 public:
  // GUI thread: makes the picture and starts the thread.
  explicit CLeafWindowCapture(CLeafWindow1& Leaf);
  // GUI thread, only once the thread has ended: frees the picture.
  ~CLeafWindowCapture() override;

  // CLeafCapture
  void Wake() override { Thread->Wake(); }
  void SignalDelayedCapture() override { Thread->SignalDelayedCapture(); }
  void RequestStop() override { Thread->RequestStop(); }
  bool Ended() override { return Thread->Ended(); }
  bool Stop(uint32_t Milliseconds) override { return Thread->Stop(Milliseconds); }
  void UndoWindowChanges() override;

  // CCaptureWork
  bool InitialCapturePhase() override;
  bool TestUnobscured() override;
  void RefreshWindowPicture() override;
  void CaptureNow() override;

  // CCaptureLeaf
  void* CaptureTarget() const override { return Wnd; }
  void StoreWindowRect(const TWindowRect& Rect) override { SpaceRect = Rect; }
  void CheckWindowUnchanged() override;
  bool ScreenCopy() const override { return Leaf.CaptureFlags.Unobscured != 0; }
  bool IsWindowUnobscured() override;
  void IconFallback() override { ::IconFallback(Leaf.CaptureFlags, *this); }
  void ResetCaptureAttempts() override { Leaf.CaptureFlags.CaptureAttempts = 0; }
  void ResetCaptureRequests() override { Leaf.CaptureFlags.CaptureRequest = 0; }
  CLightB* UploadBlock() override { return &Leaf; }
  bool PauseAfterFailure(uint32_t Milliseconds) override { return Thread->Clock().Sleep(Milliseconds); }

  // CIconFallbackHost
  void QueueCapture() override;
  bool PictureValid() override;
  void ShowWindowIcon() override;
  void MarkPictureValid() override;

  CWindowCaptureThread& CaptureThread() { return *Thread; }
  TTexture* Picture = nullptr;

 private:
  // The way to a first picture: the start-up phase's layered trick and
  // temporary restores, else the window's icon.
  void CaptureOrIcon();
  void CaptureThenUndoLayered();

  CLeafWindow1& Leaf;
  HWND Wnd;
  TWindowRect SpaceRect{};
  TWindowPlacement CapturePlacement;
  TLayeredTrick Layered;
  TTempRestore Temp;
  TTempRestore OwnerTemp;
  std::unique_ptr<CWindowCaptureThread> Thread;
};

// Installs the factory that gives every non-ignored window leaf its capture.
void InstallLeafCaptures();
