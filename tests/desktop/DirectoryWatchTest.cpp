/*
 * Checks the path from a raw directory change buffer to the icons on the grid. Buffer builds the
 * bytes, ParseChangeBuffer turns them into records, and ApplyWatchRecords looks names up through
 * the shell interface and fills, changes or empties cells. ClassifyWatchRead tells whether a read
 * gave records, lost changes or ends the watch. Items from the fake shell own a list and an icon,
 * and two counters follow their end: Watch.Released for items handed back, Shell.Released for
 * those passed to a cell.
 */
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "desktop/DeskIconTestKit.h"
#include "desktop/DirectoryWatch.h"

namespace {

const std::string Folder = "C:\\Desk\\";

// A ReadDirectoryChangesW buffer: records on 4-byte boundaries.
std::vector<uint8_t> Buffer(const std::vector<std::pair<uint32_t, std::u16string>>& Records) {
  // A record is a 12-byte header (offset to the next record, action, name length in bytes) and the
  // UTF-16 name without a terminator. For old.txt that is 12 + 14 = 26 bytes, so the next record
  // starts at 28.
  std::vector<uint8_t> Out;
  size_t Last = 0;
  for (const auto& [Action, Name] : Records) {
    while (Out.size() % 4 != 0) Out.push_back(0);
    const size_t Start = Out.size();
    if (Start != 0) {
      // The offset counts from the start of the record before, which is patched once its
      // successor's place is known. The last record keeps 0, which ends the chain.
      const auto Next = static_cast<uint32_t>(Start - Last);
      std::memcpy(Out.data() + Last, &Next, 4);
    }
    Last = Start;
    const uint32_t Header[3] = {0, Action, static_cast<uint32_t>(Name.size() * 2)};
    Out.insert(Out.end(), reinterpret_cast<const uint8_t*>(Header), reinterpret_cast<const uint8_t*>(Header) + 12);
    Out.insert(Out.end(), reinterpret_cast<const uint8_t*>(Name.data()),
               reinterpret_cast<const uint8_t*>(Name.data()) + Name.size() * 2);
  }
  return Out;
}

TEST(ChangeBufferTest, RecordsComeWithinTheBytesReturned) {
  const auto B = Buffer({{4, u"old.txt"}, {5, u"new name.txt"}, {1, u"sub\\f"}});
  const auto All = ParseChangeBuffer(B.data(), B.size());
  ASSERT_EQ(All.size(), 3u);
  EXPECT_EQ(All[0].Action, 4u);
  EXPECT_EQ(All[0].Name, u"old.txt");
  EXPECT_EQ(All[1].Name, u"new name.txt");
  EXPECT_EQ(All[2].Name, u"sub\\f");

  struct TCase {
    const char* Label;
    size_t Bytes;
    size_t Records;
  };
  // The second record starts at 28, so 40 bytes cover its header but none of its name, and the
  // record is dropped.
  for (const TCase C : {TCase{"nothing", 0, 0}, TCase{"part of a header", 8, 0}, TCase{"a header only", 12, 0},
                        TCase{"the first record", 28, 1}, TCase{"into the second name", 40, 1},
                        TCase{"the whole buffer", B.size(), 3}}) {
    EXPECT_EQ(ParseChangeBuffer(B.data(), C.Bytes).size(), C.Records) << C.Label;
  }

  // Offsets and lengths that point past the end stop the walk.
  auto Bad = Buffer({{1, u"a"}, {1, u"b"}});
  const uint32_t Far = 4096;
  // The first four bytes are the offset to the next record; the first record itself is intact and
  // is kept. Byte 8 below holds the name length, and a record whose name runs past the end is not.
  std::memcpy(Bad.data(), &Far, 4);
  EXPECT_EQ(ParseChangeBuffer(Bad.data(), Bad.size()).size(), 1u);
  Bad = Buffer({{1, u"a"}});
  std::memcpy(Bad.data() + 8, &Far, 4);
  EXPECT_TRUE(ParseChangeBuffer(Bad.data(), Bad.size()).empty());
  EXPECT_TRUE(ParseChangeBuffer(nullptr, 100).empty());
}

TEST(ChangeBufferTest, AnOverflowAsksForAFullRefresh) {
  struct TCase {
    bool Ok;
    uint32_t Error;
    size_t Bytes;
    EWatchRead Result;
  };
  // A successful read of 0 bytes means that the changes did not fit the buffer, so it counts as an
  // overflow and not as an empty result. Of the failures tried here, 1022 alone asks for a
  // refresh.
  for (const TCase C : {TCase{true, 0, 120, EWatchRead::Records}, TCase{true, 0, 0, EWatchRead::Overflow},
                        TCase{false, 1022, 0, EWatchRead::Overflow}, TCase{false, 995, 0, EWatchRead::Stop},
                        TCase{false, 5, 0, EWatchRead::Stop}}) {
    EXPECT_EQ(ClassifyWatchRead(C.Ok, C.Error, C.Bytes), C.Result) << C.Ok << " " << C.Error << " " << C.Bytes;
  }
}

// Names parse into items whose lists and icons come from the fake shell's
// allocators; a name not in Known does not parse.
class CFakeWatchShell : public CWatchShell {
 public:
  std::map<std::string, std::string> Known;  // name -> display name
  std::map<std::string, std::string> Virtual;  // list item -> display name
  std::vector<std::string> Parsed;
  int Released = 0;

  std::string ToCodePage(const std::u16string& Name) override { return std::string(Name.begin(), Name.end()); }
  bool ItemFromName(const std::string& Name, TWatchItem& Item) override {
    Parsed.push_back(Name);
    const auto K = Known.find(Name);
    if (K == Known.end()) return false;
    // The new icon and list belong to the caller, who must pass them to a cell or to ReleaseItem.
    Item = {K->second, Name, Folder + Name, CFakeShell::MakeIcon(3), CFakeShell::MakeList(Name), {}, {}};
    return true;
  }
  bool ItemFromList(TItemIdList List, TWatchItem& Item) override {
    const std::string Key = static_cast<TFakeList*>(List)->Item;
    const auto V = Virtual.find(Key);
    if (V == Virtual.end()) return false;
    Item = {V->second, "::{645FF040-5081-101B-9F08-00AA002F954E}", "", CFakeShell::MakeIcon(4),
            CFakeShell::MakeList(Key), {}, {}};
    return true;
  }
  void ReleaseItem(TWatchItem& Item) override {
    ++Released;
    delete static_cast<TFakeList*>(Item.ItemIdList);
    delete static_cast<TFakeIcon*>(Item.Icon);
    Item.ItemIdList = Item.Icon = nullptr;
  }
};

class WatchTest : public DeskTest {
 protected:
  void SetUp() override {
    DeskTest::SetUp();
    BuildGrid(2, 2);
    Fill(Cell(0, 0), "a.txt", Folder + "a.txt");
  }
  void Apply(const std::vector<std::pair<uint32_t, std::u16string>>& Records) {
    const auto B = Buffer(Records);
    ApplyWatchRecords(*Desktop, Folder, ParseChangeBuffer(B.data(), B.size()), Watch);
  }
  // Lists the cells row by row: (0, 0), (1, 0), (0, 1), (1, 1).
  std::vector<std::string> Names() {
    std::vector<std::string> Out;
    for (int R = 0; R < 2; ++R)
      for (int C = 0; C < 2; ++C) Out.push_back(IsEmptyIcon(Cell(C, R)) ? "-" : Cell(C, R)->Name);
    return Out;
  }
  CFakeWatchShell Watch;
};

using TNames = std::vector<std::string>;

TEST_F(WatchTest, AddedItemsTakeTheirNamedCellOrTheFirstEmptyOne) {
  Watch.Known = {{"b.txt", "b.txt"}, {"Dropped.doc", "Dropped.doc"}};
  // An empty cell can carry a parsing name that reserves it: Dropped.doc goes to (1, 1), although
  // (1, 0) is the first empty cell.
  Cell(1, 1)->ParsingName = "Dropped.doc";
  Apply({{1, u"Dropped.doc"}, {1, u"b.txt"}});
  EXPECT_EQ(Names(), (TNames{"a.txt", "b.txt", "-", "Dropped.doc"}));
  EXPECT_EQ(Watch.Released, 0);

  // Gone again before the watcher looked: nothing.
  Apply({{1, u"gone.txt"}});
  EXPECT_EQ(Names(), (TNames{"a.txt", "b.txt", "-", "Dropped.doc"}));

  // Saved into a folder on the desktop: no desktop icon, and not looked up.
  Watch.Parsed.clear();
  Apply({{1, u"Folder\\inner.txt"}, {5, u"Folder\\moved.txt"}});
  EXPECT_EQ(Names(), (TNames{"a.txt", "b.txt", "-", "Dropped.doc"}));
  EXPECT_TRUE(Watch.Parsed.empty());

  // A full grid: the item is released, no cell shows two items.
  Watch.Known["c.txt"] = "c.txt";
  Watch.Known["d.txt"] = "d.txt";
  // c.txt takes the last free cell, (0, 1), so d.txt is the one released.
  Apply({{1, u"c.txt"}, {1, u"d.txt"}});
  EXPECT_EQ(Names(), (TNames{"a.txt", "b.txt", "c.txt", "Dropped.doc"}));
  EXPECT_EQ(Watch.Released, 1);

  // A hidden item takes no cell and is freed by the leaf's setter.
  Apply({{2, u"c.txt"}});
  Watch.Known["::{26EE0668-A00A-44D7-9371-BEB064C98683}"] = "Control Panel";
  // Read after c.txt was removed, so that releases from the removal do not count. The removal also
  // freed (0, 1), so it is not a full grid that keeps the hidden item out.
  const int Before = Shell.Released;
  Apply({{1, u"::{26EE0668-A00A-44D7-9371-BEB064C98683}"}});
  EXPECT_EQ(Names(), (TNames{"a.txt", "b.txt", "-", "Dropped.doc"}));
  EXPECT_EQ(Shell.Released, Before + 1);
}

TEST_F(WatchTest, RemoveModifyAndRenameFollowThePath) {
  Watch.Known = {{"a.txt", "a (changed).txt"}, {"c.txt", "c.txt"}};
  Apply({{3, u"a.txt"}});
  EXPECT_EQ(Names(), (TNames{"a (changed).txt", "-", "-", "-"}));

  // Action 4 gives the old name and action 5 the new one; taken as a pair, they put c.txt into the
  // cell of a.txt.
  Apply({{4, u"A.TXT"}, {5, u"c.txt"}});
  EXPECT_EQ(Names(), (TNames{"c.txt", "-", "-", "-"})) << "a renamed item keeps its cell; paths ignore case";
  EXPECT_EQ(Cell(0, 0)->Path, Folder + "c.txt");

  Apply({{2, u"c.txt"}});
  EXPECT_EQ(Names(), (TNames{"-", "-", "-", "-"}));
}

TEST_F(WatchTest, ANameThatDoesNotParseLeavesNoNamelessIcon) {
  struct TCase {
    const char* Label;
    std::vector<std::pair<uint32_t, std::u16string>> Records;
    TNames After;
  };
  // An old name empties its cell unless a new name that parses follows. So e.txt, added right
  // after, finds (0, 0) free, while e.txt coming out of a subfolder has no old cell and takes (1,
  // 0) beside a.txt.
  const std::vector<TCase> Cases = {
      {"renamed to a name that does not parse", {{4, u"a.txt"}, {5, u"x.txt"}}, {"-", "-", "-", "-"}},
      {"changed and gone", {{3, u"a.txt"}}, {"-", "-", "-", "-"}},
      {"moved into a subfolder", {{4, u"a.txt"}, {5, u"sub\\a.txt"}}, {"-", "-", "-", "-"}},
      {"old name at the end of the buffer", {{4, u"a.txt"}}, {"-", "-", "-", "-"}},
      {"old name, then another change", {{4, u"a.txt"}, {1, u"e.txt"}}, {"e.txt", "-", "-", "-"}},
      {"moved out of a subfolder", {{4, u"sub\\e.txt"}, {5, u"e.txt"}}, {"a.txt", "e.txt", "-", "-"}},
  };
  Watch.Known = {{"e.txt", "e.txt"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    // Cells keep their icons from one case to the next, so the grid is cleared before a.txt is put
    // back.
    ClearDeskIcons(Desktop);
    Fill(Cell(0, 0), "a.txt", Folder + "a.txt");
    Apply(C.Records);
    EXPECT_EQ(Names(), C.After);
    for (int R = 0; R < 2; ++R)
      for (int Col = 0; Col < 2; ++Col) {
        if (!IsEmptyIcon(Cell(Col, R))) {
          EXPECT_FALSE(Cell(Col, R)->Path.empty());
        }
      }
  }
}

TEST_F(WatchTest, VirtualItemsAreReadAgainAfterAChange) {
  SetDeskIconData(Cell(1, 0), "Trash", "::{645FF040-5081-101B-9F08-00AA002F954E}", nullptr,
                  CFakeShell::MakeList("trash"), "");
  SetDeskIconData(Cell(0, 1), "Gone", "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", nullptr,
                  CFakeShell::MakeList("computer"), "");
  Watch.Virtual = {{"trash", "Trash (full)"}};
  // The removal does not concern the virtual items, yet both are read again. trash is known and
  // gets its new name; computer is not, so its cell is emptied.
  Apply({{2, u"a.txt"}});
  EXPECT_EQ(Names(), (TNames{"-", "Trash (full)", "-", "-"}));
  // One list copy for each of the two items, the one that could not be read included.
  EXPECT_EQ(Shell.Cloned, 2);
}

}  // namespace
