// A window system made of a table: each window's style, class, title,
// owner, placement and rectangle, in Z order from the top.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "windows/WindowQuery.h"

// Answers window queries from a table that a test fills and changes between calls.
// CFakeWindowQuery looks a handle up in Windows by linear search for each question, so an edit to
// an entry shows in the next answer. A handle that is not in the table reads as a closed window:
// zero, an empty string, null or false. Events do not signal anything; they add to counters kept
// in the query, which the test reads back with Sets.
struct TFakeWindow {
  uintptr_t Handle = 0;
  std::string Class = "AppWindow";
  std::string Title = "Title";
  uint32_t Style = 0x10CF0000u;  // WS_OVERLAPPEDWINDOW | WS_VISIBLE
  uint32_t ExStyle = 0;
  uintptr_t Owner = 0;
  uintptr_t Root = 0;  // GA_ROOT; 0: the window itself
  TWindowPlacement Placement{};
  TWindowRect Rect{};
  std::string Module = "C:\\Programs\\app.exe";
  bool ModuleReadable = true;
  bool Visible = true;
  bool Iconic = false;
};

// Makes a handle out of a plain number; it is compared and never dereferenced, so any distinct
// values serve.
inline TWindowHandle H(uintptr_t Value) { return reinterpret_cast<TWindowHandle>(Value); }

inline TWindowPlacement NormalAt(int32_t L, int32_t T, int32_t R, int32_t B, uint32_t Show = SwShowNormal) {
  TWindowPlacement P;
  P.ShowCmd = Show;
  P.NormalPosition = {L, T, R, B};
  return P;
}

// Counts Set calls through a pointer to a counter it does not own. Reset leaves the count alone,
// so the number is the total of Set calls and not the state of the event.
class CFakeEvent final : public CLeafEvent {
 public:
  explicit CFakeEvent(int* Sets) : Sets(Sets) {}
  void Set() override { ++*Sets; }
  void Reset() override {}
  int* Sets;
};

class CFakeWindowQuery final : public CWindowQuery {
 public:
  std::vector<TFakeWindow> Windows;  // Z order, topmost first
  std::vector<uintptr_t> ProgramWindows;
  std::array<int32_t, 4> Area{0, 0, 1280, 1024};
  bool RightButton = false;
  int Unnamed = 0;
  // Set counts by event name ("" for unnamed events), shared by all events
  // of that name.
  std::map<std::string, std::unique_ptr<int>> EventSets;

  // An entry whose Rect has Right and Bottom both 0 takes its normal position as rectangle:
  // NormalAt(256, 128, 656, 428) alone gives the same four numbers for both. The reference
  // returned points into the vector, so a later Add or Destroy may invalidate it.
  TFakeWindow& Add(TFakeWindow W) {
    if (W.Rect.Right == 0 && W.Rect.Bottom == 0) W.Rect = W.Placement.NormalPosition;
    Windows.push_back(W);
    return Windows.back();
  }
  TFakeWindow* Find(TWindowHandle Wnd) {
    for (TFakeWindow& W : Windows)
      if (H(W.Handle) == Wnd) return &W;
    return nullptr;
  }
  // Removes the first entry with this handle and returns at once, since erase invalidates the
  // iterator. From then on Exists is false for it.
  void Destroy(uintptr_t Handle) {
    for (auto It = Windows.begin(); It != Windows.end(); ++It)
      if (It->Handle == Handle) {
        Windows.erase(It);
        return;
      }
  }
  int Sets(const std::string& Name) {
    const auto It = EventSets.find(Name);
    return It == EventSets.end() ? 0 : *It->second;
  }

  uint32_t Style(TWindowHandle Wnd) override { return Find(Wnd) ? Find(Wnd)->Style : 0; }
  uint32_t ExStyle(TWindowHandle Wnd) override { return Find(Wnd) ? Find(Wnd)->ExStyle : 0; }
  std::string ClassName(TWindowHandle Wnd) override { return Find(Wnd) ? Find(Wnd)->Class : ""; }
  std::string Title(TWindowHandle Wnd) override { return Find(Wnd) ? Find(Wnd)->Title : ""; }
  TWindowHandle Owner(TWindowHandle Wnd) override { return Find(Wnd) ? H(Find(Wnd)->Owner) : nullptr; }
  TWindowHandle RootAncestor(TWindowHandle Wnd) override {
    TFakeWindow* W = Find(Wnd);
    return W == nullptr ? nullptr : H(W->Root != 0 ? W->Root : W->Handle);
  }
  // P is left as it was when the window is unknown, so a caller has to look at the result first.
  bool Placement(TWindowHandle Wnd, TWindowPlacement& P) override {
    if (TFakeWindow* W = Find(Wnd)) {
      P = W->Placement;
      return true;
    }
    return false;
  }
  bool WindowRect(TWindowHandle Wnd, TWindowRect& R) override {
    if (TFakeWindow* W = Find(Wnd)) {
      R = W->Rect;
      return true;
    }
    return false;
  }
  // Fails for an unknown window and also for a known one with ModuleReadable false, which lets a
  // test play a process whose path cannot be read.
  bool ModulePath(TWindowHandle Wnd, std::string& Path) override {
    TFakeWindow* W = Find(Wnd);
    if (W == nullptr || !W->ModuleReadable) return false;
    Path = W->Module;
    return true;
  }
  bool IsVisible(TWindowHandle Wnd) override { return Find(Wnd) && Find(Wnd)->Visible; }
  bool IsIconic(TWindowHandle Wnd) override { return Find(Wnd) && Find(Wnd)->Iconic; }
  bool Exists(TWindowHandle Wnd) override { return Find(Wnd) != nullptr; }
  // Keeps the order of Windows, so the place in the vector is the Z order the caller sees.
  void TopLevelWindows(std::vector<TWindowHandle>& Out) override {
    Out.clear();
    for (const TFakeWindow& W : Windows) Out.push_back(H(W.Handle));
  }
  bool IsProgramOrShellWindow(TWindowHandle Wnd) override {
    for (uintptr_t P : ProgramWindows)
      if (H(P) == Wnd) return true;
    return false;
  }
  std::array<int32_t, 4> DesktopArea() override { return Area; }
  std::array<int32_t, 2> WorkAreaSize() override { return {1280, 994}; }
  std::array<int32_t, 2> FrameMetrics() override { return {4, 4}; }
  bool RightButtonDown() override { return RightButton; }
  std::unique_ptr<CLeafEvent> NewEvent(const char* Name) override {
    // Unnamed events count on their own.
    auto& Count = EventSets[Name != nullptr ? std::string(Name) : "#" + std::to_string(Unnamed++)];
    // A name seen for the first time has a null counter here. Unnamed events get the keys "#0",
    // "#1" and so on in order of creation, so no two of them share a count.
    if (Count == nullptr) Count = std::make_unique<int>(0);
    // The event keeps a raw pointer to the counter. The counter is on the heap and stays put as
    // the map grows, but the query must outlive its events.
    return std::make_unique<CFakeEvent>(Count.get());
  }
};
