#include "desktop/win/ListViewGate.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "StandInDesktop.h"
#include "app/win/ProgramGlobals.h"
#include "desktop/win/DesktopGateWin.h"
#include "desktop/win/ExplorerWindows.h"
#include "render/win/RendererMessages.h"

namespace {

// Set when the GUI thread has released the mutex, if a test gives it.
HANDLE StopOnRelease = nullptr;

LRESULT CALLBACK GuiProc(HWND W, UINT M, WPARAM P, LPARAM L) {
  // Sleeping inside the window procedure keeps this thread from handling messages, which is how a
  // test makes the GUI thread busy.
  if (M == WM_APP) Sleep(static_cast<DWORD>(P));
  if (M == WM_RELEASEHOOKMUTEX) {
    // A mutex can be released only by the thread that owns it, so the worker has to ask for this
    // by message. The handle comes from the window's user data, as this function has no access to
    // the fixture.
    ReleaseMutex(reinterpret_cast<HANDLE>(GetWindowLongPtrA(W, GWLP_USERDATA)));
    if (StopOnRelease != nullptr) SetEvent(StopOnRelease);
    return 0;
  }
  return DefWindowProcA(W, M, P, L);
}

// The program's objects of the hand-over under names of this test run, a GUI
// thread that owns the mutex until asked to release it, and the fake helper.
class HandOverTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs at the same time from sharing objects; the fake helper is given
    // the finished names on its command line.
    const std::string Suffix = std::to_string(GetCurrentProcessId());
    MutexName = "VorlaneTestHookRelease" + Suffix;
    EventName = "VorlaneTestCatch" + Suffix;
    MappingName = "VorlaneTestSharedView" + Suffix;
    // A manual-reset event stays set after a wait, so a test can look at it without consuming it.
    Link.CatchEvent = CreateEventA(nullptr, TRUE, FALSE, EventName.c_str());
    Mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, SharedViewSize,
                                 MappingName.c_str());
    ASSERT_NE(Mapping, nullptr);
    Link.View = static_cast<TSharedAView*>(MapViewOfFile(Mapping, FILE_MAP_WRITE, 0, 0, SharedViewSize));
    ASSERT_NE(Link.View, nullptr);

    HANDLE Started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Gui = std::thread([this, Started] {
      // Created as owned on this thread, because ownership belongs to a thread and the first
      // release has to happen here.
      Link.Mutex = CreateMutexA(nullptr, TRUE, MutexName.c_str());
      WNDCLASSA Class{};
      Class.lpfnWndProc = GuiProc;
      Class.lpszClassName = "VorlaneHandOverGui";
      RegisterClassA(&Class);
      // A message-only window: it receives messages but is never shown.
      Link.MainWindow = CreateWindowExA(0, Class.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        nullptr, nullptr);
      // Stored before Started is set, so no release request can arrive while the window still
      // lacks its mutex.
      SetWindowLongPtrA(Link.MainWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Link.Mutex));
      GuiThreadId = GetCurrentThreadId();
      SetEvent(Started);
      MSG Message;
      while (GetMessageA(&Message, nullptr, 0, 0) > 0) DispatchMessageA(&Message);
      DestroyWindow(Link.MainWindow);
    });
    // The thread fills in Link and GuiThreadId; nothing may read them before this event is set.
    WaitForSingleObject(Started, 10000);
    CloseHandle(Started);
    ASSERT_NE(Link.Mutex, nullptr);
  }

  void TearDown() override {
    // WM_QUIT ends the message loop, after which the thread destroys its own window, as no other
    // thread could do that for it.
    PostThreadMessageA(GuiThreadId, WM_QUIT, 0, 0);
    Gui.join();
    // A serving helper ends only when the mutex is abandoned, which for the
    // test's own thread happens at the end of the run: it is ended here.
    if (Process.hProcess != nullptr && WaitForSingleObject(Process.hProcess, 0) != WAIT_OBJECT_0) {
      TerminateProcess(Process.hProcess, 4);
    }
    EndHelper();
    UnmapViewOfFile(Link.View);
    CloseHandle(Mapping);
    CloseHandle(Link.CatchEvent);
    CloseHandle(Link.Mutex);
  }

  void StartHelper(const std::string& Mode) {
    // Lets a test start a second helper after the first. One that still runs gets 10 s to end by
    // itself and is then terminated.
    EndHelper();
    // The quotes protect a path with spaces. CreateProcessA is given the string's own buffer
    // because the parameter is not const.
    std::string CommandLine = std::string("\"") + VORLANE_FAKE_HELPER + "\" " + Mode + " " + MutexName + " " +
                              EventName + " " + MappingName;
    STARTUPINFOA Startup{};
    Startup.cb = sizeof Startup;
    ASSERT_TRUE(CreateProcessA(VORLANE_FAKE_HELPER, CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &Startup, &Process));
    // The same handle, not a duplicate: EndHelper closes it once and clears both places.
    Link.HelperProcess = Process.hProcess;
  }
  void EndHelper() {
    if (Process.hProcess == nullptr) return;
    if (WaitForSingleObject(Process.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(Process.hProcess, 3);
    CloseHandle(Process.hProcess);
    CloseHandle(Process.hThread);
    Process = PROCESS_INFORMATION{};
    Link.HelperProcess = nullptr;
  }
  std::vector<TListItem> HandOver(DWORD TimeoutMs = HandOverTimeoutMs) {
    return HandOverListView(Link, View, nullptr, TimeoutMs);
  }
  // The expected values follow from the fake helper's formula for record 2: left 100 * 2 + 34 =
  // 234, and bottom 40 for every record.
  void ExpectServed(const std::vector<TListItem>& Items) {
    ASSERT_EQ(Items.size(), 3u);
    EXPECT_EQ(Items[2].Name, u"Item 2");
    EXPECT_EQ(Items[2].IconLeft, 234);
    EXPECT_EQ(Items[2].IconBottom, 40);
  }

  std::string MutexName, EventName, MappingName;
  HANDLE Mapping = nullptr;
  THandOverLink Link;
  std::thread Gui;
  DWORD GuiThreadId = 0;
  PROCESS_INFORMATION Process{};
  // Not a real window: the fake helper clears the request word without using it.
  const HWND View = reinterpret_cast<HWND>(uintptr_t{0x1234});
};

TEST_F(HandOverTest, ServedReadsOneAfterAnother) {
  StartHelper("serve");
  ExpectServed(HandOver());
  // The first read needs the GUI thread's release. From then on the worker takes the mutex back
  // after each read, so the next two start from its own ownership.
  EXPECT_TRUE(Link.WorkerOwnsMutex);
  ExpectServed(HandOver());
  ExpectServed(HandOver());
}

TEST_F(HandOverTest, AHelperThatEndedGivesNoRecordsAndTheNextHelperIsServed) {
  StartHelper("exit");
  // Waits for the end, so the hand-over meets a process that is already gone, not one about to go.
  ASSERT_EQ(WaitForSingleObject(Process.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(HandOver().empty());

  // Without its process to watch, the time bound ends the repeats.
  HANDLE Known = Link.HelperProcess;
  Link.HelperProcess = nullptr;
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_TRUE(HandOver(300).empty());
  // The bound is loose against the 300 ms limit, so that a slow machine does not fail the test.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5));
  Link.HelperProcess = Known;

  StartHelper("serve");
  ExpectServed(HandOver());
}

TEST_F(HandOverTest, AHelperThatEndsDuringAReadGivesNoRecordsAndTheNextHelperIsServed) {
  StartHelper("die-second");
  ExpectServed(HandOver());
  // The helper ends while holding the mutex, with the request word cleared. The three records of
  // the first read still lie in the shared view and must not come back as this read's answer.
  EXPECT_TRUE(HandOver().empty());
  EXPECT_EQ(WaitForSingleObject(Process.hProcess, 10000), WAIT_OBJECT_0);
  StartHelper("serve");
  ExpectServed(HandOver());
}

TEST_F(HandOverTest, ACountBeyond625GivesThe625Records) {
  StartHelper("serve-big");
  // The helper claims 100000 records, but the view has room for MaxListItems; copying by the
  // claimed count would run past its end.
  const std::vector<TListItem> Items = HandOver();
  ASSERT_EQ(Items.size(), static_cast<size_t>(MaxListItems));
  // The name ends in the index modulo 10: 624 gives 4.
  EXPECT_EQ(Items[624].Name, u"Item 4");
}

TEST_F(HandOverTest, AGUIThreadThatDoesNotAnswerBoundsTheFirstHandOver) {
  StartHelper("serve");
  // The GUI thread busy for a while: the release it is asked for waits.
  PostMessageA(Link.MainWindow, WM_APP, 1500, 0);
  // Gives the GUI thread time to start its 1500 ms sleep, so the release request arrives while it
  // is busy.
  Sleep(100);
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_TRUE(HandOver(300).empty());
  // About 1400 ms of the sleep are left at Start, so a shorter time shows that the hand-over gave
  // up before the GUI thread could answer.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(1400));
  // With the normal limit the sleep is waited out, and the link works again after the timed-out
  // attempt.
  ExpectServed(HandOver());
}

// The worker told to stop once it has let the helper have the mutex: it
// takes the mutex back and says the answer was read, so that its end
// abandons the mutex (the helper's sign to end) instead of leaving it free
// with the count in the word, which the helper would serve as a request.
TEST_F(HandOverTest, AStopAfterTheReleaseStillTakesTheMutexBack) {
  StartHelper("serve");
  HANDLE Stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  StopOnRelease = Stop;
  HandOverListView(Link, View, Stop);
  // Cleared before Stop is closed, so a later release does not signal a closed handle.
  StopOnRelease = nullptr;
  EXPECT_TRUE(Link.WorkerOwnsMutex);
  DWORD Elsewhere = WAIT_FAILED;
  // A mutex can be taken again by its owner, so a wait on this thread would succeed and prove
  // nothing. Another thread has to try, and with a timeout of 0 it gets WAIT_TIMEOUT at once when
  // the mutex is owned.
  std::thread([&] {
    Elsewhere = WaitForSingleObject(Link.Mutex, 0);
    // If the probe did get the mutex it gives it back, as ending the thread with it would abandon
    // it.
    if (Elsewhere == WAIT_OBJECT_0 || Elsewhere == WAIT_ABANDONED) ReleaseMutex(Link.Mutex);
  }).join();
  EXPECT_EQ(Elsewhere, static_cast<DWORD>(WAIT_TIMEOUT)) << "the mutex was left free";
  EXPECT_EQ(WaitForSingleObject(Link.CatchEvent, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(Stop);
  ExpectServed(HandOver());
}

// A stop while the helper is in a long read: the worker waits a little
// longer for the mutex, not the whole hand-over's time.
TEST_F(HandOverTest, AStopDuringALongReadEndsTheHandOverWithinASecond) {
  StartHelper("slow");
  HANDLE Stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread Stopper([Stop] {
    Sleep(200);
    SetEvent(Stop);
  });
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_TRUE(HandOverListView(Link, View, Stop).empty());
  const auto Spent = std::chrono::steady_clock::now() - Start;
  Stopper.join();
  CloseHandle(Stop);
  // The stop comes after about 200 ms and the read lasts 4 s. An end between 1 and 2.5 s means the
  // worker allowed the helper some extra time, then left without waiting for the whole read.
  EXPECT_GT(Spent, std::chrono::milliseconds(1000)) << "it did not wait for the helper after the stop";
  EXPECT_LT(Spent, std::chrono::milliseconds(2500));
}

// --- Reading the stand-in desktop's view --------------------------------------

class InProcessReadTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  static void TearDownTestSuite() {
    // Released while COM is still up on this thread; CoUninitialize has to come last.
    ReleaseDesktopGate();
    CoUninitialize();
  }
  void SetUp() override {
    // With a second Progman it would be uncertain which desktop the lookups find.
    ASSERT_EQ(FindWindowW(L"Progman", nullptr), nullptr) << "another desktop is running";
    wchar_t Path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, Path);
    Folder = FromWide(Path);
    for (const std::u16string& Name : Names) {
      // CREATE_ALWAYS accepts files left by an interrupted run, so they do not block the next one.
      HANDLE File = CreateFileW(AsWide(Folder + u"\\" + Name), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(File, INVALID_HANDLE_VALUE);
      CloseHandle(File);
    }
  }
  void TearDown() override {
    // The enumeration fills this global list; clearing it keeps one test's objects from the next.
    ShellObjs.clear();
    for (const std::u16string& Name : Names) DeleteFileW(AsWide(Folder + u"\\" + Name));
  }

  std::u16string Folder;
  // One accented Latin letter, one Cyrillic letter and one plain name: code page 1252 lacks the
  // second and 1251 the first, so a detour through either would damage a name.
  const std::vector<std::u16string> Names = {u"gate caf\u00e9.txt", u"gate \u0416.txt", u"gate plain.txt"};
  std::unique_ptr<TDesktopListItem[]> Records = std::make_unique<TDesktopListItem[]>(MaxListItems);
};

TEST_F(InProcessReadTest, TheViewOfOurBitnessPlacesEveryItemInItsCell) {
  CStandInDesktop Desktop;
  ASSERT_TRUE(Desktop.WaitReady());
  const std::vector<TListItem> Items = ReadListViewInProcess(CStandInDesktop::DefView(), Records.get());
  ASSERT_TRUE(EnumDesktopItems());
  size_t Files = 0;
  // A parsing name that begins with "::{" is a shell object and not a file. rfind from position 0
  // tests just the beginning, and anything but 0 counts as a file.
  for (const TShellObj& Obj : ShellObjs) Files += Obj.ParsingName.rfind(u"::{", 0) != 0;
  ASSERT_EQ(Items.size(), Files);

  // The stand-in puts item i in the 100 x 100 cell (i / Rows, i % Rows).
  const int32_t Rows = GetSystemMetrics(SM_CYSCREEN) / 100;
  // The matching works on a copy, so the comparisons below use the records as they were read.
  std::vector<TListItem> Matched = Items;
  TIconGrid Grid;
  MatchDesktopItems(ShellObjs, Matched, CommonDesktopPath(), TGridGeometry{20, Rows, 100, 100}, Grid);
  int Linked = 0;
  for (const TShellObj& Obj : ShellObjs) {
    // A negative index means that no list item was matched, as for the shell objects that the view
    // does not show.
    if (Obj.ListIndex < 0) continue;
    ++Linked;
    EXPECT_EQ(Items[Obj.ListIndex].Name, Obj.DisplayName);
    // Columns fill from top to bottom: on a screen 1080 high Rows is 10, so item 23 belongs in
    // column 2, row 3.
    EXPECT_EQ(Obj.Column, Obj.ListIndex / Rows);
    EXPECT_EQ(Obj.Row, Obj.ListIndex % Rows);
  }
  EXPECT_EQ(Linked, static_cast<int>(Files));
  for (const std::u16string& Name : Names) {
    bool Found = false;
    // The item's text need only be the beginning of the file name, which allows for a view that
    // hides extensions.
    for (const TListItem& Item : Items) Found = Found || Name.rfind(Item.Name, 0) == 0;
    EXPECT_TRUE(Found);
  }
}

TEST_F(InProcessReadTest, TheViewOfTheOtherBitnessGivesNoRecordsAndKeepsRunning) {
  const std::string Other = VORLANE_OTHER_DESKTOP_PROGRAM;
  if (GetFileAttributesA(Other.c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "the other bitness's tree is not built: " << Other;
  }
  CStandInDesktop Desktop("", Other);
  ASSERT_TRUE(Desktop.WaitReady());
  // List-view item structures contain a pointer, so their layout differs between 32 and 64 bits;
  // such a view has to give no records rather than misread ones.
  EXPECT_TRUE(ReadListViewInProcess(CStandInDesktop::DefView(), Records.get()).empty());
  EXPECT_EQ(Desktop.ExitCode(200), STILL_ACTIVE);
}

TEST_F(InProcessReadTest, TheProgramsReadWithoutTheHelperAfterTheShellsNotice) {
  CStandInDesktop Desktop;
  ASSERT_TRUE(Desktop.WaitReady());
  Helper.Reset();
  // Helper borrows the fixture's buffer, so it is reset again below before the fixture frees the
  // records.
  Helper.ListItems = Records.get();
  ExplorerWindows.DefViewWindow = CStandInDesktop::DefView();
  EXPECT_EQ(RefreshAndReadListView().size(), ReadListViewInProcess(ExplorerWindows.DefViewWindow, Records.get()).size());
  EXPECT_GE(ReadDesktopListView().size(), Names.size());
  // A stop during the pause reads nothing.
  HANDLE Stop = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  // The event is created already set, so the stop is there before the pause begins.
  EXPECT_TRUE(RefreshAndReadListView(Stop).empty());
  CloseHandle(Stop);
  Helper.Reset();
  ExplorerWindows.Reset();
}

// The 32-bit program's hand-over with the real 64-bit helper reading the
// 64-bit stand-in, under the program's own object names.
TEST_F(InProcessReadTest, TheHelperServesTheWorkersHandOvers) {
  const std::string Program = VORLANE_HELPER_PROGRAM;
  const std::string Other = VORLANE_OTHER_DESKTOP_PROGRAM;
  if (Program.empty() || GetFileAttributesA(Program.c_str()) == INVALID_FILE_ATTRIBUTES ||
      GetFileAttributesA(Other.c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "needs the 64-bit tree's helper and stand-in, from the 32-bit tree";
  }
  CStandInDesktop Desktop("", Other);
  ASSERT_TRUE(Desktop.WaitReady());
  ASSERT_TRUE(EnumDesktopItems());
  size_t Files = 0;
  for (const TShellObj& Obj : ShellObjs) Files += Obj.ParsingName.rfind(u"::{", 0) != 0;

  THandOverLink Link;
  // The real helper gets no names on its command line, unlike the fake one, so the objects have to
  // exist under the program's own names before it starts.
  Link.CatchEvent = CreateEventA(nullptr, TRUE, FALSE, CatchEventName);
  HANDLE Mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, SharedViewSize,
                                      SharedViewName);
  ASSERT_NE(Mapping, nullptr);
  Link.View = static_cast<TSharedAView*>(MapViewOfFile(Mapping, FILE_MAP_WRITE, 0, 0, SharedViewSize));
  // The GUI thread owns the mutex from its creation until the first hand-over.
  HANDLE Started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD GuiId = 0;
  std::thread Gui([&] {
    Link.Mutex = CreateMutexA(nullptr, TRUE, HookReleaseMutexName);
    WNDCLASSA Class{};
    Class.lpfnWndProc = GuiProc;
    Class.lpszClassName = "VorlaneHelperHandOverGui";
    RegisterClassA(&Class);
    Link.MainWindow =
        CreateWindowExA(0, Class.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(Link.MainWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Link.Mutex));
    GuiId = GetCurrentThreadId();
    SetEvent(Started);
    MSG Message;
    while (GetMessageA(&Message, nullptr, 0, 0) > 0) DispatchMessageA(&Message);
    DestroyWindow(Link.MainWindow);
  });
  WaitForSingleObject(Started, 10000);
  CloseHandle(Started);

  std::string CommandLine = "\"" + Program + "\"";
  STARTUPINFOA Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  ASSERT_TRUE(CreateProcessA(Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &Startup, &Process));
  Link.HelperProcess = Process.hProcess;

  // The worker's thread ends owning the mutex: the helper then finds it
  // abandoned and ends, as when the program ends.
  std::vector<TListItem> First, Second;
  std::thread Worker([&] {
    // Both reads run on one thread because the mutex belongs to a thread: the first obtains it
    // through the GUI thread, the second already owns it.
    First = HandOverListView(Link, CStandInDesktop::DefView());
    Second = HandOverListView(Link, CStandInDesktop::DefView());
  });
  Worker.join();
  DWORD Code = STILL_ACTIVE;
  // Code keeps STILL_ACTIVE if the helper has not ended within 20 s. It is then terminated, and
  // the check for 0 below fails.
  if (WaitForSingleObject(Process.hProcess, 20000) == WAIT_OBJECT_0) GetExitCodeProcess(Process.hProcess, &Code);
  if (Code == STILL_ACTIVE) TerminateProcess(Process.hProcess, 4);
  PostThreadMessageA(GuiId, WM_QUIT, 0, 0);
  Gui.join();

  EXPECT_EQ(Code, 0u);
  ASSERT_EQ(First.size(), Files);
  const int32_t Rows = GetSystemMetrics(SM_CYSCREEN) / 100;
  for (size_t i = 0; i < First.size(); ++i) {
    // An icon lies inside its 100-pixel cell, so the division drops its offset there: with 10
    // rows, item 23 has a left edge from 200 to 299 and a top from 300 to 399.
    EXPECT_EQ(First[i].IconLeft / 100, static_cast<int32_t>(i) / Rows);
    EXPECT_EQ(First[i].IconTop / 100, static_cast<int32_t>(i) % Rows);
    EXPECT_EQ(First[i].Name, Second[i].Name);
  }
  for (const std::u16string& Name : Names) {
    bool Found = false;
    for (const TListItem& Item : First) Found = Found || Name.rfind(Item.Name, 0) == 0;
    EXPECT_TRUE(Found);
  }
  CloseHandle(Process.hProcess);
  CloseHandle(Process.hThread);
  UnmapViewOfFile(Link.View);
  CloseHandle(Mapping);
  CloseHandle(Link.CatchEvent);
  CloseHandle(Link.Mutex);
}

TEST(ListViewGate, NoViewGivesNoRecords) {
  auto Records = std::make_unique<TDesktopListItem[]>(MaxListItems);
  EXPECT_TRUE(ReadListViewInProcess(nullptr, Records.get()).empty());
  // A valid window that is not a desktop view is treated like no window at all.
  EXPECT_TRUE(ReadListViewInProcess(GetDesktopWindow(), Records.get()).empty());
  // An empty link has no mutex, event or shared memory; with a null view the call must return
  // without needing them.
  THandOverLink Nothing;
  EXPECT_TRUE(HandOverListView(Nothing, nullptr).empty());
}

}  // namespace
