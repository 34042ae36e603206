// The refresh worker and the directory watcher on a real folder under Wine:
// new, deleted and renamed files reach the grid; a file in a subfolder adds
// nothing; changes made while the scene is locked overflow the watcher's
// buffer and come back through a full refresh.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop/SDesktop.h"
#include "desktop/DirectoryWatch.h"
#include "desktop/LeafDeskIcon.h"
#include "desktop/LeafDeskIconSlot.h"
#include "desktop/win/DesktopThreads.h"
#include "render/FrameState.h"
#include "render/Texture.h"
#include "scene/ESubB.h"

namespace {

// Items are the folder's files by name; no lists, no icons.
class CFolderShell : public CWatchShell {
 public:
  explicit CFolderShell(std::string Folder) : Folder(std::move(Folder)) {}
  std::string ToCodePage(const std::u16string& Name) override {
    const std::wstring W(Name.begin(), Name.end());
    // The first call only measures. The length is passed explicitly, so N counts no terminator; an
    // empty name makes both calls return 0 and gives an empty string.
    const int N = WideCharToMultiByte(CP_ACP, 0, W.c_str(), static_cast<int>(W.size()), nullptr, 0, nullptr, nullptr);
    std::string Out(static_cast<size_t>(N), '\0');
    WideCharToMultiByte(CP_ACP, 0, W.c_str(), static_cast<int>(W.size()), Out.data(), N, nullptr, nullptr);
    return Out;
  }
  // A name counts as an item only while the file or folder exists, so one that has vanished since
  // its change was reported is refused.
  bool ItemFromName(const std::string& Name, TWatchItem& Item) override {
    if (GetFileAttributesA((Folder + Name).c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    // With no icon and no id list in the item, ReleaseItem has nothing to free.
    Item = {Name, Name, Folder + Name, nullptr, nullptr, {}, {}};
    return true;
  }
  bool ItemFromList(TItemIdList, TWatchItem&) override { return false; }
  void ReleaseItem(TWatchItem&) override {}
  std::string Folder;
};

// A refresh that lists the folder and fills the cells in that order.
class CFolderSteps : public CDesktopRefreshSteps {
 public:
  explicit CFolderSteps(std::string Folder) : Folder(std::move(Folder)) {}
  // Only notes names and leaves the desktop alone, so it needs no scene lock; Fill does the part
  // that changes cells.
  void Gather(CDesktop1&) override {
    ++Gathered;
    Names.clear();
    WIN32_FIND_DATAA Data;
    HANDLE Find = FindFirstFileA((Folder + "*").c_str(), &Data);
    // A folder that cannot be listed leaves Names empty, and the refresh then fills no cell.
    if (Find == INVALID_HANDLE_VALUE) return;
    do {
      const std::string N = Data.cFileName;
      if (N != "." && N != "..") Names.push_back(N);
    } while (FindNextFileA(Find, &Data));
    FindClose(Find);
  }
  void Fill(CDesktop1& Desktop) override {
    for (const std::string& N : Names) {
      // Setting a leaf's data makes it non-empty, so the next search finds another cell. Once the
      // grid is full, the remaining names are dropped.
      if (CLeafDeskIcon1* Leaf = FindEmptyIcon(&Desktop)) SetDeskIconData(Leaf, N, N, nullptr, nullptr, Folder + N);
    }
    Names.clear();
  }
  std::string Folder;
  // Passes from Gather to Fill without a lock of its own, so the two must not overlap.
  std::vector<std::string> Names;
  std::atomic<int> Gathered{0};
};

class DesktopThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char Temp[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, Temp), 0u);
    Folder = std::string(Temp) + "vorlane-watch-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(Folder.c_str(), nullptr);
    CLeafDeskIcon::Create();
    // The picture is a member of the fixture, so TearDown must not delete it along with the node.
    DeskIconNode->DefaultPicture = &DefaultPicture;
    CLeafDeskIconSlotB::Create();
    CDesktop::Create();
    Desktop = NewDesktop(DesktopNode, "Desktop");
    // 30 * 75 pixels at a spacing of 75 give 30 x 30 = 900 cells, room enough for the 600 files of
    // the overflow test.
    SizeIconGrid(30 * 75, 30 * 75, 75, 75);
    BuildIconGrid(Desktop, nullptr);
  }
  void TearDown() override {
    // The threads must end first: they work on the desktop freed next, and the watcher is watching
    // the folder removed last.
    Threads.reset();
    Free(Desktop);
    delete DeskIconNode;
    delete IconSlotNode;
    delete DesktopNode;
    RemoveTree(Folder);
  }

  // Windows removes only empty directories, so the contents go first, subfolders by recursion. Dir
  // must end in a backslash because names are appended to it directly.
  static void RemoveTree(const std::string& Dir) {
    WIN32_FIND_DATAA Data;
    HANDLE Find = FindFirstFileA((Dir + "*").c_str(), &Data);
    if (Find != INVALID_HANDLE_VALUE) {
      do {
        const std::string N = Data.cFileName;
        // Following ".." would climb out of the test folder and delete what lies beside it.
        if (N == "." || N == "..") continue;
        if ((Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          RemoveTree(Dir + N + "\\");
        } else {
          DeleteFileA((Dir + N).c_str());
        }
      } while (FindNextFileA(Find, &Data));
      FindClose(Find);
    }
    RemoveDirectoryA(Dir.c_str());
  }

  // CREATE_NEW fails if the name exists, so a leftover file is noticed. A failed assertion leaves
  // only this helper; the calling test goes on.
  void MakeFile(const std::string& Name) {
    HANDLE H = CreateFileA((Folder + Name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(H, INVALID_HANDLE_VALUE) << Name;
    CloseHandle(H);
  }

  // Both folders must be set before this call, since the threads use Shell and Steps from here on.
  void Start() {
    Threads = std::make_unique<CDesktopThreads>(*Desktop, Steps, Shell);
    ASSERT_TRUE(Threads->StartRefreshWorker());
    ASSERT_TRUE(Threads->StartWatcher(Folder));
  }

  // Takes the scene lock because the watcher changes cells from its own thread. A set lets tests
  // compare names whatever cells they landed in.
  std::set<std::string> Shown() {
    const std::lock_guard Lock(SceneLock);
    std::set<std::string> Names;
    for (CLightB* R = Desktop->ChildHead; R != nullptr; R = R->NextSibling)
      for (CLightB* S = R->ChildHead; S != nullptr; S = S->NextSibling) {
        auto* Leaf = static_cast<CLeafDeskIcon1*>(S->ChildHead);
        if (!IsEmptyIcon(Leaf)) Names.insert(Leaf->Name);
      }
    return Names;
  }

  // Plays the frame: applies finished refreshes until Done or the time-out.
  bool WaitFor(const std::function<bool()>& Done, int Milliseconds = 10000) {
    // Counts only the sleeps, so the real wait can be longer than the time-out. The scene lock is
    // released before Done runs, as Done may take it through Shown.
    for (int Waited = 0; Waited < Milliseconds; Waited += 10) {
      if (Threads->ResultsReady()) {
        const std::lock_guard Lock(SceneLock);
        Threads->ApplyRefresh();
      }
      if (Done()) return true;
      Sleep(10);
    }
    return false;
  }

  CFrameState Frame;
  TTexture DefaultPicture{};
  CDesktop1* Desktop = nullptr;
  std::string Folder;
  CFolderShell Shell{""};
  CFolderSteps Steps{""};
  // Declared last and so destroyed first, before the Shell and Steps that the threads use.
  std::unique_ptr<CDesktopThreads> Threads;
};

TEST_F(DesktopThreadsTest, TheWatcherFollowsNewDeletedAndRenamedFiles) {
  Shell.Folder = Steps.Folder = Folder;
  MakeFile("first.txt");
  Start();
  Threads->RequestRefresh();
  ASSERT_TRUE(WaitFor([this] { return Shown() == std::set<std::string>{"first.txt"}; }));

  MakeFile("new.txt");
  ASSERT_TRUE(WaitFor([this] { return Shown().count("new.txt") == 1; }));
  // Kept to show below that the rename changes this very leaf in place and that the deletion
  // empties it.
  CLeafDeskIcon1* Cell = FindIconByPath(Desktop, Folder + "new.txt");
  ASSERT_NE(Cell, nullptr);
  ASSERT_TRUE(MoveFileA((Folder + "new.txt").c_str(), (Folder + "renamed.txt").c_str()));
  ASSERT_TRUE(WaitFor([this] { return Shown().count("renamed.txt") == 1; }));
  EXPECT_EQ(FindIconByPath(Desktop, Folder + "renamed.txt"), Cell) << "a renamed item keeps its cell";
  EXPECT_EQ(Shown().count("new.txt"), 0u);

  ASSERT_TRUE(CreateDirectoryA((Folder + "sub").c_str(), nullptr));
  MakeFile("sub\\inner.txt");
  // Made after inner.txt, so once the marker is shown the earlier change has been handled too, and
  // its absence is a real result rather than a matter of waiting too briefly.
  MakeFile("marker.txt");
  ASSERT_TRUE(WaitFor([this] { return Shown().count("marker.txt") == 1; }));
  EXPECT_EQ(Shown(), (std::set<std::string>{"first.txt", "renamed.txt", "sub", "marker.txt"}));

  ASSERT_TRUE(DeleteFileA((Folder + "renamed.txt").c_str()));
  ASSERT_TRUE(WaitFor([this] { return Shown().count("renamed.txt") == 0; }));
  EXPECT_TRUE(IsEmptyIcon(Cell));
  EXPECT_TRUE(Threads->Stop(3000));
}

TEST_F(DesktopThreadsTest, ChangesMadeWhileTheSceneIsLockedComeBackByARefresh) {
  Shell.Folder = Steps.Folder = Folder;
  Start();
  Threads->RequestRefresh();
  // Waits for the first refresh to be applied, so that it cannot be the one that brings in the
  // files made below.
  ASSERT_TRUE(WaitFor([this] { return Desktop->GridFilled.load(); }));
  constexpr int Files = 600;
  {
    const std::lock_guard Lock(SceneLock);
    // The watcher cannot update the grid while the lock is held, so changes pile up. From number
    // 100 on a name has 50 characters, 100 bytes in UTF-16, which makes nearly 60000 bytes for 600
    // names alone.
    for (int I = 0; I < Files; ++I) MakeFile("a file with a long name to fill the buffer " + std::to_string(I) + ".txt");
  }
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitFor([this] { return Shown().size() == Files; }, 20000)) << Shown().size() << " shown";
  const auto Ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Start);
  std::printf("%d files after the lock: all shown in %lld ms, %d refreshes\n", Files,
              static_cast<long long>(Ms.count()), Steps.Gathered.load());
  // The first gather is the one requested above. Changes taken one by one would not raise the
  // count, so a second shows that a full refresh ran.
  EXPECT_GE(Steps.Gathered, 2) << "the overflow asked for a refresh";
  EXPECT_TRUE(Threads->Stop(3000));
}

TEST_F(DesktopThreadsTest, AFolderThatCannotBeOpenedEndsOnlyTheWatcher) {
  Shell.Folder = Steps.Folder = Folder;
  Threads = std::make_unique<CDesktopThreads>(*Desktop, Steps, Shell);
  // The failed watcher must not hold back the worker: it still starts, fills the grid, and Stop
  // succeeds with the worker alone.
  EXPECT_FALSE(Threads->StartWatcher(Folder + "missing\\"));
  EXPECT_TRUE(Threads->StartRefreshWorker());
  Threads->RequestRefresh();
  EXPECT_TRUE(WaitFor([this] { return Desktop->GridFilled.load(); }));
  EXPECT_TRUE(Threads->Stop(3000));
}

}  // namespace
