// Names of new shortcuts, the failed-open text, the menus' command routing
// and the drag source's states.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "desktop/ContextMenus.h"
#include "desktop/DragAndDrop.h"
#include "desktop/LeafFileProgress.h"
#include "scene/LightB.h"

namespace {

TEST(ShortcutNames, ExtensionReplacedAfterTheLastSeparator) {
  const struct {
    const wchar_t* In;
    const wchar_t* Out;
  } Cases[] = {
      {L"report.txt", L"report.lnk"},
      {L"noext", L"noext.lnk"},
      {L"notes.txt.bak", L"notes.txt.lnk"},
      {L"d.x\\f", L"d.x\\f.lnk"},
      {L"C:f.x", L"C:f.lnk"},
      {L".profile", L".lnk"},
      {L"", L".lnk"},
  };
  for (const auto& C : Cases) EXPECT_EQ(ChangeExtToLnk(C.In), C.Out);
  EXPECT_EQ(FileNamePart(L"C:\\a\\b.txt"), L"b.txt");
  EXPECT_EQ(FolderPart(L"C:\\a\\b.txt"), L"C:\\a\\");
  EXPECT_EQ(FolderPart(L"b.txt"), L"");
  EXPECT_EQ(JoinPath(L"C:\\Desk", L"x.lnk"), L"C:\\Desk\\x.lnk");
  EXPECT_EQ(JoinPath(L"C:\\Desk\\", L"x.lnk"), L"C:\\Desk\\x.lnk");
  EXPECT_EQ(SingleItemList(L"C:\\a").size(), 5u);
}

TEST(ShortcutNames, ANewShortcutNeverTakesAnExistingName) {
  std::set<std::wstring> Taken;
  auto Exists = [&](const std::wstring& P) { return Taken.count(P) != 0; };
  EXPECT_EQ(FreeFileName(L"C:\\D", L"a.lnk", Exists), L"a.lnk");
  Taken = {L"C:\\D\\a.lnk", L"C:\\D\\a (2).lnk"};
  EXPECT_EQ(FreeFileName(L"C:\\D\\", L"a.lnk", Exists), L"a (3).lnk");
  EXPECT_EQ(FreeFileName(L"C:\\D", L"noext", [](const std::wstring& P) { return P == L"C:\\D\\noext"; }),
            L"noext (2)");
  EXPECT_EQ(FreeFileName(L"C:\\D", L"a.lnk", [](const std::wstring&) { return true; }), L"");
}

TEST(ShellExecuteError, PathCodeAndLastErrorWithNothingBetween) {
  EXPECT_EQ(ShellExecuteErrorText(L"C:\\x.zzq", 31, 1155), L"C:\\x.zzq code:31 GetLastError:1155");
  EXPECT_EQ(ShellExecuteErrorText(L"", 2, 0), L" code:2 GetLastError:0");
}

TEST(MenuRouting, ItemMenuAloneAndMerged) {
  using P = TMenuPart;
  const struct {
    uint32_t Cmd;
    TMenuRoute Alone, Merged;
  } Cases[] = {
      {0, {}, {}},
      {1, {P::Item, 0}, {P::Item, 0}},
      {0x3FFD, {P::Item, 0x3FFC}, {P::Item, 0x3FFC}},
      // The shared identifiers belong to the background in the merged menu.
      {0x3FFE, {P::Item, 0x3FFD}, {P::Background, 0}},
      {0x3FFF, {P::Item, 0x3FFE}, {P::Background, 1}},
      {0x7FFF, {P::Item, 0x7FFE}, {P::Background, 0x4001}},
      {0x8000, {}, {}},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(RouteItemCommand(C.Cmd), C.Alone) << std::hex << C.Cmd;
    EXPECT_EQ(RouteMergedCommand(C.Cmd), C.Merged) << std::hex << C.Cmd;
  }
}

class DragSource : public testing::Test {
 protected:
  CLightB Icon{nullptr, "icon"};
  COuterLink* Pressed = NullLink;
  TDragSourceState S;
  void SetUp() override { HandleAssign(Pressed, &Icon); }
  void TearDown() override { HandleRelease(Pressed); }
  bool Idle() const { return S.Armed == 0 && S.Dragging == 0 && S.RePressRequest == 0 && S.DraggedLink == NullLink; }
};

TEST_F(DragSource, ReleaseWithoutAMoveAndEmptyCellsStartNothing) {
  S.Arm(true);
  EXPECT_EQ(S.Armed, 1);
  S.Disarm();
  int Runs = 0;
  EXPECT_FALSE(S.Start(Pressed, [] { return true; }, [&] { ++Runs; }));
  EXPECT_EQ(Runs, 0);
  // An empty cell, or an icon without an item id list.
  S.Arm(false);
  EXPECT_FALSE(S.Start(Pressed, [] { return true; }, [&] { ++Runs; }));
  EXPECT_EQ(Runs, 0);
  EXPECT_TRUE(Idle());
}

TEST_F(DragSource, ARunningDragHoldsTheIconAndEndsIdle) {
  S.Arm(true);
  int Runs = 0;
  EXPECT_TRUE(S.Start(Pressed, [] { return true; }, [&] {
    ++Runs;
    EXPECT_EQ(S.Dragging, 1);
    EXPECT_EQ(S.Armed, 0);
    EXPECT_EQ(S.DraggedLink->Target.load(), &Icon);
    // A press inside the loop arms nothing.
    S.Arm(true);
    EXPECT_EQ(S.Armed, 0);
    // The ticker takes the re-press once.
    EXPECT_TRUE(S.TakeRePressRequest(true));
    EXPECT_FALSE(S.TakeRePressRequest(true));
  }));
  EXPECT_EQ(Runs, 1);
  EXPECT_TRUE(Idle());
}

TEST_F(DragSource, RefusedObjectOrThrowingLoopEndsQuietAndDisarmed) {
  S.Arm(true);
  int Runs = 0;
  EXPECT_FALSE(S.Start(Pressed, [] { return false; }, [&] { ++Runs; }));
  EXPECT_EQ(Runs, 0);
  EXPECT_TRUE(Idle());
  // Later moves start nothing.
  EXPECT_FALSE(S.Start(Pressed, [] { return true; }, [&] { ++Runs; }));
  EXPECT_EQ(Runs, 0);

  S.Arm(true);
  EXPECT_THROW(S.Start(Pressed, [] { return true; }, [] { throw std::runtime_error("loop"); }), std::runtime_error);
  EXPECT_TRUE(Idle());
}

TEST_F(DragSource, ARePressNotTakenDuringTheDragIsDropped) {
  S.Arm(true);
  S.Start(Pressed, [] { return true; }, [] {});
  // The ticker comes only after the drag ended: it must not press again.
  EXPECT_FALSE(S.TakeRePressRequest(true));
  EXPECT_TRUE(Idle());
}

// A quick flick: the release was queued before the drag began, so the loop
// ends at the next message; a press after it would stick.
TEST_F(DragSource, NoRePressOnceTheButtonIsUp) {
  S.Arm(true);
  S.Start(Pressed, [] { return true; }, [&] {
    EXPECT_FALSE(S.TakeRePressRequest(false));
    EXPECT_FALSE(S.TakeRePressRequest(true)) << "the request is gone, not put off";
  });
  EXPECT_TRUE(Idle());
}

}  // namespace
