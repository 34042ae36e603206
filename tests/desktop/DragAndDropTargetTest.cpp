// Drops decided without the platform: modifier codes, path kinds, shortcut
// chains, and the action, the offered effect and the reported effect for
// every target kind and modifier code.
#include "desktop/DragAndDropTarget.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "render/FrameState.h"
#include "scene/BasicB.h"

namespace {

using namespace DropEffect;
using K = TTargetKind;
using A = TDropAction;

// Single keys give 1 to 3, pairs 4 to 6 and all three 7, so the code is an index and not a bit
// mask: Control with Alt is 4, not 1 + 2, which is Shift alone. The tables further down use it as
// their column number.
TEST(DropModifiers, CodeFromTheKeyStateOleGives) {
  const struct {
    uint32_t Keys;
    int32_t Code;
  } Cases[] = {
      {0, 0},
      {KeyState::Control, 1},
      {KeyState::Alt, 2},
      {KeyState::Shift, 3},
      {KeyState::Control | KeyState::Alt, 4},
      {KeyState::Shift | KeyState::Alt, 5},
      {KeyState::Shift | KeyState::Control, 6},
      {KeyState::Shift | KeyState::Control | KeyState::Alt, 7},
      // Mouse buttons (MK_LBUTTON 1, MK_RBUTTON 2, MK_MBUTTON 0x10) do not count.
      {0x01 | 0x02 | 0x10 | KeyState::Shift, 3},
  };
  for (const auto& C : Cases) EXPECT_EQ(GetModifierCode(C.Keys), C.Code) << std::hex << C.Keys;
}

TEST(ClassifyDropPath, KindsInOrderAndWhatIsNoTarget) {
  // The lookup is by exact text, so a path that is tried below but not listed here, such as
  // C:\gone.txt, reads as not existing.
  const std::map<std::wstring, uint32_t> Files = {
      {L"C:\\users\\me\\Desktop\\Docs", DirectoryAttribute},
      {L"C:\\bin\\tool.exe", 0x20},
      {L"C:\\bin\\tool.EXE.txt", 0x20},
      {L"C:\\notes.txt", 0x20},
      {L"C:\\noext", 0x20},
      {L"\\\\server\\share\\x.txt", 0x20},
      {L"C:\\odd.dir\\", DirectoryAttribute},
  };
  int ApplicationAsks = 0;
  // Both questions to the system go through these callbacks, so the result depends on nothing but
  // the map and the one extension.
  const TPathQueries Queries{
      [&](const std::wstring& Path) {
        auto It = Files.find(Path);
        return It == Files.end() ? InvalidFileAttributes : It->second;
      },
      [&](const std::wstring& Extension) {
        ++ApplicationAsks;
        // The match includes the dot, so tool.exe becomes an Application only if the extension is
        // passed on as ".exe" and not "exe".
        return Extension == L".exe";
      }};
  const struct {
    const wchar_t* Path;
    TPathKind Kind;
  } Cases[] = {
      {L"::{645FF040-5081-101B-9F08-00AA002F954E}", TPathKind::RecycleBin},
      {L"::{645ff040-5081-101b-9f08-00aa002f954e}", TPathKind::RecycleBin},
      {L"C:\\users\\me\\Desktop\\Docs", TPathKind::Folder},
      {L"C:\\odd.dir\\", TPathKind::Folder},
      {L"C:\\bin\\tool.exe", TPathKind::Application},
      {L"C:\\bin\\tool.EXE.txt", TPathKind::OtherFile},
      {L"C:\\notes.txt", TPathKind::OtherFile},
      {L"C:\\noext", TPathKind::OtherFile},
      {L"\\\\server\\share\\x.txt", TPathKind::OtherFile},
      // Not there, not a file-system path, or only part of the Trash's id.
      {L"", TPathKind::None},
      {L"C:\\gone.txt", TPathKind::None},
      {L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", TPathKind::None},
      {L"::{645FF040-5081-101B-9F08-00AA002F954E}x", TPathKind::None},
      {L"notes.txt", TPathKind::None},
      {L"\\notes.txt", TPathKind::None},
      {L"\\\\.\\PhysicalDrive0", TPathKind::None},
  };
  for (const auto& C : Cases) EXPECT_EQ(ClassifyDropPath(C.Path, Queries), C.Kind) << std::wstring(C.Path).size();
  // A path without extension never asks for a perceived type.
  ApplicationAsks = 0;
  // The table above has already raised the count, hence the reset. The result is ignored here
  // because only the number of asks matters.
  ClassifyDropPath(L"C:\\noext", Queries);
  EXPECT_EQ(ApplicationAsks, 0);
}

// A path that is no shortcut comes back unread, a chain is followed to its end, a loop is cut off
// by the hop limit, and a link that cannot be read gives an empty path.
TEST(ResolveShortcut, ChainsLoopsAndBrokenLinks) {
  std::map<std::wstring, std::wstring> Links = {
      {L"C:\\a.lnk", L"C:\\b.LNK"}, {L"C:\\b.LNK", L"C:\\Docs"},
      {L"C:\\p.lnk", L"C:\\q.lnk"}, {L"C:\\q.lnk", L"C:\\p.lnk"},
      {L"C:\\to-broken.lnk", L"C:\\broken.lnk"},
  };
  int Reads = 0;
  const TReadLink Read = [&](const std::wstring& Shortcut) -> std::optional<std::wstring> {
    ++Reads;
    auto It = Links.find(Shortcut);
    if (It == Links.end()) return std::nullopt;
    return It->second;
  };
  EXPECT_EQ(ResolveShortcut(L"C:\\plain.txt", Read), L"C:\\plain.txt");
  EXPECT_EQ(Reads, 0);
  // a.lnk leads to b.LNK and that to Docs, which makes two reads. The upper-case extension has to
  // count as a shortcut too, or the chain would stop at b.LNK.
  EXPECT_EQ(ResolveShortcut(L"C:\\a.lnk", Read), L"C:\\Docs");
  EXPECT_EQ(Reads, 2);
  // Each shortcut is read once per hop: 100 hops end where they started.
  Reads = 0;
  // p and q point at each other, so an even number of hops ends at p again. Reaching the limit
  // returns the path arrived at, not the empty path of a broken link.
  EXPECT_EQ(ResolveShortcut(L"C:\\p.lnk", Read), L"C:\\p.lnk");
  EXPECT_EQ(Reads, MaxShortcutHops);
  // The first hop works and the second finds no entry for broken.lnk. A break anywhere in the
  // chain empties the result, so the caller never gets the last shortcut that could still be read.
  EXPECT_EQ(ResolveShortcut(L"C:\\to-broken.lnk", Read), L"");
  // A shortcut that gives an empty path is broken too.
  Links[L"C:\\empty.lnk"] = L"";
  EXPECT_EQ(ResolveShortcut(L"C:\\empty.lnk", Read), L"");
}

// One row per target kind: the offered effect and the action for codes 0-7,
// with everything allowed and no own-drag file.
TEST(DropTables, OfferAndActionByTargetAndCode) {
  // The offer and the action are separate columns because they can differ: an empty cell without
  // keys offers Move but copies, and the recycle bin offers Move while it deletes.
  const struct {
    K Target;
    // The empty braces in the last row set all eight entries to zero, so no effect is expected
    // there for any code.
    uint32_t Offer[8];
    A Action[8];
  } Rows[] = {
      {K::EmptyCell,
       {Move, Copy, Link, Move, Copy, Copy, Link, Copy},
       {A::Copy, A::Copy, A::Link, A::Move, A::Copy, A::Copy, A::Link, A::Copy}},
      {K::RecycleBin,
       {Move, Move, Move, Move, Move, Move, Move, Move},
       {A::Delete, A::Delete, A::Delete, A::Delete, A::Delete, A::Delete, A::Delete, A::Delete}},
      {K::Application,
       {Move, Move, Move, Move, Move, Move, Move, Move},
       {A::Start, A::Start, A::Start, A::Start, A::Start, A::Start, A::Start, A::Start}},
      {K::Folder,
       {Copy, Copy, Link, Move, Copy, Copy, Link, Copy},
       {A::Copy, A::Copy, A::Link, A::Move, A::Copy, A::Copy, A::Link, A::Copy}},
      {K::OtherFile,
       {Copy, Copy, Link, Move, Copy, Copy, Link, Copy},
       {A::Copy, A::Copy, A::Link, A::Move, A::Copy, A::Copy, A::Link, A::Copy}},
      {K::None, {}, {A::None, A::None, A::None, A::None, A::None, A::None, A::None, A::None}},
  };
  for (const auto& Row : Rows) {
    for (int32_t Code = 0; Code < 8; ++Code) {
      SCOPED_TRACE(testing::Message() << "target " << int(Row.Target) << " code " << Code);
      EXPECT_EQ(GetDropEffect(Row.Target, Code, All), Row.Offer[Code]);
      EXPECT_EQ(GetDropAction(Row.Target, Code, false, All), Row.Action[Code]);
    }
  }
}

// The third argument of GetDropAction marks the drag of an own icon. On an empty cell it swaps for
// every code but 2 (Alt) and 6 (Shift with Control), the two that link; on another file those two
// swap as well.
TEST(DropTables, OwnIconSwapsExceptIntoFoldersAndLinksOnACell) {
  const struct {
    K Target;
    // Rows with empty braces are all false: folders, the recycle bin and applications never swap.
    bool Swaps[8];
  } Rows[] = {
      {K::EmptyCell, {true, true, false, true, true, true, false, true}},
      {K::OtherFile, {true, true, true, true, true, true, true, true}},
      {K::Folder, {}},
      {K::RecycleBin, {}},
      {K::Application, {}},
  };
  for (const auto& Row : Rows) {
    for (int32_t Code = 0; Code < 8; ++Code) {
      SCOPED_TRACE(testing::Message() << "target " << int(Row.Target) << " code " << Code);
      const A Action = GetDropAction(Row.Target, Code, true, All);
      EXPECT_EQ(Action == A::Swap, Row.Swaps[Code]);
      // Where no swap is due, an own icon must act just like a foreign file: Alt over an empty
      // cell gives Link in both calls.
      if (!Row.Swaps[Code]) {
        EXPECT_EQ(Action, GetDropAction(Row.Target, Code, false, All));
      }
    }
  }
}

// Runs each target and code against the effect masks from nothing to everything, and checks rules
// that must hold for all of them instead of listing results.
TEST(DropTables, NeverBeyondWhatTheSourceAllows) {
  const K Targets[] = {K::EmptyCell, K::RecycleBin, K::Application, K::Folder, K::OtherFile};
  for (uint32_t Allowed = 0; Allowed <= All; ++Allowed) {
    for (K Target : Targets) {
      for (int32_t Code = 0; Code < 8; ++Code) {
        SCOPED_TRACE(testing::Message() << "allowed " << Allowed << " target " << int(Target) << " code " << Code);
        const uint32_t Offer = GetDropEffect(Target, Code, Allowed);
        // A bit outside Allowed would promise the source an effect it has ruled out.
        EXPECT_EQ(Offer & ~Allowed, 0u);
        const A Action = GetDropAction(Target, Code, false, Allowed);
        // Start has no branch here because it is not tied to one effect: an application offers
        // Move when everything is allowed, but Link when the source allows only that, as checked
        // below.
        if (Action == A::Copy) {
          EXPECT_TRUE(Allowed & Copy);
        } else if (Action == A::Link) {
          EXPECT_TRUE(Allowed & Link);
        } else if (Action == A::Move || Action == A::Delete) {
          EXPECT_TRUE(Allowed & Move);
        }
        // Something is offered exactly when the drop would act.
        EXPECT_EQ(Offer != None, Action != A::None);
      }
    }
  }
  // A copy-only source over an empty cell is offered the copy it will get.
  EXPECT_EQ(GetDropEffect(K::EmptyCell, 0, Copy), Copy);
  // Code 3 is Shift, which asks for a move. It does not fall back to the copy that the source
  // would allow, so nothing happens.
  EXPECT_EQ(GetDropAction(K::EmptyCell, 3, false, Copy), A::None);
  // The opposite case: without keys the drop on an empty cell would copy, so a source that allows
  // only Move is offered nothing, although Move is the offer there when everything is allowed.
  EXPECT_EQ(GetDropEffect(K::EmptyCell, 0, Move), None);
  EXPECT_EQ(GetDropEffect(K::Application, 0, Link), Link);
  // Deleting needs Move to be allowed; Copy and Link together do not make up for it.
  EXPECT_EQ(GetDropAction(K::RecycleBin, 0, false, Copy | Link), A::None);
}

// By OLE convention a source that is told Move may remove its originals itself. Moves and
// deletions therefore report None, so that the source does not touch files the drop has already
// dealt with.
TEST(DropTables, ReportsOnlyWhatLeavesTheOriginalsToTheSource) {
  const struct {
    A Action;
    uint32_t Reported;
  } Cases[] = {{A::Copy, Copy}, {A::Link, Link}, {A::Move, None}, {A::Delete, None},
               {A::Start, None}, {A::Swap, None}, {A::None, None}};
  for (const auto& C : Cases) EXPECT_EQ(ReportedEffect(C.Action), C.Reported) << int(C.Action);
  // Several files: a copy anywhere reports a copy; moves alone report none.
  EXPECT_EQ(CombineReported(CombineReported(None, None), None), None);
  // A link outranks None wherever it comes in the sequence, but gives way to a copy in the next
  // check.
  EXPECT_EQ(CombineReported(CombineReported(None, Link), None), Link);
  EXPECT_EQ(CombineReported(CombineReported(Link, Copy), None), Copy);
  EXPECT_EQ(CombineReported(Copy, Link), Copy);
}

}  // namespace

namespace {

// Two grid cells with one leaf each, and a row of leaves under one parent.
TEST(SwapIconLeaves, LeavesTradePlacesAndGlide) {
  CFrameState Frame;
  CBasicB Grid(nullptr, "grid");
  auto* CellA = new CBasicB(nullptr, "cellA");
  auto* CellB = new CBasicB(nullptr, "cellB");
  Grid.AddChild(CellB);
  Grid.AddChild(CellA);
  auto* A = new CBasicB(nullptr, "a");
  auto* B = new CBasicB(nullptr, "b");
  CellA->AddChild(A);
  CellB->AddChild(B);
  SwapIconLeaves(A, B);
  // Both directions of the tree are checked, the child pointer of each cell and the parent pointer
  // of each leaf, since a swap that updated only one would leave the two at odds.
  EXPECT_EQ(CellA->ChildHead, B);
  EXPECT_EQ(CellB->ChildHead, A);
  EXPECT_EQ(A->Parent, CellB);
  EXPECT_EQ(B->Parent, CellA);
  EXPECT_GT(A->GlideUntil, 0);
  // Both leaves get the same end time, so neither is still gliding when the other has arrived.
  EXPECT_EQ(A->GlideUntil, B->GlideUntil);

  // Neighbours in one list, either way round, and a leaf with a predecessor.
  auto* X = new CBasicB(nullptr, "x");
  auto* Y = new CBasicB(nullptr, "y");
  auto* Z = new CBasicB(nullptr, "z");
  CBasicB Row(nullptr, "row");
  // AddChild puts the new child at the head, so the leaves are added in reverse to read x, y, z.
  Row.AddChild(Z);
  Row.AddChild(Y);
  Row.AddChild(X);  // x, y, z
  // Walks the list from its head and joins the names, so a leaf lost in a swap shows up as a
  // shorter string.
  auto Order = [&] {
    std::string S;
    for (CLightB* N = Row.ChildHead; N != nullptr; N = N->NextSibling) S += N->Name;
    return S;
  };
  // x stands right before y. Merely exchanging their next pointers would make y point at itself,
  // so neighbours need care of their own.
  SwapIconLeaves(X, Y);
  EXPECT_EQ(Order(), "yxz");
  // Neighbours again, but the later one is passed first, and y in front of them must be linked to
  // z.
  SwapIconLeaves(Z, X);
  EXPECT_EQ(Order(), "yzx");
  // The two ends of the list with z between them: the head changes, and z must stay linked on both
  // sides.
  SwapIconLeaves(Y, X);
  EXPECT_EQ(Order(), "xzy");
  // Swapping a leaf with itself must leave the list whole.
  SwapIconLeaves(X, X);
  EXPECT_EQ(Order(), "xzy");
}

}  // namespace
