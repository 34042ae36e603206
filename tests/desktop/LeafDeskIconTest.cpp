/*
 * Drives one desktop icon through its key, character and mouse handlers and its frame step, and
 * checks its name, caret and state and what reaches a fake shell. The fixture fills one cell with
 * Report.txt and leaves its neighbour empty. A rename saves the caption, edits Name in place, and
 * ends with Enter or a loss of focus, which hand a changed name to the shell, or with Escape,
 * which restores the old one. Frame tests set up focus, press or trail first and then run a step,
 * because the state is worked out there. The fake's logs and counters add up within a test, so the
 * order of steps matters.
 */
#include <string>
#include <vector>

#include "desktop/DeskIconTestKit.h"

namespace {

constexpr uintptr_t Backspace = 8, Enter = 13, Escape = 27, End = 35, Home = 36, Left = 37, Up = 38, Right = 39,
                    Down = 40, Delete = 46, KeyV = 86, Apps = 93;

class LeafTest : public DeskTest {
 protected:
  // The base set-up comes first and the grid before Cell, which can only return a cell that has
  // been built.
  void SetUp() override {
    DeskTest::SetUp();
    BuildGrid(1, 2);
    Leaf = Cell(0, 0);
    Fill(Leaf, "Report.txt");
  }

  // CommitRename starts a rename when none is running, which the assertion confirms. Call this
  // only on a leaf that is not renaming. A failed assertion leaves just this helper, and the test
  // goes on.
  void StartRename(int32_t Caret = 0) {
    CommitRename(Leaf);
    ASSERT_TRUE(Leaf->Renaming());
    // Set after the start, because starting a rename puts the caret at 0.
    Leaf->Caret = Caret;
  }

  void Type(const std::string& Text) {
    // Without the cast, a char above 127 could be negative and would turn into a huge character
    // code.
    for (char C : Text) Leaf->HandleChar(nullptr, static_cast<unsigned char>(C));
  }

  // Runs one frame step for the filled leaf. It does not move the clock, so a test that depends on
  // time calls NextFrame first.
  void Process() {
    static constexpr TVec3 Zero{};
    Leaf->ProcessBlock(Leaf, Unbounded, Zero, 6, Leaf->Colour, 2.0, IdentityMatrix);
  }

  CLeafDeskIcon1* Leaf = nullptr;
};

// Keys while renaming, from a caret, on a name: the name and caret after.
struct TKeyCase {
  const char* Label;
  std::string Name;
  // May lie past the end of Name, as it does in the last four cases.
  int32_t Caret;
  uintptr_t Key;
  std::string After;
  int32_t CaretAfter;
};

TEST_F(LeafTest, KeysEditTheNameAndMoveTheCaret) {
  // Up and Down move the caret by 13 characters and stop at the ends of the name: 20 - 13 = 7 and
  // 5 + 13 = 18, but 5 - 13 gives 0 and 20 + 13 gives 30, the length.
  const std::string Long30 = "abcdefghijklmnopqrstuvwxyz0123";
  const std::vector<TKeyCase> Cases = {
      {"backspace at 0", "Report", 0, Backspace, "Report", 0},
      {"backspace in the middle", "Report", 3, Backspace, "Reort", 2},
      {"delete at the end", "Report", 6, Delete, "Report", 6},
      {"delete at 0", "Report", 0, Delete, "eport", 0},
      {"left at 0", "Report", 0, Left, "Report", 0},
      {"right at the end", "Report", 6, Right, "Report", 6},
      {"home", "Report", 4, Home, "Report", 0},
      {"end", "Report", 0, End, "Report", 6},
      {"up by a line", Long30, 20, Up, Long30, 7},
      {"up from the first line", Long30, 5, Up, Long30, 0},
      {"down by a line", Long30, 5, Down, Long30, 18},
      {"down from the last line", Long30, 20, Down, Long30, 30},
      {"other key", "Report", 2, 65, "Report", 2},
      // The name shrank under the caret: each edit starts from its end.
      {"backspace past a shrunken name", "abc", 10, Backspace, "ab", 2},
      {"delete past a shrunken name", "abc", 10, Delete, "abc", 3},
      {"right past a shrunken name", "abc", 10, Right, "abc", 3},
      {"left past a shrunken name", "abc", 10, Left, "abc", 2},
  };
  for (const TKeyCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    StartRename();
    // Written straight into the leaf once the rename runs, which is how a caret of 10 can meet a
    // name of three characters. Left first pulls it back to 3 and then moves it to 2.
    Leaf->Name = C.Name;
    Leaf->Caret = C.Caret;
    Leaf->HandleKeyDown(nullptr, C.Key);
    EXPECT_EQ(Leaf->Name, C.After);
    EXPECT_EQ(Leaf->Caret, C.CaretAfter);
    // Ends the rename without a commit, so the next case can start its own and the shell's list
    // stays empty to the end.
    Leaf->HandleKeyDown(nullptr, Escape);
  }
  EXPECT_TRUE(Shell.Renames.empty());
}

TEST_F(LeafTest, CharactersInsertAtTheCaretOnlyWhileRenaming) {
  Type("x");
  EXPECT_EQ(Leaf->Name, "Report.txt");

  StartRename(6);
  Type("ed");
  EXPECT_EQ(Leaf->Name, "Reported.txt");
  EXPECT_EQ(Leaf->Caret, 8);
  EXPECT_EQ(Leaf->LabelSize.StartTime, 0) << "an edit makes the caption box jump";
  // Windows also sends Backspace and Enter as characters after their key events, and they must not
  // end up in the name. 0x263A does not fit into one byte and is dropped too.
  Leaf->HandleChar(nullptr, 8);
  Leaf->HandleChar(nullptr, 13);
  Leaf->HandleChar(nullptr, 0x263A);
  EXPECT_EQ(Leaf->Name, "Reported.txt");

  // With Ctrl held a letter belongs to a shortcut and is not text.
  Shell.Ctrl = true;
  Type("z");
  EXPECT_EQ(Leaf->Name, "Reported.txt");

  // A caret left past the end of a name that shrank appends.
  Shell.Ctrl = false;
  Leaf->Name = "ab";
  Leaf->Caret = 9;
  // The caret of 9 is pulled back to 2, the length of "ab", so c goes to the end and the caret
  // stands at 3.
  Type("c");
  EXPECT_EQ(Leaf->Name, "abc");
  EXPECT_EQ(Leaf->Caret, 3);
}

TEST_F(LeafTest, CtrlVPastesAtTheCaret) {
  StartRename(6);
  Shell.Clipboard = " copy";
  Leaf->HandleKeyDown(nullptr, KeyV);
  EXPECT_EQ(Leaf->Name, "Report.txt") << "V without Ctrl pastes nothing";
  Shell.Ctrl = true;
  Leaf->HandleKeyDown(nullptr, KeyV);
  // The five characters of " copy" go in at 6, in front of the extension, and the caret moves
  // behind them: 6 + 5 = 11.
  EXPECT_EQ(Leaf->Name, "Report copy.txt");
  EXPECT_EQ(Leaf->Caret, 11);
}

TEST_F(LeafTest, EnterStartsThenCommitsOnlyAChangedName) {
  // The same key starts and commits: this Enter starts a rename, and the next one ends it.
  Leaf->HandleKeyDown(nullptr, Enter);
  EXPECT_EQ(Leaf->Caret, 0);
  EXPECT_EQ(Leaf->SavedCaption, "Report.txt");
  Leaf->HandleKeyDown(nullptr, Enter);
  EXPECT_FALSE(Leaf->Renaming());
  EXPECT_TRUE(Shell.Renames.empty()) << "an unchanged name goes nowhere";

  Leaf->HandleKeyDown(nullptr, Enter);
  // The rename starts with the caret at 0; without End the 2 would land in front of the name.
  Leaf->HandleKeyDown(nullptr, End);
  Type("2");
  Leaf->HandleKeyDown(nullptr, Enter);
  ASSERT_EQ(Shell.Renames.size(), 1u);
  EXPECT_EQ(Shell.Renames[0].first, "Report.txt");
  EXPECT_EQ(Shell.Renames[0].second, "Report.txt2");
  EXPECT_EQ(Leaf->Name, "Report.txt2");
  EXPECT_TRUE(Leaf->SavedCaption.empty());
  EXPECT_EQ(Shell.Cloned, Shell.Released) << "the shell works on a copy of the list, freed after";
}

TEST_F(LeafTest, EscapeOrARefusedNameRestoresTheOldName) {
  StartRename();
  Type("New ");
  Leaf->HandleKeyDown(nullptr, Escape);
  EXPECT_FALSE(Leaf->Renaming());
  EXPECT_EQ(Leaf->Name, "Report.txt");
  EXPECT_TRUE(Shell.Renames.empty());

  // The shell still gets the request and records it, but turns it down, so the leaf must take back
  // its saved caption.
  Shell.Accept = false;
  StartRename();
  Type("bad|");
  Leaf->HandleKeyDown(nullptr, Enter);
  EXPECT_EQ(Shell.Renames.size(), 1u);
  EXPECT_EQ(Leaf->Name, "Report.txt");

  // Without a list there is nothing to rename: the old name comes back.
  TItemIdList Held = Leaf->ItemIdList;
  // The list is only set aside, not freed. It is handed back at the end because the leaf owns it
  // and has to free it later.
  Leaf->ItemIdList = nullptr;
  // The refused name was recorded too. Once the log is empty, it can show that the shell is not
  // even asked.
  Shell.Renames.clear();
  StartRename();
  Type("x");
  Leaf->HandleKeyDown(nullptr, Enter);
  EXPECT_TRUE(Shell.Renames.empty());
  EXPECT_EQ(Leaf->Name, "Report.txt");
  Leaf->ItemIdList = Held;
}

TEST_F(LeafTest, FocusLostCommitsARename) {
  StartRename(0);
  Type("A");
  Leaf->HandleFocusLost();
  EXPECT_FALSE(Leaf->Renaming());
  ASSERT_EQ(Shell.Renames.size(), 1u);
  EXPECT_EQ(Shell.Renames[0].second, "AReport.txt");
  // No rename is running now. Unlike Enter, a loss of focus must neither start one nor commit
  // again.
  Leaf->HandleFocusLost();
  EXPECT_EQ(Shell.Renames.size(), 1u);
}

TEST_F(LeafTest, ReplacingOrClearingTheItemEndsItsRename) {
  StartRename(0);
  Type("Old ");
  // The item changes in the middle of the rename. If the saved caption outlived it, a later Escape
  // would put Report.txt on an icon that stands for Other.txt.
  Fill(Leaf, "Other.txt");
  EXPECT_FALSE(Leaf->Renaming());
  EXPECT_TRUE(Leaf->SavedCaption.empty());
  // Enter now starts renaming the new item; nothing reached the shell.
  Leaf->HandleKeyDown(nullptr, Enter);
  EXPECT_TRUE(Leaf->Renaming());
  EXPECT_EQ(Leaf->SavedCaption, "Other.txt");
  EXPECT_TRUE(Shell.Renames.empty());

  ClearDeskIconData(Leaf, false);
  EXPECT_FALSE(Leaf->Renaming());
  Leaf->HandleKeyDown(nullptr, Enter);
  EXPECT_TRUE(Shell.Renames.empty());

  // The item is replaced while the shell refuses the name: the new item
  // keeps its own name.
  Fill(Leaf, "Report.txt");
  Shell.Accept = false;
  StartRename(0);
  Type("x");
  // Runs inside the shell's rename call, so the leaf already holds Moved.txt when the refusal
  // comes back. Restoring the saved caption at that point would give the new item the old one's
  // name.
  Shell.DuringRename = [this] { Fill(Leaf, "Moved.txt"); };
  Leaf->HandleKeyDown(nullptr, Enter);
  EXPECT_EQ(Leaf->Name, "Moved.txt");
}

TEST_F(LeafTest, EmptyCellsDoNotRename) {
  CLeafDeskIcon1* Empty = Cell(1, 0);
  ASSERT_TRUE(IsEmptyIcon(Empty));
  Empty->HandleKeyDown(nullptr, Enter);
  EXPECT_FALSE(Empty->Renaming());
}

// Released counts freed lists over the whole test: one for each replaced item, one for each
// rejected item, and one for the clear.
TEST_F(LeafTest, SetAndClearOwnTheListAndTheIcon) {
  EXPECT_EQ(Leaf->Name, "Report.txt");
  EXPECT_EQ(Leaf->DisplayName, "Report.txt");
  EXPECT_EQ(Leaf->Picture, Leaf->OwnPicture);
  EXPECT_FALSE(IsEmptyIcon(Leaf));
  EXPECT_EQ(Shell.IconsTaken, 1);

  // A leaf still holding a list frees it when it gets another.
  Fill(Leaf, "Second.txt");
  EXPECT_EQ(Shell.Released, 1);

  // No path: the parsing name stands in.
  SetDeskIconData(Leaf, "Recycle Bin", "::{645FF040-5081-101B-9F08-00AA002F954E}", nullptr,
                  CFakeShell::MakeList("bin"), "");
  EXPECT_EQ(Leaf->Path, "::{645FF040-5081-101B-9F08-00AA002F954E}");
  EXPECT_EQ(Shell.Released, 2);

  // A hidden item changes nothing and frees what it came with.
  for (std::string_view Hidden : HiddenDeskItems) {
    // The leaf takes over the icon and the list even if it rejects the item, so both must be freed
    // on that path as well.
    SetDeskIconData(Leaf, "Hidden", std::string(Hidden), CFakeShell::MakeIcon(2), CFakeShell::MakeList("h"), "");
    EXPECT_EQ(Leaf->Name, "Recycle Bin");
  }
  // Five hidden items on top of the two lists freed before: 2 + 5 = 7. Each brought an icon too,
  // which makes five destroyed.
  EXPECT_EQ(Shell.Released, 7);
  EXPECT_EQ(Shell.IconsDestroyed, 5);

  ClearDeskIconData(Leaf, false);
  EXPECT_EQ(Shell.Released, 8);
  EXPECT_EQ(Leaf->ItemIdList, nullptr);
  EXPECT_TRUE(Leaf->Name.empty() && Leaf->Path.empty() && Leaf->ParsingName.empty());
  EXPECT_EQ(Leaf->Picture, Leaf->OwnPicture) << "cleared without the default, the picture stays";
  // The names and the list are gone, yet the cell does not count as empty while it keeps its own
  // picture; the clear that brings back the default makes it so.
  EXPECT_FALSE(IsEmptyIcon(Leaf));
  ClearDeskIconData(Leaf, true);
  EXPECT_TRUE(IsEmptyIcon(Leaf));
  // The second clear finds no list, so nothing is freed twice.
  EXPECT_EQ(Shell.Released, 8);

  // Only icon leaves are cells.
  EXPECT_FALSE(IsEmptyIcon(Desktop));
  EXPECT_FALSE(IsEmptyIcon(nullptr));
}

TEST_F(LeafTest, ShellActionsGetThePathOrACopyOfTheList) {
  CLeafDeskIcon1* Empty = Cell(1, 0);
  Leaf->HandleKeyDown(nullptr, Delete);
  Leaf->HandleKeyDown(nullptr, Apps);
  Leaf->HandleRightUp(nullptr, 0, 0);
  Leaf->HandleLeftDblClick(nullptr, 0, 0);
  Empty->HandleKeyDown(nullptr, Delete);
  Empty->HandleRightUp(nullptr, 0, 0);
  Empty->HandleLeftDblClick(nullptr, 0, 0);
  // Seven inputs give five entries: on the empty cell Delete and the double click do nothing, and
  // only the right click acts, with the background menu.
  const std::vector<std::string> Expected = {"delete C:\\Desk\\Report.txt", "menu Report.txt", "menu Report.txt",
                                             "open C:\\Desk\\Report.txt", "background"};
  EXPECT_EQ(Actions.Log, Expected);
  EXPECT_EQ(Shell.Cloned, Shell.Released);

  // Delete while renaming edits the name and deletes no file.
  Actions.Log.clear();
  StartRename(0);
  Leaf->HandleKeyDown(nullptr, Delete);
  EXPECT_TRUE(Actions.Log.empty());
}

// Frame steps

// A press on the focused icon, some time before the frame.
struct TClickCase {
  const char* Label;
  // In microseconds. The range that starts a rename excludes both ends: 1000001 and 1999999 start
  // one, 1000000 and 2000000 do not.
  int64_t SincePress;
  int32_t RepeatCount;
  bool Dragging;
  bool Starts;
};

TEST_F(LeafTest, ASlowSecondClickStartsRenaming) {
  const std::vector<TClickCase> Cases = {
      {"first press", 1500000, 1, false, false},
      {"exactly one second", 1000000, 2, false, false},
      {"just past one second", 1000001, 2, false, true},
      {"one and a half seconds", 1500000, 2, false, true},
      {"just short of two seconds", 1999999, 2, false, true},
      {"two seconds", 2000000, 2, false, false},
      {"half a second", 500000, 2, false, false},
      {"while dragging", 1500000, 2, true, false},
  };
  for (const TClickCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    FocusChild(FoldDesktop, Leaf);
    NextFrame();
    FoldDesktop->RepeatCount = C.RepeatCount;
    // Counted back from the new frame time, so it has to follow NextFrame, which moves that time.
    FoldDesktop->PressTime = Frame.FrameTime - C.SincePress;
    Actions.Dragging = C.Dragging;
    Process();
    EXPECT_EQ(Leaf->Renaming(), C.Starts);
    if (C.Starts) {
      // The press is used up by the rename it starts. Left in place, it would meet the same
      // condition again in the next frame.
      EXPECT_EQ(FoldDesktop->RepeatCount, 0);
      EXPECT_EQ(FoldDesktop->PressTime, 0);
    }
    if (Leaf->Renaming()) Leaf->HandleKeyDown(nullptr, Escape);
  }
  // A double click sets RepeatCount to 0: no rename follows.
  NextFrame();
  FoldDesktop->RepeatCount = 0;
  FoldDesktop->PressTime = Frame.FrameTime - 1500000;
  Process();
  EXPECT_FALSE(Leaf->Renaming());
}

TEST_F(LeafTest, AHoverTrailLightsTheIconOnlyAfterResting) {
  Leaf->NoLabel = 1;
  Leaf->TrailMark = 1;
  LabelQueue.Clear();
  // This step only starts the hover timer. The next two add 100000 and 50000 microseconds; 100000
  // is still too short, and the sum of 150000 is enough.
  Process();
  EXPECT_EQ(Leaf->State, EDeskIconState::Idle);
  NextFrame(100000);
  Process();
  EXPECT_EQ(Leaf->State, EDeskIconState::Idle) << "100 ms on the icon";
  EXPECT_EQ(Leaf->Fade.Target, 0.61);
  EXPECT_EQ(LabelQueue.Count, 0) << "no caption while idle in this mode";
  NextFrame(50000);
  Process();
  EXPECT_EQ(Leaf->State, EDeskIconState::Trail) << "150 ms on the icon";
  EXPECT_EQ(Leaf->Fade.Target, 0.62);
  EXPECT_EQ(LabelQueue.Count, 1);

  // The trail leaves: the timer restarts.
  Leaf->TrailMark = 0;
  NextFrame();
  Process();
  EXPECT_EQ(Leaf->HoverSince, 0);
  Leaf->TrailMark = 1;
  NextFrame();
  // The mark is back, but the time rested before it left no longer counts, so the icon stays idle.
  Process();
  EXPECT_EQ(Leaf->State, EDeskIconState::Idle);

  // With captions always shown the trail lights the icon at once.
  Leaf->NoLabel = 0;
  // One step without the mark takes the icon out of the hover, so the lighting that follows comes
  // from the new mark alone.
  Leaf->TrailMark = 0;
  NextFrame();
  Process();
  Leaf->TrailMark = 1;
  NextFrame();
  Process();
  EXPECT_EQ(Leaf->State, EDeskIconState::Trail);
}

TEST_F(LeafTest, FocusAndRenamingSetTheSizeAndTheCaption) {
  struct TStateCase {
    const char* Label;
    bool Focused;
    bool Renaming;
    EDeskIconState State;
    double Size;
    double CaptionX;
  };
  // The renaming case has to stay last, because nothing in the loop ends the rename it starts.
  const std::vector<TStateCase> Cases = {
      {"idle", false, false, EDeskIconState::Idle, 0.61, -1},
      {"focused", true, false, EDeskIconState::Focused, 1.2, -1},
      {"renaming", true, true, EDeskIconState::Renaming, 1.4, 0},
  };
  for (const TStateCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    if (C.Renaming) StartRename();
    LabelQueue.Clear();
    EditLabelQueue.Clear();
    NextFrame();
    // Focus counts for a single frame, the one whose number is stored here, so it is written after
    // NextFrame has moved the number.
    Leaf->FocusFrame = C.Focused ? Frame.FrameNumber : 0;
    Process();
    EXPECT_EQ(Leaf->State, C.State);
    EXPECT_EQ(Leaf->Fade.Target, C.Size);
    EXPECT_EQ(Leaf->BoxJoint.Target.TranslationAbsolute[0], C.CaptionX);
    EXPECT_EQ(Leaf->BoxJoint.Target.TranslationAbsolute[1], -1.21);
    // A caption goes into one of two queues, never both: the edit queue while renaming, the normal
    // one otherwise.
    EXPECT_EQ(EditLabelQueue.Count, C.Renaming ? 1 : 0);
    EXPECT_EQ(LabelQueue.Count, C.Renaming ? 0 : 1);
  }
}

TEST_F(LeafTest, OnlyAFilledCellWithAValidPictureQueuesItsQuad) {
  // Nothing below empties the queue again, so a count that stays at 1 means that a step added no
  // quad.
  OrderedIcons.Count = 0;
  Process();
  EXPECT_EQ(OrderedIcons.Count, 1);
  CLeafDeskIcon1* Empty = Cell(1, 0);
  // Made valid so that an invalid picture cannot be the reason why the empty cell queues nothing.
  DefaultPicture.Valid = 1;
  static constexpr TVec3 Zero{};
  Empty->ProcessBlock(Empty, Unbounded, Zero, 6, Empty->Colour, 2.0, IdentityMatrix);
  EXPECT_EQ(OrderedIcons.Count, 1) << "the default picture is never drawn as a quad";
  Leaf->OwnPicture->Valid = 0;
  Process();
  EXPECT_EQ(OrderedIcons.Count, 1);
  // Valid again, so that only NoBody can hold the quad back in the last step.
  Leaf->OwnPicture->Valid = 1;
  Leaf->NoBody = 1;
  Process();
  EXPECT_EQ(OrderedIcons.Count, 1);
}

}  // namespace
