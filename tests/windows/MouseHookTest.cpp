// The mouse hook's messages and which events reach the scene.
#include <gtest/gtest.h>

#include <vector>

#include "windows/MouseHook.h"

namespace {

// Drives the hook's state by messages and checks which mouse events are passed on as wheel turns.
// CMouseHookState calls the operations given to it, and this counting version records them, so no
// real hook is set. SceneWheelFor is tested apart from that state, since its answer depends only
// on its four arguments.
class CCountingOps final : public CMouseHookOps {
 public:
  int Sets = 0;
  std::vector<void*> Unhooked;
  // Each hook gets its own handle, 0x101 and then 0x102, so a test can tell which one was removed.
  void* SetHook() override { return reinterpret_cast<void*>(static_cast<uintptr_t>(0x100 + ++Sets)); }
  void Unhook(void* Hook) override { Unhooked.push_back(Hook); }
};

TEST(MouseHookMessages, OneHookAtATime) {
  CCountingOps Ops;
  CMouseHookState State(Ops);
  EXPECT_FALSE(State.HandleMessage(WM_REMOVEMOUSEHOOK));  // with none: nothing
  EXPECT_TRUE(Ops.Unhooked.empty());

  EXPECT_FALSE(State.HandleMessage(WM_INSTALLMOUSEHOOK));
  EXPECT_FALSE(State.HandleMessage(WM_INSTALLMOUSEHOOK));
  EXPECT_EQ(Ops.Sets, 1);
  EXPECT_TRUE(State.Installed());

  State.HandleMessage(WM_REMOVEMOUSEHOOK);
  State.HandleMessage(WM_REMOVEMOUSEHOOK);
  EXPECT_EQ(Ops.Unhooked, (std::vector<void*>{reinterpret_cast<void*>(0x101)}));

  State.HandleMessage(WM_INSTALLMOUSEHOOK);
  EXPECT_TRUE(State.HandleMessage(MouseHookDestroyMessage));  // the thread ends
  EXPECT_FALSE(State.Installed());
  EXPECT_EQ(Ops.Unhooked.size(), 2u);
  // With the hook already gone the message is still reported as handled, but must not unhook a
  // second time.
  EXPECT_TRUE(State.HandleMessage(MouseHookDestroyMessage));  // the real destroy after the loop
  EXPECT_EQ(Ops.Unhooked.size(), 2u);
}

TEST(MouseHookMessages, OnlyWheelTurnsOfAnAwakeSceneAreForwarded) {
  constexpr uintptr_t MouseMove = 0x200, LeftDown = 0x201;
  const uint32_t Away = 120u << 16;
  // The cast to 16 bits keeps the sign out of the low word: -120 becomes 0xFF88, and shifted
  // 0xFF880000.
  const uint32_t Towards = static_cast<uint32_t>(static_cast<uint16_t>(-120)) << 16;
  struct TCase {
    int32_t Code;
    uintptr_t Message;
    uint32_t MouseData;
    int32_t Ticker;
    bool Forwarded;
  };
  // A turn is forwarded in either direction, but a sleeping scene, another message or another hook
  // code each stop it.
  const TCase Cases[] = {
      {HookActionCode, MouseWheelMessage, Away, 1, true},
      {HookActionCode, MouseWheelMessage, Towards, 2, true},
      {HookActionCode, MouseWheelMessage, Away, AsleepTickerMultiplier, false},
      {HookActionCode, MouseMove, 0, 1, false},
      {HookActionCode, LeftDown, 0, 1, false},
      {3, MouseWheelMessage, Away, 1, false},  // HC_NOREMOVE
  };
  for (const TCase& C : Cases) {
    const auto W = SceneWheelFor(C.Code, C.Message, C.MouseData, C.Ticker);
    ASSERT_EQ(W.has_value(), C.Forwarded) << C.Message << " ticker " << C.Ticker;
    if (W) {
      EXPECT_EQ(*W, C.MouseData);
    }
  }
  // The window procedure reads the delta as a signed high word.
  EXPECT_EQ(static_cast<int16_t>(*SceneWheelFor(0, MouseWheelMessage, Away, 1) >> 16), 120);
  // The high word 0xFF88 read as signed gives -120 again.
  EXPECT_EQ(static_cast<int16_t>(*SceneWheelFor(0, MouseWheelMessage, Towards, 1) >> 16), -120);
}

}  // namespace
