// What a window capture needs of the window leaf it captures for, and the one
// exception class every capture failure is raised with. The window leaf
// implements CCaptureLeaf; tests give a fake.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "render/Texture.h"
#include "scene/LightB.h"

class ECaptureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr char WindowChangedMessage[] = "Window Closed/Hide/Changed placement";
inline constexpr char BitBltErrorMessage[] = "BitBlt Error";
inline constexpr char BlacknessMessage[] = "Blackness Exception";
inline constexpr char TestBlitMessage[] = "Window TestBlit false";

// A window rectangle in screen pixels, exclusive right and bottom: the field
// order and size of a Win32 RECT.
struct TWindowRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};
static_assert(sizeof(TWindowRect) == 16);

class CCaptureLeaf {
 public:
  virtual ~CCaptureLeaf() = default;

  // The leaf's window, an HWND.
  virtual void* CaptureTarget() const = 0;
  // Keeps the rectangle read just before a capture in the leaf's rectangle
  // field; the window-picture quad is scaled by it.
  virtual void StoreWindowRect(const TWindowRect& Rect) = 0;
  // Throws ECaptureError(WindowChangedMessage) when the window is gone,
  // hidden or minimized, or its placement differs from the one read before
  // the capture.
  virtual void CheckWindowUnchanged() = 0;
  // The leaf's unobscured flag from its last test: the window's own pixels
  // are on screen, so the capture copies them from there instead of asking
  // the window to print itself.
  virtual bool ScreenCopy() const = 0;
  // Tests again (and keeps the answer in the flag).
  virtual bool IsWindowUnobscured() = 0;
  // After a failed capture: asks for new captures, finally the window icon.
  virtual void IconFallback() = 0;
  // After a good picture: CaptureAttempts := 0.
  virtual void ResetCaptureAttempts() = 0;
  // After a refused black picture: the leaf's count of capture requests := 0.
  virtual void ResetCaptureRequests() = 0;
  // The block the window upload queue holds for this leaf.
  virtual CLightB* UploadBlock() = 0;
  // The pause after a failed capture; a leaf whose capture thread is asked
  // to stop cuts it short (false).
  virtual bool PauseAfterFailure(uint32_t Milliseconds);
};

// The blackness test after a halving: a picture the window printed itself
// whose black count is more than twice the previous one is refused once; the
// leaf's request count is then cleared and ECaptureError(BlacknessMessage)
// thrown. Screen copies are never refused.
void CheckBlackness(CCaptureLeaf& Leaf, TTexture& T);
