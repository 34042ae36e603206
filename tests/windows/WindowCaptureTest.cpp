// The capture thread's decisions: event names, the unobscured test, the waits
// of a pass and the icon fallback.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "windows/WindowCapture.h"

namespace {

// Drives the capture decisions with plain numbers and recording fakes, so no real window, thread
// or wait is involved. The first tests check pure functions: a handle becomes an event name, a
// rectangle becomes probe points and then a verdict. The later ones set up TCaptureFlags, run
// NoteWake, RunCapturePass or IconFallback on them, and check the flags, the logged sequence of
// host calls, or both. The flags carry state from one call to the next, so tests that reuse them
// depend on the order of their calls.
TEST(WindowEventNames, HandleBytesLowestFirstThenSuffix) {
  struct TCase {
    uintptr_t Handle;
    const char* Minimize;
    const char* Release;
  };
  // 0x00030ABC has the bytes BC 0A 03 00 from the lowest up, hence "BC0A0300". Zero bytes keep
  // both digits, so the handle part is eight characters even for handle 0, and either suffix adds
  // seven.
  const TCase Cases[] = {
      {0x00030ABC, "BC0A0300minimiz", "BC0A0300release"},
      {0x0, "00000000minimiz", "00000000release"},
      {0xFEDCBA98, "98BADCFEminimiz", "98BADCFErelease"},
  };
  for (const TCase& C : Cases) {
    TEventName Name;
    MinimizeEventName(C.Handle, Name);
    EXPECT_STREQ(Name, C.Minimize);
    ReleaseEventName(C.Handle, Name);
    EXPECT_STREQ(Name, C.Release);
  }
  // A 64-bit handle names the same window by its low four bytes.
  if constexpr (sizeof(uintptr_t) == 8) {
    TEventName Name;
    MinimizeEventName(static_cast<uintptr_t>(0x1234567800030ABCull), Name);
    EXPECT_STREQ(Name, "BC0A0300minimiz");
  }
  // Exactly two digits for each of the two bytes, with no room for a terminator; the comparison
  // below therefore passes the length 4 itself.
  char Hex[4];
  const uint8_t Bytes[2] = {0x0F, 0xA0};
  BytesToHex(Bytes, 2, Hex);
  EXPECT_EQ(std::string(Hex, 4), "0FA0");
}

TEST(UnobscuredTest, ProbePointsAreTheCentreAndThreeInsetRectangles) {
  const TProbePoints P = UnobscuredProbePoints({100, 100, 400, 400});
  // The centre is (100 + 400) / 2 = 250. The corners follow clockwise from the top left, at insets
  // of 30, 60 and 100 pixels for this 300-pixel square. The order matters to the next test, which
  // covers points by index.
  const std::vector<std::pair<int32_t, int32_t>> Expected = {
      {250, 250}, {130, 130}, {370, 130}, {370, 370}, {130, 370}, {160, 160}, {340, 160},
      {340, 340}, {160, 340}, {200, 200}, {300, 200}, {300, 300}, {200, 300}};
  for (size_t i = 0; i < P.size(); ++i) {
    EXPECT_EQ(std::make_pair(P[i].X, P[i].Y), Expected[i]) << i;
  }
  // Division truncates toward zero, also left of and above the screen.
  const TProbePoints N = UnobscuredProbePoints({-305, -7, -4, 0});
  EXPECT_EQ(N[0].X, -154);  // (-309) / 2
  // (-7 + 0) / 2 is -3.5 and becomes -3; rounding down would give -4.
  EXPECT_EQ(N[0].Y, -3);
  EXPECT_EQ(N[1].X, -305 + 30);
}

TEST(UnobscuredTest, ElevenOfThirteenPointsMustShowTheWindow) {
  constexpr uintptr_t Window = 0x1000, Other = 0x2000;
  const TWindowRect Rect{0, 0, 300, 300};
  const TProbePoints Points = UnobscuredProbePoints(Rect);
  struct TCase {
    int Covered;
    bool Visible;
    bool Unobscured;
  };
  // The limit lies between the second and third rows: 2 covered points leave 11 showing the
  // window, 3 leave only 10. The last row shows that an invisible window fails even with no point
  // covered.
  const TCase Cases[] = {{0, true, true}, {2, true, true}, {3, true, false}, {13, true, false},
                         {0, false, false}};
  for (const TCase& C : Cases) {
    std::set<std::pair<int32_t, int32_t>> Covered;
    // Covers from the end of the array, so the innermost corners go first and the centre, index 0,
    // only when all 13 are covered. The 13 points of this rectangle are distinct, so the set holds
    // exactly C.Covered of them.
    for (int i = 0; i < C.Covered; ++i) Covered.insert({Points[12 - i].X, Points[12 - i].Y});
    const TRootWindowAt At = [&](TScreenPoint P) { return Covered.count({P.X, P.Y}) != 0 ? Other : Window; };
    EXPECT_EQ(IsWindowUnobscured(C.Visible, Rect, Window, At), C.Unobscured)
        << C.Covered << " covered, visible " << C.Visible;
  }
}

// Clock and work are one object so that sleeps and work calls land in a single log, where their
// relative order can be compared.
class CFakePassHost final : public CPassClock, public CCaptureWork {
 public:
  // In microseconds. It exceeds the oldest age in the table, 60 s, so VisibleSince stays positive:
  // 100000000 - 60000000 = 40000000.
  int64_t Time = 100000000;
  bool InitialPhase = false;
  bool Unobscured = true;
  // The sleep of this length reports a stop.
  uint32_t StopAtSleep = 0;
  std::vector<std::string> Log;

  int64_t Now() override { return Time; }
  // Returns at once and leaves Time unchanged. False means stop, so the default StopAtSleep of 0
  // lets the waits of 500, 1000 and 5000 ms run to their end.
  bool Sleep(uint32_t Milliseconds) override {
    Log.push_back("sleep " + std::to_string(Milliseconds));
    return Milliseconds != StopAtSleep;
  }
  bool InitialCapturePhase() override { return InitialPhase; }
  // The answer is the same for the whole pass, so a second test after a wait agrees with the
  // first.
  bool TestUnobscured() override {
    Log.push_back("test");
    return Unobscured;
  }
  void RefreshWindowPicture() override { Log.push_back("refresh"); }
  void CaptureNow() override { Log.push_back("capture"); }
};

TEST(CapturePass, WaitsByWhatWokeItAndHowLongTheWindowIsThere) {
  using TLog = std::vector<std::string>;
  struct TCase {
    const char* What;
    bool Request;
    int64_t AgeMicroseconds;
    bool InitialPhase;
    bool Unobscured;
    bool Delayed;
    bool FullScreen;
    TLog Expected;
  };
  // A request in the initial phase only refreshes, after a full 1000 ms if the window is 0.3 s
  // old, not the remaining 700. After that phase it refreshes first, then goes on to a capture if
  // the window is unobscured. A wait before a capture is followed by a second test, since the
  // window may have been covered meanwhile. Without a request, only the delay flag brings a wait:
  // 500 ms, or 5000 for a full-screen window.
  const TCase Cases[] = {
      {"request, 0.3 s old", true, 300000, true, true, false, false, {"sleep 1000", "refresh"}},
      {"request, a minute old", true, 60000000, true, true, false, false, {"refresh"}},
      {"request after start-up", true, 60000000, false, true, false, false,
       {"refresh", "test", "sleep 1000", "test", "capture"}},
      {"request after start-up, covered", true, 60000000, false, false, false, false, {"refresh", "test"}},
      {"minimize", false, 60000000, false, true, false, false, {"test", "capture"}},
      {"restore", false, 60000000, false, true, true, false, {"test", "sleep 500", "test", "capture"}},
      {"restore, full screen", false, 60000000, false, true, true, true, {"test", "sleep 5000", "test", "capture"}},
      {"minimize, covered", false, 60000000, false, false, false, false, {"test"}},
  };
  for (const TCase& C : Cases) {
    CFakePassHost Host;
    Host.InitialPhase = C.InitialPhase;
    Host.Unobscured = C.Unobscured;
    TCaptureFlags Flags;
    Flags.CaptureRequest = C.Request ? 1 : 0;
    Flags.VisibleSince = Host.Time - C.AgeMicroseconds;
    Flags.DelayedCapture = C.Delayed ? 1 : 0;
    Flags.FullScreen = C.FullScreen ? 1 : 0;
    RunCapturePass(Flags, Host, Host);
    EXPECT_EQ(Host.Log, C.Expected) << C.What;
    // The request is used up even when the window was covered and nothing was captured.
    EXPECT_EQ(Flags.CaptureRequest.load(), 0) << C.What;
    // A request in the initial phase ends before any test, so the flag keeps its 0 there although
    // the fake would report the window unobscured.
    EXPECT_EQ(Flags.Unobscured, C.Unobscured && !(C.Request && C.InitialPhase) ? 1 : 0) << C.What;
  }
}

TEST(CapturePass, AStopEndsThePassInItsWait) {
  CFakePassHost Host;
  Host.StopAtSleep = 1000;
  TCaptureFlags Flags;
  Flags.CaptureRequest = 1;
  // An age of zero forces the 1000 ms wait. The stop must then suppress the refresh that would
  // otherwise follow it.
  Flags.VisibleSince = Host.Time;
  RunCapturePass(Flags, Host, Host);
  EXPECT_EQ(Host.Log, (std::vector<std::string>{"sleep 1000"}));

  CFakePassHost Delayed;
  Delayed.StopAtSleep = 500;
  TCaptureFlags DelayedFlags;
  DelayedFlags.DelayedCapture = 1;
  RunCapturePass(DelayedFlags, Delayed, Delayed);
  // Neither the second test nor the capture may follow the stopped wait.
  EXPECT_EQ(Delayed.Log, (std::vector<std::string>{"test", "sleep 500"}));
}

TEST(CapturePass, ADelayAskedForDuringAPassIsTheNextPasss) {
  CFakePassHost Host;
  TCaptureFlags Flags;
  Flags.DelayedCapture = 1;
  RunCapturePass(Flags, Host, Host);
  EXPECT_EQ(Flags.DelayedCapture.load(), 0) << "taken by the pass";
  // The window is restored while the next (the hook's) pass captures.
  Host.Log.clear();
  // Forwards to the same Host, so its calls share the log with the clock's sleeps, and raises the
  // delay flag from inside the capture.
  struct CSignalling final : CCaptureWork {
    CFakePassHost& Host;
    TCaptureFlags& Flags;
    CSignalling(CFakePassHost& H, TCaptureFlags& F) : Host(H), Flags(F) {}
    bool InitialCapturePhase() override { return false; }
    bool TestUnobscured() override { return Host.TestUnobscured(); }
    void RefreshWindowPicture() override {}
    void CaptureNow() override {
      Host.CaptureNow();
      Flags.DelayedCapture = 1;
    }
  } Signalling(Host, Flags);
  RunCapturePass(Flags, Host, Signalling);
  EXPECT_EQ(Host.Log, (std::vector<std::string>{"test", "capture"}));
  // A pass that cleared the flag at its end, rather than when taking it, would lose this signal
  // and the next pass would not wait.
  EXPECT_EQ(Flags.DelayedCapture.load(), 1);
  Host.Log.clear();
  RunCapturePass(Flags, Host, Host);
  EXPECT_EQ(Host.Log, (std::vector<std::string>{"test", "sleep 500", "test", "capture"}));
}

TEST(CapturePass, OnlyTheHooksMinimizeCounts) {
  TCaptureFlags Flags;
  NoteWake(Flags, TWakeCause::Minimize);
  NoteWake(Flags, TWakeCause::Wake);
  Flags.DelayedCapture = 1;  // the window box's own signal
  // With DelayedCapture set, the same cause is not counted, so the count stays at the 1 from the
  // first call.
  NoteWake(Flags, TWakeCause::Minimize);
  EXPECT_EQ(Flags.MinimizeCount, 1);
}

class CFakeFallbackHost final : public CIconFallbackHost {
 public:
  bool Valid = false;
  std::vector<std::string> Log;
  void QueueCapture() override { Log.push_back("queue"); }
  bool PictureValid() override { return Valid; }
  void ShowWindowIcon() override { Log.push_back("icon"); }
  // Feeds back into PictureValid, so a later fallback call sees the icon as a valid picture.
  void MarkPictureValid() override {
    Log.push_back("valid");
    Valid = true;
  }
};

TEST(IconFallback, TwoRetriesThenTheIcon) {
  CFakeFallbackHost Host;
  TCaptureFlags Flags;
  // Calls one and two queue a capture, the third shows the icon and marks it valid, and the fourth
  // finds a valid picture and does nothing, yet still counts as an attempt.
  for (int i = 0; i < 4; ++i) IconFallback(Flags, Host);
  EXPECT_EQ(Host.Log, (std::vector<std::string>{"queue", "queue", "icon", "valid"}));
  EXPECT_EQ(Flags.CaptureAttempts.load(), 4);

  // A capture tried on an unobscured window asks for nothing.
  CFakeFallbackHost Unobscured;
  TCaptureFlags Seen;
  Seen.Unobscured = 1;
  IconFallback(Seen, Unobscured);
  EXPECT_TRUE(Unobscured.Log.empty());
  EXPECT_EQ(Seen.CaptureAttempts.load(), 0);
}

}  // namespace
