// The tray menu: what it shows for a given state, what each command changes,
// and a real menu thread driven by keys against a main window of the test.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

#include "render/FrameState.h"
#include "render/win/Frame.h"
#include "render/win/OGLRenderer.h"
#include "render/win/TrayMenu.h"

namespace {

// The result points into Items, so the vector must outlive it. Callers dereference it without a
// null check, so an id missing from the menu crashes the test instead of failing an expectation.
// The first match wins, which makes a lookup of id 0 useless for telling popups apart.
const TTrayMenuItem* Find(const std::vector<TTrayMenuItem>& Items, int Id) {
  for (const TTrayMenuItem& Item : Items) {
    if (Item.Id == Id) return &Item;
  }
  return nullptr;
}

TTraySnapshot Snapshot(int Preset, int32_t TextOff) { return {ThemePresets[Preset], TextOff}; }

// Menu 2 is the theme list. Feeding the checked item's id back through ApplyTrayCommandTo ties the
// two directions together: the entry marked for a preset must also be the one that selects that
// preset.
TEST(TrayMenuItems, OnlyTheThemeInEffectIsChecked) {
  for (int Preset = 0; Preset < 6; ++Preset) {
    const auto Items = TrayMenuItems(Snapshot(Preset, 0), 2);
    ASSERT_EQ(Items.size(), 6u);
    int CheckedCount = 0;
    for (const TTrayMenuItem& Item : Items) {
      CheckedCount += Item.Checked ? 1 : 0;
      if (Item.Checked) {
        TTheme Chosen{};
        int32_t Off = 0, Keep = 0;
        int64_t About = 0;
        // The target refers to the locals, so the command's effect is read from Chosen afterwards.
        // The last two arguments are the colour for colour commands and the time that About
        // stores; a theme command is given zeros.
        ApplyTrayCommandTo({Chosen, Off, About, Keep}, Item.Id, 0, 0);
        EXPECT_EQ(Chosen.ThemeId, Preset) << Item.Text;
      }
    }
    EXPECT_EQ(CheckedCount, 1) << "preset " << Preset;
  }
  const auto Gold = TrayMenuItems(Snapshot(1, 0), 2);
  EXPECT_TRUE(Find(Gold, TrayThemeGold)->Checked);
  EXPECT_EQ(Find(Gold, TrayThemeGold)->Text, "Gold");
}

TEST(TrayMenuItems, SwitchTextsAndChecksFollowTheState) {
  struct Case {
    int32_t TextOff, BordersOff, BlendOn;
    const char *IconText, *Borders, *Blend;
    bool IconChecked, BordersChecked, BlendChecked;
  };
  // The text names what a click would do, while the check shows the present state. IconText and
  // borders are stored as "off" flags and blend as an "on" flag, so the first row's 0, 1, 0 means
  // shown, no borders, no blend. The second row flips all three, so a fixed text or check cannot
  // pass both.
  const Case Cases[] = {
      {0, 1, 0, "Turn IconText OFF", "Turn Highlight Borders ON", "Turn Blend ON", true, false, false},
      {1, 0, 1, "Turn IconText ON", "Turn Highlight Borders OFF", "Turn Blend OFF", false, true, true},
  };
  for (const Case& C : Cases) {
    TTraySnapshot State = Snapshot(0, C.TextOff);
    State.Theme.BordersOff = C.BordersOff;
    State.Theme.BlendOn = C.BlendOn;
    const auto Main = TrayMenuItems(State, 0);
    const auto Settings = TrayMenuItems(State, 1);
    EXPECT_EQ(Find(Main, TrayIconText)->Text, C.IconText);
    EXPECT_EQ(Find(Main, TrayIconText)->Checked, C.IconChecked);
    EXPECT_EQ(Find(Settings, TrayHighlightBorders)->Text, C.Borders);
    EXPECT_EQ(Find(Settings, TrayHighlightBorders)->Checked, C.BordersChecked);
    EXPECT_EQ(Find(Settings, TrayBlend)->Text, C.Blend);
    EXPECT_EQ(Find(Settings, TrayBlend)->Checked, C.BlendChecked);
  }
  const auto Main = TrayMenuItems(Snapshot(0, 0), 0);
  // The 0 is the Settings popup, which carries no command id. The thread tests count key presses
  // by this order: About is second, Settings fifth and Exit last, so moving an entry means
  // changing their keys too.
  const int Order[] = {TrayOnlineHelp, TrayAbout, TrayWebsite, TrayIconText, 0, TrayLoadIconPositions, TrayExit};
  ASSERT_EQ(Main.size(), std::size(Order));
  for (size_t i = 0; i < Main.size(); ++i) EXPECT_EQ(Main[i].Id, Order[i]);
  EXPECT_EQ(Main[4].Text, "Settings");
}

TEST(TrayMenuItems, SettingsSubmenuInOrderWithItsOwnSwatches) {
  // Each colour distinct, so that a swatch taken from the wrong field shows.
  TTraySnapshot State = Snapshot(0, 0);
  State.Theme.Emission = {0.1f, 0.2f, 0.3f, 1};
  State.Theme.Light0Colour = {0.4f, 0.5f, 0.6f, 1};
  State.Theme.Light1Colour = {0.7f, 0.8f, 0.9f, 1};
  State.Theme.IconTextColour = {0.15f, 0.25f, 0.35f};
  State.Theme.IconTextHighlight = {0.45f, 0.55f, 0.65f};
  // Set explicitly so that both switch texts below read "ON" whatever preset 0 holds.
  State.Theme.BordersOff = 1;
  State.Theme.BlendOn = 0;
  using K = TTrayItemKind;
  struct TWant {
    int Id;
    const char* Text;
    K Kind;
    // Compared for Colour rows only; the switches and the popup leave it empty.
    TColor3f Swatch;
  };
  const TWant Want[] = {
      {TrayStaticHighlight, "Static Highlight Color", K::Colour, {0.1f, 0.2f, 0.3f}},
      {TrayDynamicHighlight1, "Dynamic Highlight Color 1", K::Colour, {0.4f, 0.5f, 0.6f}},
      {TrayDynamicHighlight2, "Dynamic Highlight Color 2", K::Colour, {0.7f, 0.8f, 0.9f}},
      {TrayHighlightBorders, "Turn Highlight Borders ON", K::Switch, {}},
      {TrayBlend, "Turn Blend ON", K::Switch, {}},
      {TrayIconTextColour, "Icon Text Color", K::Colour, {0.15f, 0.25f, 0.35f}},
      {TrayIconTextHighlight, "Icon Text Highlight Color", K::Colour, {0.45f, 0.55f, 0.65f}},
      {0, "Basic Theme", K::Popup, {}},
  };
  const auto Items = TrayMenuItems(State, 1);
  ASSERT_EQ(Items.size(), std::size(Want));
  // The literal values pin the ids themselves, which the table above would not notice changing
  // since it uses the same constants. The numbers do not follow the menu order: 211 and 212 stand
  // between 202 and 203.
  EXPECT_EQ(TrayStaticHighlight, 200);
  EXPECT_EQ(TrayDynamicHighlight1, 201);
  EXPECT_EQ(TrayDynamicHighlight2, 202);
  EXPECT_EQ(TrayIconTextColour, 203);
  EXPECT_EQ(TrayIconTextHighlight, 204);
  EXPECT_EQ(TrayHighlightBorders, 211);
  EXPECT_EQ(TrayBlend, 212);
  for (size_t I = 0; I < Items.size(); ++I) {
    SCOPED_TRACE(Want[I].Text);
    EXPECT_EQ(Items[I].Id, Want[I].Id);
    EXPECT_EQ(Items[I].Text, Want[I].Text);
    EXPECT_EQ(Items[I].Kind, Want[I].Kind);
    if (Want[I].Kind == K::Colour) {
      EXPECT_FLOAT_EQ(Items[I].Swatch.R, Want[I].Swatch.R);
      EXPECT_FLOAT_EQ(Items[I].Swatch.G, Want[I].Swatch.G);
      EXPECT_FLOAT_EQ(Items[I].Swatch.B, Want[I].Swatch.B);
      // The dialog starts from the colour the swatch shows.
      const TColor3f Start = TrayCommandColour(State.Theme, Items[I].Id);
      EXPECT_FLOAT_EQ(Start.R, Want[I].Swatch.R);
      EXPECT_FLOAT_EQ(Start.B, Want[I].Swatch.B);
    }
  }
  // The popup's Submenu is the menu number to pass to TrayMenuItems for its entries, here the
  // theme list.
  EXPECT_EQ(Items.back().Submenu, 2);
}

// The names of the presets by their index in ThemePresets, written out here
// rather than taken from the menu's own mapping.
TEST(TrayMenuItems, EachThemeIdChecksAndChoosesItsOwnPreset) {
  struct TWant {
    int Id;
    const char* Text;
    int Preset;
  };
  // Ids rise in menu order but preset indices do not: the second entry, Glass, is preset 5.
  const TWant Want[] = {{214, "Crystal", 0}, {215, "Glass", 5}, {216, "Gold", 1},
                        {217, "Ice", 3},     {218, "Pearl", 4}, {219, "Soap Bubbles", 2}};
  for (int Preset = 0; Preset < 6; ++Preset) {
    SCOPED_TRACE(Preset);
    const auto Items = TrayMenuItems(Snapshot(Preset, 0), 2);
    ASSERT_EQ(Items.size(), std::size(Want));
    for (size_t I = 0; I < Items.size(); ++I) {
      EXPECT_EQ(Items[I].Id, Want[I].Id);
      EXPECT_EQ(Items[I].Text, Want[I].Text);
      EXPECT_EQ(Items[I].Checked, Want[I].Preset == Preset) << Want[I].Text;
    }
  }
  for (const TWant& W : Want) {
    SCOPED_TRACE(W.Text);
    // Starts from a different preset than the one wanted, so a command that did nothing would
    // fail: Crystal starts from preset 1, the rest from preset 0.
    TTheme Chosen = ThemePresets[W.Preset == 0 ? 1 : 0];
    int32_t Off = 0, Keep = 0;
    int64_t About = 0;
    EXPECT_TRUE(ApplyTrayCommandTo({Chosen, Off, About, Keep}, W.Id, 0, 0));
    // A comparison of the whole struct's bytes catches a field that was not taken over without
    // naming the fields here.
    EXPECT_EQ(std::memcmp(&Chosen, &ThemePresets[static_cast<size_t>(W.Preset)], sizeof(TTheme)), 0);
  }
}

// The steps share one target and run in order, each starting from the state the previous one left.
TEST(TrayCommands, ChangeWhatTheyName) {
  TTheme T = ThemePresets[1];
  int32_t Off = 1, Keep = 0;
  int64_t About = 0;
  TTrayTarget Target{T, Off, About, Keep};

  EXPECT_TRUE(ApplyTrayCommandTo(Target, TrayIconText, 0, 0));
  EXPECT_EQ(Off, 0);
  T.BordersOff = 0;
  ApplyTrayCommandTo(Target, TrayHighlightBorders, 0, 0);
  EXPECT_EQ(T.BordersOff, 1);
  ApplyTrayCommandTo(Target, TrayHighlightBorders, 0, 0);
  EXPECT_EQ(T.BordersOff, 0);
  const int32_t Blend = T.BlendOn;
  ApplyTrayCommandTo(Target, TrayBlend, 0, 0);
  // The preset's own blend value is the start, so the expectation is worked out from it: 1 becomes
  // 0, anything else becomes 1.
  EXPECT_EQ(T.BlendOn, Blend == 1 ? 0 : 1);
  ApplyTrayCommandTo(Target, TrayAbout, 0, 123456789);
  EXPECT_EQ(About, 123456789);
  ApplyTrayCommandTo(Target, TrayLoadIconPositions, 0, 0);
  EXPECT_EQ(Keep, 1);

  // A colour chosen, then "Glass": all 35 fields are Glass's, the colour lost.
  ApplyTrayCommandTo(Target, TrayStaticHighlight, RGB(255, 0, 128), 0);
  // A COLORREF holds 0 to 255 per channel, so red 255 becomes 255 / 255 = 1 and blue 128 becomes
  // about 0.502.
  EXPECT_FLOAT_EQ(T.Emission[0], 1.0f);
  EXPECT_FLOAT_EQ(T.Emission[2], 128.0f / 255);
  ApplyTrayCommandTo(Target, TrayThemeGlass, 0, 0);
  EXPECT_EQ(std::memcmp(&T, &ThemePresets[5], sizeof(TTheme)), 0);

  // For these two commands the result is false and the theme stays as the Glass command left it.
  EXPECT_FALSE(ApplyTrayCommandTo(Target, TrayExit, 0, 0));
  EXPECT_FALSE(ApplyTrayCommandTo(Target, TrayWebsite, 0, 0));
  EXPECT_EQ(std::memcmp(&T, &ThemePresets[5], sizeof(TTheme)), 0);
}

TEST(TrayCommands, CancelledColourComesBackRoundedTo8Bits) {
  const struct {
    int Command;
    // A member pointer lets both text colours go through the same steps.
    TColor3f TTheme::*Field;
  } Plain[] = {{TrayIconTextColour, &TTheme::IconTextColour},
               {TrayIconTextHighlight, &TTheme::IconTextHighlight}};
  for (const auto& C : Plain) {
    TTheme T = ThemePresets[0];
    T.*C.Field = {0.302f, 0.5004f, 0.8f};
    int32_t Off = 0, Keep = 0;
    int64_t About = 0;
    const uint32_t Start = Color3fToColorRef(TrayCommandColour(T, C.Command));
    ApplyTrayCommandTo({T, Off, About, Keep}, C.Command, Start, 0);
    // Scaled by 255 the start values are 77.01, 127.602 and 204. The middle one tells rounding
    // from truncation, which would give 127 instead of 128.
    EXPECT_FLOAT_EQ((T.*C.Field).R, 77.0f / 255);
    EXPECT_FLOAT_EQ((T.*C.Field).G, 128.0f / 255);
    EXPECT_FLOAT_EQ((T.*C.Field).B, 204.0f / 255);
  }
  TTheme T = ThemePresets[2];
  const TTheme Before = T;
  int32_t Off = 0, Keep = 0;
  int64_t About = 0;
  for (int Command : {TrayDynamicHighlight1, TrayDynamicHighlight2}) {
    ApplyTrayCommandTo({T, Off, About, Keep}, Command,
                       Color3fToColorRef(TrayCommandColour(T, Command)), 0);
  }
  for (int i = 0; i < 3; ++i) {
    // Rounding to the nearest of 255 steps moves a channel by at most half a step, about 0.002.
    EXPECT_NEAR(T.Light0Colour[i], Before.Light0Colour[i], 0.5 / 255);
    EXPECT_NEAR(T.Light1Colour[i], Before.Light1Colour[i], 0.5 / 255);
  }
  // A COLORREF carries no alpha, so the fourth component must survive the command exactly.
  EXPECT_EQ(T.Light0Colour[3], Before.Light0Colour[3]);
}

// A stand-in main window that records what the menu thread sends and posts.
class TrayThread : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA Class{};
    Class.lpfnWndProc = Proc;
    Class.hInstance = GetModuleHandleA(nullptr);
    Class.lpszClassName = "TrayMenuTestMain";
    // The class stays registered for the life of the process. When a later test runs in the same
    // process this call fails, and the window is created from the first registration.
    RegisterClassA(&Class);
    // The outer rectangle runs from (100, 80) to (1000, 780), so its centre is (550, 430).
    Window = CreateWindowExA(0, "TrayMenuTestMain", "Vorlane test", WS_POPUP | WS_VISIBLE, 100, 80,
                             900, 700, nullptr, nullptr, Class.hInstance, nullptr);
    ASSERT_NE(Window, nullptr);
    // Must be set before a menu thread starts, as the tray window takes this window as its owner.
    MainWindow = Window;
    // The records are static and outlive the fixture object, so each test has to empty them.
    Commands.clear();
    Colours.clear();
    Destroys = 0;
  }
  void TearDown() override {
    // The threads must have ended before the window they talk to goes away. Tests that have
    // already stopped them arrive here with none running, and the call must still return true.
    EXPECT_TRUE(StopTrayMenuThreads(5000));
    MainWindow = nullptr;
    DestroyWindow(Window);
  }

  // Static because a window procedure has no object. Windows runs it on the thread that created
  // the window, for sent as well as posted messages, so the records are touched by the test's
  // thread alone and need no lock.
  static LRESULT CALLBACK Proc(HWND W, UINT Message, WPARAM WParam, LPARAM LParam) {
    if (Message == WM_TRAYCOMMAND) {
      Commands.push_back(static_cast<int>(WParam));
      Colours.push_back(static_cast<uint32_t>(LParam));
    }
    // DefWindowProcA answers WM_CLOSE by destroying the window, which arrives here as WM_DESTROY.
    if (Message == WM_DESTROY) ++Destroys;
    return DefWindowProcA(W, Message, WParam, LParam);
  }

  // Pumps this thread's messages until the menu window of the thread shows.
  static HWND WaitForMenu() {
    // "#32768" is the system's window class for menus. With 500 rounds of at least 10 ms each, the
    // wait lasts at least 5 seconds before it gives up with null.
    for (int i = 0; i < 500; ++i) {
      Pump(10);
      if (HWND Menu = FindWindowA("#32768", nullptr); Menu && IsWindowVisible(Menu)) return Menu;
    }
    return nullptr;
  }
  // Waiting must go through here rather than a plain Sleep: messages sent from another thread are
  // delivered while PeekMessageA runs, and their sender blocks until then. The unsigned difference
  // stays right when the tick count wraps: from 0xFFFFFFFB to 5 is 10 ms.
  static void Pump(DWORD Milliseconds) {
    const DWORD Start = GetTickCount();
    do {
      MSG Message;
      while (PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&Message);
      Sleep(5);
    } while (GetTickCount() - Start < Milliseconds);
  }
  // The condition is checked before each pump and once more at the end, so a change made by the
  // last round still counts.
  static bool WaitFor(const std::function<bool()>& Done) {
    for (int i = 0; i < 500 && !Done(); ++i) Pump(10);
    return Done();
  }

  HWND Window = nullptr;
  static inline std::vector<int> Commands;
  static inline std::vector<uint32_t> Colours;
  static inline int Destroys = 0;
};

TEST_F(TrayThread, KeysChooseAboutEscapeChoosesNothingAndExitIsSent) {
  ASSERT_TRUE(StartTrayMenuThread());
  HWND Menu = WaitForMenu();
  ASSERT_NE(Menu, nullptr);
  HWND Tray = FindWindowA("VorlaneTrayWindow", "Vorlane Tray");
  EXPECT_NE(Tray, nullptr);
  EXPECT_EQ(GetWindow(Tray, GW_OWNER), Window);
  // Nothing is selected when the menu opens: the first Down selects Online Help, the second About.
  for (WPARAM Key : {VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageA(Menu, WM_KEYDOWN, Key, 0);
  ASSERT_TRUE(WaitFor([] { return !Commands.empty(); }));
  EXPECT_EQ(Commands, std::vector<int>{TrayAbout});

  ASSERT_TRUE(StartTrayMenuThread());
  Menu = WaitForMenu();
  ASSERT_NE(Menu, nullptr);
  PostMessageA(Menu, WM_KEYDOWN, VK_ESCAPE, 0);
  // Stopping waits for the run to end, so the pump after it would deliver a command posted by
  // mistake. The count of 1 is still the About from the first run.
  EXPECT_TRUE(StopTrayMenuThreads(5000));
  Pump(100);
  EXPECT_EQ(Commands.size(), 1u);
  EXPECT_EQ(FindWindowA("VorlaneTrayWindow", nullptr), nullptr) << "the run destroys its window";

  ASSERT_TRUE(StartTrayMenuThread());
  Menu = WaitForMenu();
  ASSERT_NE(Menu, nullptr);
  // Up with nothing selected goes to the last entry, Exit.
  PostMessageA(Menu, WM_KEYDOWN, VK_UP, 0);
  PostMessageA(Menu, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(WaitFor([] { return Destroys == 1; }));
  EXPECT_EQ(Commands.size(), 1u) << "Exit is sent, not posted";
}

// The colour dialog opens centred over the main window; Cancel hands back the
// start colour.
TEST_F(TrayThread, CancelledColourDialogPostsTheStartColour) {
  // Set before the thread starts, so that the dialog's start colour is known.
  Theme = ThemePresets[1];
  ASSERT_TRUE(StartTrayMenuThread());
  HWND Menu = WaitForMenu();
  ASSERT_NE(Menu, nullptr);
  // Down to "Settings", into it: "Static Highlight Color".
  for (WPARAM Key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}) {
    PostMessageA(Menu, WM_KEYDOWN, Key, 0);
  }
  HWND Dialog = nullptr;
  // Waits for visibility, not just existence, since the position is measured next. "#32770" is the
  // system's class for dialogs.
  ASSERT_TRUE(WaitFor([&] {
    Dialog = FindWindowA("#32770", nullptr);
    return Dialog != nullptr && IsWindowVisible(Dialog);
  }));
  RECT Main{}, Own{};
  GetWindowRect(Window, &Main);
  GetWindowRect(Dialog, &Own);
  // One pixel of slack, because halving an odd size loses half a pixel.
  EXPECT_NEAR((Own.left + Own.right) / 2, (Main.left + Main.right) / 2, 1);
  EXPECT_NEAR((Own.top + Own.bottom) / 2, (Main.top + Main.bottom) / 2, 1);
  PostMessageA(Dialog, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(WaitFor([] { return !Commands.empty(); }));
  EXPECT_EQ(Commands, std::vector<int>{TrayStaticHighlight});
  // The expected value goes through the same 8-bit conversion as the dialog's start colour, not
  // the preset's exact floats.
  EXPECT_EQ(Colours[0], Color3fToColorRef(TrayCommandColour(ThemePresets[1], TrayStaticHighlight)));
}

TEST_F(TrayThread, ShutDownCancelsAnOpenColourDialog) {
  ASSERT_TRUE(StartTrayMenuThread());
  HWND Menu = WaitForMenu();
  ASSERT_NE(Menu, nullptr);
  // Five Downs reach Settings, Right opens it with its first entry selected, and Return opens the
  // dialog for that entry.
  for (WPARAM Key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}) {
    PostMessageA(Menu, WM_KEYDOWN, Key, 0);
  }
  ASSERT_TRUE(WaitFor([] {
    HWND Dialog = FindWindowA("#32770", nullptr);
    return Dialog != nullptr && IsWindowVisible(Dialog);
  }));
  // The test never closes the dialog itself, so stopping must end its modal loop for the thread to
  // finish.
  EXPECT_TRUE(StopTrayMenuThreads(5000));
}

TEST_F(TrayThread, ShutDownClosesAnOpenMenu) {
  ASSERT_TRUE(StartTrayMenuThread());
  ASSERT_NE(WaitForMenu(), nullptr);
  EXPECT_TRUE(StopTrayMenuThreads(5000));
  EXPECT_TRUE(Commands.empty());
}

// ApplyTrayCommand is handed neither the frame nor a target, so this checks the globals it finds
// for itself. The local Frame has to exist first, since About must store its FrameTime.
TEST(TrayCommandOnGuiThread, WritesTheGlobals) {
  CFrameState Frame;
  Frame.FrameTime = 5'000'000;
  Pacing.AboutTime = 0;
  IconTextOff = 0;
  Theme = ThemePresets[0];
  ApplyTrayCommand(TrayAbout, 0);
  ApplyTrayCommand(TrayIconText, 0);
  ApplyTrayCommand(TrayThemeIce, 0);
  EXPECT_EQ(Pacing.AboutTime, 5'000'000);
  EXPECT_EQ(IconTextOff.load(), 1);
  EXPECT_EQ(Theme.ThemeId, 3);
}

}  // namespace
