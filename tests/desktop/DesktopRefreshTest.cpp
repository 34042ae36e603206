/*
 * Checks the desktop refresh as a small state machine, and the bytes of the position file. A
 * request starts a refresh, RunDesktopRefresh does the worker's part (save, gather, load), and
 * ApplyDesktopRefresh then empties the grid and fills it; the calls must come in that order. The
 * state lives in Desktop, while fake steps log what ran. Requests that come too late for the
 * running refresh are kept, and ApplyDesktopRefresh returns true when one of them has started the
 * next.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/DeskIconTestKit.h"

namespace {

class CFakeSteps : public CDesktopRefreshSteps {
 public:
  std::vector<std::string> Log;
  // Runs in the middle of Gather, to stand for a request that arrives while the worker is busy.
  std::function<void()> DuringGather;
  void SavePositions(CDesktop1&) override { Log.push_back("save"); }
  void Gather(CDesktop1&) override {
    Log.push_back("gather");
    if (DuringGather) DuringGather();
  }
  void LoadPositions(CDesktop1&) override { Log.push_back("load"); }
  void Fill(CDesktop1&) override { Log.push_back("fill"); }
};

using TLog = std::vector<std::string>;

class RefreshTest : public DeskTest {
 protected:
  void SetUp() override {
    DeskTest::SetUp();
    BuildGrid(2, 2);
  }
  CFakeSteps Steps;
};

TEST_F(RefreshTest, OnlyTheIdleStateTakesARequest) {
  EXPECT_TRUE(RequestDesktopRefresh(Desktop));
  EXPECT_FALSE(RequestDesktopRefresh(Desktop)) << "running";
  // False can mean nothing to apply or nothing to follow, so the empty log is what shows that no
  // step ran.
  EXPECT_FALSE(ApplyDesktopRefresh(*Desktop, Steps));
  EXPECT_TRUE(Steps.Log.empty()) << "nothing to apply before the worker is done";
  EXPECT_TRUE(RunDesktopRefresh(*Desktop, Steps));
  EXPECT_EQ(Steps.Log, (TLog{"gather", "load"})) << "the first refresh has nothing to save";
  EXPECT_FALSE(RunDesktopRefresh(*Desktop, Steps)) << "the result waits";
  EXPECT_FALSE(RequestDesktopRefresh(Desktop)) << "ready";
  EXPECT_FALSE(ApplyDesktopRefresh(*Desktop, Steps));
  EXPECT_FALSE(Desktop->RefreshRequested || Desktop->ResultsReady);
  EXPECT_TRUE(Desktop->GridFilled);
  Steps.Log.clear();
  EXPECT_FALSE(RunDesktopRefresh(*Desktop, Steps)) << "a wake-up without a request does nothing";
  EXPECT_TRUE(RequestDesktopRefresh(Desktop));
  EXPECT_TRUE(RunDesktopRefresh(*Desktop, Steps));
  // An ordinary second refresh saves the current cells first, so that the load after gathering can
  // put the icons back where they were.
  EXPECT_EQ(Steps.Log, (TLog{"save", "gather", "load"}));
}

// The tray's "Load Icon Positions From System Desktop" at each step of a
// refresh that is not the first.
TEST_F(RefreshTest, TheTrayCommandIsNeverLost) {
  enum EWhen { Idle, Requested, Gathering, Ready, Applied };
  struct TCase {
    const char* Label;
    EWhen When;
    TLog ThisRefresh;
    bool NextStarts;
    TLog NextRefresh;
  };
  // Until the worker's run begins, the command changes the refresh at hand, which then skips save
  // and load. Once gathering has begun, that refresh goes on in full and a second one, with just
  // gather and fill, serves the command.
  const std::vector<TCase> Cases = {
      {"from idle", Idle, {"gather", "fill"}, false, {}},
      {"after the request", Requested, {"gather", "fill"}, false, {}},
      {"while gathering", Gathering, {"save", "gather", "load", "fill"}, true, {"gather", "fill"}},
      {"while the result waits", Ready, {"save", "gather", "load", "fill"}, true, {"gather", "fill"}},
      {"after the result", Applied, {"save", "gather", "load", "fill"}, true, {"gather", "fill"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    Desktop->FirstRefreshDone = true;
    Steps.Log.clear();
    Steps.DuringGather = nullptr;
    const auto Tray = [this] { RequestTrayDesktopRefresh(Desktop); };
    bool Next = false;
    if (C.When == Idle)
      EXPECT_TRUE(RequestTrayDesktopRefresh(Desktop));
    else
      EXPECT_TRUE(RequestDesktopRefresh(Desktop));
    if (C.When == Requested) Tray();
    if (C.When == Gathering) Steps.DuringGather = Tray;
    ASSERT_TRUE(RunDesktopRefresh(*Desktop, Steps));
    // Removed before the follow-up run, whose gather would otherwise ask for yet another refresh.
    Steps.DuringGather = nullptr;
    if (C.When == Ready) Tray();
    Next = ApplyDesktopRefresh(*Desktop, Steps);
    // The desktop is idle again here, so the command starts the next refresh itself and its answer
    // replaces the one from ApplyDesktopRefresh.
    if (C.When == Applied) Next = RequestTrayDesktopRefresh(Desktop);
    EXPECT_EQ(Steps.Log, C.ThisRefresh);
    EXPECT_EQ(Next, C.NextStarts);
    Steps.Log.clear();
    if (Next) {
      ASSERT_TRUE(RunDesktopRefresh(*Desktop, Steps));
      EXPECT_FALSE(ApplyDesktopRefresh(*Desktop, Steps));
    }
    EXPECT_EQ(Steps.Log, C.NextRefresh);
    EXPECT_FALSE(Desktop->KeepExplorerLayout);
  }
}

TEST_F(RefreshTest, AFullRefreshAskedForWhileOneRunsFollowsIt) {
  EXPECT_TRUE(RequestDesktopRefreshAgain(Desktop)) << "idle: taken at once";
  EXPECT_FALSE(RequestDesktopRefreshAgain(Desktop)) << "running: kept for later";
  ASSERT_TRUE(RunDesktopRefresh(*Desktop, Steps));
  EXPECT_FALSE(RequestDesktopRefreshAgain(Desktop)) << "ready";
  // The two requests made meanwhile lead to a single follow-up. It has already started when this
  // returns true, so the next run needs no new request.
  EXPECT_TRUE(ApplyDesktopRefresh(*Desktop, Steps));
  ASSERT_TRUE(RunDesktopRefresh(*Desktop, Steps));
  EXPECT_FALSE(ApplyDesktopRefresh(*Desktop, Steps)) << "one more, then idle";
  EXPECT_FALSE(Desktop->RefreshAgain);
}

TEST_F(RefreshTest, ApplyingEmptiesTheGridBeforeFilling) {
  Fill(Cell(0, 0), "old.txt");
  RequestDesktopRefresh(Desktop);
  RunDesktopRefresh(*Desktop, Steps);
  ApplyDesktopRefresh(*Desktop, Steps);
  // The fake Fill just logs, so the empty cell is the work of ApplyDesktopRefresh itself.
  EXPECT_TRUE(IsEmptyIcon(Cell(0, 0)));
  EXPECT_EQ(Shell.Released, 1);
}

std::string LP(const std::string& Text) {
  // The length goes first as four bytes, lowest byte first: 1.0 becomes 3, 0, 0, 0 and its three
  // characters.
  const auto N = static_cast<uint32_t>(Text.size());
  std::string Out{static_cast<char>(N & 0xFF), static_cast<char>((N >> 8) & 0xFF),
                  static_cast<char>((N >> 16) & 0xFF), static_cast<char>(N >> 24)};
  return Out + Text;
}

std::string WithChecksum(const std::string& Body) {
  uint32_t Sum = 0;
  // Bytes count as unsigned; a signed char would subtract from 0x80 up. For an empty grid the body
  // sums to (3 + 49 + 46 + 48) + (1 + 48) = 195, so the file starts with the string 195.
  for (unsigned char C : Body) Sum += C;
  return LP(std::to_string(Sum)) + Body;
}

TEST_F(RefreshTest, PositionsFileByteForByte) {
  EXPECT_EQ(IconPositionsBytes(Desktop), WithChecksum(LP("1.0") + LP("0"))) << "an empty grid";
  Fill(Cell(1, 0), "a.txt", "C:\\Desk\\a.txt");
  SetDeskIconData(Cell(0, 1), "Recycle Bin", "::{645FF040-5081-101B-9F08-00AA002F954E}", nullptr,
                  CFakeShell::MakeList("bin"), "");
  // Cells are written row by row: a.txt in (1, 0) comes before the bin in (0, 1). The bin's
  // parsing name also fills its path field.
  const std::string Expected =
      WithChecksum(LP("1.0") + LP("2") + LP("a.txt") + LP("a.txt") + LP("C:\\Desk\\a.txt") + LP("1") + LP("0") +
                   LP("Recycle Bin") + LP("::{645FF040-5081-101B-9F08-00AA002F954E}") +
                   LP("::{645FF040-5081-101B-9F08-00AA002F954E}") + LP("0") + LP("1"));
  EXPECT_EQ(IconPositionsBytes(Desktop), Expected);
}

class PositionsFileTest : public RefreshTest {
 protected:
  void SetUp() override {
    RefreshTest::SetUp();
    Folder = std::filesystem::temp_directory_path() / ("vorlane-iconpos-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(Folder);
  }
  void TearDown() override {
    std::filesystem::remove_all(Folder);
    RefreshTest::TearDown();
  }
  std::string Read() const {
    std::ifstream In(Folder / "IconPos.ini", std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
  }
  std::string Prefix() const { return Folder.string() + "/"; }
  std::filesystem::path Folder;
};

TEST_F(PositionsFileTest, AGridNoRefreshFilledIsNeverWritten) {
  {
    // The inner block closes the stream, so the text is in the file before the save is tried.
    std::ofstream Old(Folder / "IconPos.ini", std::ios::binary);
    Old << "old positions";
  }
  // Writing now would replace the saved positions with those of a grid that was never filled.
  EXPECT_FALSE(SaveIconPositions(Desktop, Prefix()));
  EXPECT_EQ(Read(), "old positions");

  RequestDesktopRefresh(Desktop);
  RunDesktopRefresh(*Desktop, Steps);
  ApplyDesktopRefresh(*Desktop, Steps);
  Fill(Cell(0, 0), "a.txt");
  EXPECT_TRUE(SaveIconPositions(Desktop, Prefix()));
  EXPECT_EQ(Read(), IconPositionsBytes(Desktop));

  EXPECT_FALSE(SaveIconPositions(Desktop, Prefix() + "missing/"));
}

}  // namespace
