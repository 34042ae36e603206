/*
 * Ties a window leaf to its capture thread: the object hands itself to the thread and copies the
 * window into Picture when called back. In the start-up phase it may make a window layered or
 * restore it for a moment to get a first picture. Such changes are recorded in Layered, Temp and
 * OwnerTemp, from which UndoWindowChanges puts them back.
 */
#include "windows/win/LeafWindowWin.h"

#include <cstring>
#include <mutex>

#include "app/Settings.h"
#include "app/win/ProgramGlobals.h"
#include "app/UQueueFIFO.h"
#include "desktop/win/IconPictures.h"
#include "render/win/Textures.h"
#include "windows/SWinbox.h"
#include "windows/win/WindowIcon.h"
#include "windows/win/WindowQueries.h"
#include "windows/win/WindowRestore.h"

namespace {

// Flags and the minimized and maximized positions are left out, so a difference there does not
// count as a change.
bool SamePlacement(const TWindowPlacement& A, const TWindowPlacement& B) {
  return A.ShowCmd == B.ShowCmd && std::memcmp(&A.NormalPosition, &B.NormalPosition, sizeof(TWindowRect)) == 0;
}

}  // namespace

CLeafWindowCapture::CLeafWindowCapture(CLeafWindow1& Leaf)
    : Leaf(Leaf), Wnd(static_cast<HWND>(Leaf.Window)) {
  Picture = NewWindowTexture();
  InitWindowTexture(Wnd, *Picture);
  Leaf.Picture = Picture;
  Thread = std::make_unique<CWindowCaptureThread>(Wnd, Leaf.CaptureFlags);
  // Comes last because the thread may call back at once and needs Picture in place.
  Thread->Start(*this);
}

CLeafWindowCapture::~CLeafWindowCapture() {
  // The thread goes before the picture, which its passes write to.
  Thread.reset();
  if (Leaf.Picture == Picture) Leaf.Picture = nullptr;
  FreeWindowTexture(Picture);
}

// Both placement records are covered, since CaptureOrIcon restores either the window or its root
// owner.
void CLeafWindowCapture::UndoWindowChanges() {
  UndoLayeredTrick(Wnd, Layered);
  RestoreSavedPlacement(Wnd, Temp);
  RestoreSavedPlacement(RootOwnerOf(Wnd), OwnerTemp);
}

bool CLeafWindowCapture::InitialCapturePhase() { return ::InitialCapturePhase.load() == 1; }

bool CLeafWindowCapture::TestUnobscured() { return TestWindowUnobscured(Wnd, &SpaceRect); }

bool CLeafWindowCapture::IsWindowUnobscured() {
  const bool Unobscured = TestUnobscured();
  // Stored for IconFallback, which does nothing for an unobscured window.
  Leaf.CaptureFlags.Unobscured = Unobscured ? 1 : 0;
  return Unobscured;
}

void CLeafWindowCapture::RefreshWindowPicture() {
  if (!IsWindow(Wnd)) return;
  try {
    if (!PictureValid()) {
      CaptureOrIcon();
    } else if (IsVisibleNotIconic(Wnd)) {
      CapturePlacement = ReadPlacement(Wnd);
      CaptureWindow(*this, *Picture);
    }
  } catch (...) {
    // A failed refresh leaves the picture from before.
  }
}

// Does not catch a failed capture, unlike RefreshWindowPicture.
void CLeafWindowCapture::CaptureNow() {
  CapturePlacement = ReadPlacement(Wnd);
  CaptureWindow(*this, *Picture);
}

// Compares with CapturePlacement, so each capture has to read that first; a window moved or
// minimized since then throws.
void CLeafWindowCapture::CheckWindowUnchanged() {
  if (!IsWindow(Wnd) || !IsVisibleNotIconic(Wnd) || !SamePlacement(ReadPlacement(Wnd), CapturePlacement))
    throw ECaptureError(WindowChangedMessage);
}

void CLeafWindowCapture::CaptureThenUndoLayered() {
  CapturePlacement = ReadPlacement(Wnd);
  CaptureWindow(*this, *Picture);
  UndoLayeredTrick(Wnd, Layered);
}

void CLeafWindowCapture::CaptureOrIcon() {
  // A full-screen program (a game) is never made layered or restored behind
  // its back: it gets its icon until it shows itself.
  if (IsFullScreenWindow(Leaf, ScreenModes) || !InitialCapturePhase()) {
    // Outside the start-up phase, too, a window without a picture gets its icon and is not
    // changed.
    if (!PictureValid()) ShowWindowIcon();
    return;
  }
  CPassClock& Clock = Thread->Clock();
  if (IsVisibleNotIconic(Wnd)) {
    // A trick still applied from an earlier attempt skips the wait and goes straight to the
    // capture.
    if (!Layered.Applied && ApplyLayeredTrick(Wnd, Layered) && !Clock.Sleep(LayeredRepaintMilliseconds)) {
      UndoLayeredTrick(Wnd, Layered);
      return;
    }
    CaptureThenUndoLayered();
    return;
  }
  if (!HasApplicationWindow(Wnd)) return;
  const HWND Root = RootOwnerOf(Wnd);
  // The window is restored itself when it has no other root owner or that owner is on screen.
  // Otherwise the owner is restored and recorded in OwnerTemp.
  const bool Own = Root == Wnd || IsVisibleNotIconic(Root);
  TTempRestore& Restore = Own ? Temp : OwnerTemp;
  const HWND Target = Own ? Wnd : Root;
  // A begin that failed after changing the window still goes on, so that the matching end below is
  // reached.
  if (!BeginTempRestore(Target, Restore, Clock) && !Restore.Restored) return;
  if (IsVisibleNotIconic(Wnd)) {
    if (ApplyLayeredTrick(Wnd, Layered) && !Clock.Sleep(LayeredRepaintMilliseconds)) {
      UndoLayeredTrick(Wnd, Layered);
    } else {
      CaptureThenUndoLayered();
    }
  } else {
    // The restore did not bring the window on screen, so it is queued again or, after the retries,
    // gets its icon.
    IconFallback();
  }
  if (Own) {
    EndTempRestore(Wnd, Restore);
  } else {
    EndOwnerTempRestore(Root, Restore);
  }
  if (!IsVisibleNotIconic(Wnd)) RestoreAndActivate(Wnd, &Clock);
}

void CLeafWindowCapture::QueueCapture() {
  CQueueFIFO* Queue = nullptr;
  {
    // A leaf being removed (or a box going) is marked under this lock before
    // its queue entries are purged: it is queued no more.
    const std::lock_guard<std::mutex> Guard(CaptureQueueLock);
    if (Leaf.Detached != 0 || WindowBox == nullptr) return;
    Queue = WindowBox->CaptureQueue.get();
  }
  if (Queue != nullptr) QueuePushCapture(*Queue, &Leaf);
}

bool CLeafWindowCapture::PictureValid() { return Picture->Valid != 0; }

void CLeafWindowCapture::ShowWindowIcon() {
  const CWindowIcon Icon = GetWindowIconHandle(Wnd);
  if (Icon) IconToBGRABuffer(&Leaf, Icon.Get(), *Picture);
}

void CLeafWindowCapture::MarkPictureValid() { Picture->Valid = 1; }

void InstallLeafCaptures() {
  NewLeafCapture = [](CLeafWindow1& Leaf) -> std::unique_ptr<CLeafCapture> {
    // Making the capture also starts its thread, as the constructor does both.
    return std::make_unique<CLeafWindowCapture>(Leaf);
  };
}
