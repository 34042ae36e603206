/*
 * Decides when a window is captured, reaching the window, the clock and the icon through
 * interfaces passed in. A pass serves a queued request first and treats everything else as an
 * event; both depend on a test of which window lies at 13 screen points. The answer stays in
 * Flags.Unobscured, where IconFallback later reads it to leave uncovered windows alone.
 */
#include "windows/WindowCapture.h"

void BytesToHex(const uint8_t* Bytes, int32_t Count, char* Chars) {
  constexpr char HexDigits[] = "0123456789ABCDEF";
  for (int32_t i = 0; i < Count; ++i) {
    // 0x3A gives '3' from the high nibble, then 'A' from the low one.
    Chars[2 * i] = HexDigits[Bytes[i] >> 4];
    Chars[2 * i + 1] = HexDigits[Bytes[i] & 0xF];
  }
}

void MinimizeEventName(uintptr_t Window, TEventName& Name) {
  BuildWindowEventName(Name, Window, MinimizeEventSuffix);
}

void ReleaseEventName(uintptr_t Window, TEventName& Name) {
  BuildWindowEventName(Name, Window, ReleaseEventSuffix);
}

TProbePoints UnobscuredProbePoints(const TWindowRect& R) {
  TProbePoints P;
  P[0] = {(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2};
  const int32_t W = R.Right - R.Left;
  const int32_t H = R.Bottom - R.Top;
  constexpr int32_t Divisors[3] = {10, 5, 3};
  // A window from 0,0 to 300,300 is probed at 30 and 270, then 60 and 240, then 100 and 200. P[0]
  // holds the centre, so the corners fill P[1] to P[12].
  for (int k = 0; k < 3; ++k) {
    const int32_t L = R.Left + W / Divisors[k];
    const int32_t T = R.Top + H / Divisors[k];
    const int32_t Rt = R.Right - W / Divisors[k];
    const int32_t B = R.Bottom - H / Divisors[k];
    P[1 + 4 * k] = {L, T};
    P[2 + 4 * k] = {Rt, T};
    P[3 + 4 * k] = {Rt, B};
    P[4 + 4 * k] = {L, B};
  }
  return P;
}

int32_t CountOwnPoints(const TProbePoints& Points, uintptr_t Window, const TRootWindowAt& RootWindowAt) {
  int32_t Count = 0;
  for (const TScreenPoint& Point : Points) Count += RootWindowAt(Point) == Window ? 1 : 0;
  return Count;
}

bool IsWindowUnobscured(bool VisibleNotIconic, const TWindowRect& Rect, uintptr_t Window,
                        const TRootWindowAt& RootWindowAt) {
  if (!VisibleNotIconic) return false;
  return CountOwnPoints(UnobscuredProbePoints(Rect), Window, RootWindowAt) >= UnobscuredMinimumPoints;
}

namespace {

// Tests again after Milliseconds and captures when the window is still
// unobscured; false when a stop cut the wait short.
bool CaptureAfterSecondLook(TCaptureFlags& Flags, CPassClock& Clock, CCaptureWork& Work, uint32_t Milliseconds) {
  if (!Clock.Sleep(Milliseconds)) return false;
  Flags.Unobscured = Work.TestUnobscured() ? 1 : 0;
  if (Flags.Unobscured != 0) Work.CaptureNow();
  return true;
}

}  // namespace

void RunCapturePass(TCaptureFlags& Flags, CPassClock& Clock, CCaptureWork& Work) {
  // Taken as the pass begins: a delay the window box asks for while the pass
  // runs (it sets the flag, then the event) belongs to the next pass.
  const bool Delayed = Flags.DelayedCapture.exchange(0) != 0;
  if (Flags.CaptureRequest.load() != 0) {
    // A stop during this wait leaves CaptureRequest set.
    if (Flags.VisibleSince.load() + NewWindowMicroseconds > Clock.Now() && !Clock.Sleep(NewWindowPaintMs)) return;
    // Cleared before the picture is taken, so a request that arrives meanwhile stays for the next
    // pass.
    Flags.CaptureRequest = 0;
    // An old 1 would make IconFallback return at once if the refresh ends there.
    Flags.Unobscured = 0;
    Work.RefreshWindowPicture();
    if (Work.InitialCapturePhase()) return;
    Flags.Unobscured = Work.TestUnobscured() ? 1 : 0;
    if (Flags.Unobscured != 0) CaptureAfterSecondLook(Flags, Clock, Work, SecondLookMs);
    return;
  }
  Flags.Unobscured = Work.TestUnobscured() ? 1 : 0;
  if (Flags.Unobscured == 0) return;
  if (Delayed) {
    const uint32_t Wait = Flags.FullScreen != 0 ? FullScreenDelayedCaptureMs : DelayedCaptureMs;
    CaptureAfterSecondLook(Flags, Clock, Work, Wait);
  } else {
    Work.CaptureNow();
  }
}

void NoteWake(TCaptureFlags& Flags, TWakeCause Cause) {
  // Must run before RunCapturePass, which clears the flag tested here.
  if (Cause == TWakeCause::Minimize && Flags.DelayedCapture.load() == 0) ++Flags.MinimizeCount;
}

void IconFallback(TCaptureFlags& Flags, CIconFallbackHost& Host) {
  if (Flags.Unobscured != 0) return;
  // With two retries, attempts 0 and 1 queue the leaf again and the third call falls through to
  // the icon.
  if (Flags.CaptureAttempts.load() < CaptureRetries) {
    Host.QueueCapture();
  } else if (!Host.PictureValid()) {
    Host.ShowWindowIcon();
    // Set even when the window had no icon to show, which ends the attempts at a first picture.
    Host.MarkPictureValid();
  }
  ++Flags.CaptureAttempts;
}
