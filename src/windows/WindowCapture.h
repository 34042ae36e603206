// The decisions of a window leaf's capture thread, free of the platform: the
// names of its two per-window events, the unobscured test, what one pass
// waits for and captures, and the fallback to the window's icon. The window
// leaf fills in the two small interfaces below with the real window and
// clock; tests fill them with fakes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "render/CaptureLeaf.h"
#include "shared/HelperProtocol.h"
#include "windows/WindowPlacement.h"

using TEventName = char[EventNameLength + 1];

// Count bytes as upper-case hex digits, high nibble first (2 x Count chars,
// not terminated).
void BytesToHex(const uint8_t* Bytes, int32_t Count, char* Chars);
// The names the hook library opens for Window ("...minimiz", "...release").
void MinimizeEventName(uintptr_t Window, TEventName& Name);
void ReleaseEventName(uintptr_t Window, TEventName& Name);

// The 13 probe points of a window rectangle: the centre, then the corners of
// the rectangles inset by a tenth, a fifth and a third of the size, each
// top-left, top-right, bottom-right, bottom-left.
using TProbePoints = std::array<TScreenPoint, 13>;
TProbePoints UnobscuredProbePoints(const TWindowRect& Rect);

// The top-level (root) window at a screen point, as an opaque handle.
using TRootWindowAt = std::function<uintptr_t(TScreenPoint)>;
inline constexpr int32_t UnobscuredMinimumPoints = 11;
// How many probe points of Rect show Window itself.
int32_t CountOwnPoints(const TProbePoints& Points, uintptr_t Window, const TRootWindowAt& RootWindowAt);
// Window is visible, not minimized, and on top at 11 or more of its 13
// probe points: its picture can be copied from the screen.
bool IsWindowUnobscured(bool VisibleNotIconic, const TWindowRect& Rect, uintptr_t Window,
                        const TRootWindowAt& RootWindowAt);

// The fields of a window leaf that its capture thread and the GUI thread
// share. The GUI thread writes the atomics; the rest is the thread's own.
struct TCaptureFlags {
  // A queued capture request waits for the thread.
  std::atomic<uint8_t> CaptureRequest{0};
  // The next event-driven pass waits before it captures (a restore from
  // minimized; the window box sets it before it signals).
  std::atomic<uint8_t> DelayedCapture{0};
  // When the window was made or last came back, microseconds; 0 while gone.
  std::atomic<int64_t> VisibleSince{0};
  // IconFallback calls since the last good picture; the request queue reads it.
  std::atomic<int32_t> CaptureAttempts{0};
  uint8_t Unobscured = 0;
  uint8_t FullScreen = 0;
  // Wake-ups through the minimize event that the program did not cause.
  int32_t MinimizeCount = 0;
};

// Waits of a pass, milliseconds.
inline constexpr uint32_t NewWindowPaintMs = 1000;
inline constexpr int64_t NewWindowMicroseconds = 1000000;
inline constexpr uint32_t SecondLookMs = 1000;
inline constexpr uint32_t DelayedCaptureMs = 500;
inline constexpr uint32_t FullScreenDelayedCaptureMs = 5000;

// The capture thread's time: the clock, and waits that a stop cuts short.
class CPassClock {
 public:
  virtual ~CPassClock() = default;
  virtual int64_t Now() = 0;
  // Waits; false when the thread is asked to stop (the pass ends at once).
  virtual bool Sleep(uint32_t Milliseconds) = 0;
};

// What a capture pass does to the real window; the window leaf provides it.
class CCaptureWork {
 public:
  virtual ~CCaptureWork() = default;
  // The start-up capture phase runs (first pictures are forced).
  virtual bool InitialCapturePhase() = 0;
  virtual bool TestUnobscured() = 0;
  // A first picture, or a new one of a visible window; swallows its failures.
  virtual void RefreshWindowPicture() = 0;
  // Reads the placement to compare against and captures the window.
  virtual void CaptureNow() = 0;
};

// One pass of the capture thread, run while it holds the leaf's capture lock:
// a queued request gives a new window a second to paint, refreshes the
// picture and, after the start-up phase, takes one more careful picture a
// second later; an event (a minimize the hook announced, a restore) captures
// an unobscured window at once, or after 0.5 s (5 s full screen) when the
// capture was delayed. The pass takes (clears) DelayedCapture as it begins.
void RunCapturePass(TCaptureFlags& Flags, CPassClock& Clock, CCaptureWork& Work);

// Why the thread woke for a pass.
enum class TWakeCause { Wake, Minimize, Stop };
// After a wake-up: a minimize event the window box did not cause itself
// (it delays the capture before it signals) counts as the hook's.
void NoteWake(TCaptureFlags& Flags, TWakeCause Cause);

// What the icon fallback needs of the leaf.
class CIconFallbackHost {
 public:
  virtual ~CIconFallbackHost() = default;
  // Queues the leaf on the window box's capture queue.
  virtual void QueueCapture() = 0;
  virtual bool PictureValid() = 0;
  // The window's icon as the picture, queued for upload; nothing without one.
  virtual void ShowWindowIcon() = 0;
  // The leaf stops asking for a first picture.
  virtual void MarkPictureValid() = 0;
};
inline constexpr int32_t CaptureRetries = 2;

// After a failed capture of a window that was not unobscured: two more
// tries through the capture queue, then its icon.
void IconFallback(TCaptureFlags& Flags, CIconFallbackHost& Host);
