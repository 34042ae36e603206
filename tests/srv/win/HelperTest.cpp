// The 64-bit helper in real processes: this 32-bit test plays the main
// program (a GUI thread that makes the objects and owns the mutex first, a
// refresh worker that does the hand-overs and keeps the mutex between them),
// the 64-bit stand-in plays Explorer, and the helper is started by the
// shell's "open" as the program starts it.
//
// The test needs a HOME of its own (ctest gives it one): it fills the
// Desktop folder that the stand-in lists, and starts from an empty one.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ProcessExit.h"
#include "StandInDesktop.h"
#include "shared/HelperProtocol.h"
#include "shared/win/WorkerThread.h"

namespace {

constexpr UINT WM_RELEASEHOOKMUTEX = WM_USER + 2;
constexpr unsigned char Poison = 0xA5;
constexpr DWORD ExitWaitMs = 20000;

std::wstring Widen(const std::string& Text) {
  const int Length = MultiByteToWideChar(CP_ACP, 0, Text.c_str(), -1, nullptr, 0);
  std::wstring Wide(Length > 0 ? Length - 1 : 0, L'\0');
  MultiByteToWideChar(CP_ACP, 0, Text.c_str(), -1, Wide.data(), Length);
  return Wide;
}

std::wstring TestFolder() {
  wchar_t Path[MAX_PATH];
  const DWORD Length = GetModuleFileNameW(nullptr, Path, MAX_PATH);
  std::wstring Folder(Path, Length);
  return Folder.substr(0, Folder.find_last_of(L'\\'));
}

bool Exists(const std::wstring& Path) { return GetFileAttributesW(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A folder beside the test holding the helper, with or without the hook library.
std::wstring HelperFolder(bool WithHook) {
  const std::wstring Folder = TestFolder() + (WithHook ? L"\\helper-hooked" : L"\\helper-bare");
  CreateDirectoryW(Folder.c_str(), nullptr);
  CopyFileW(Widen(VORLANE_HELPER_PROGRAM).c_str(), (Folder + L"\\Vorlanesrv.exe").c_str(), FALSE);
  const std::wstring Hook = Folder + L"\\VorlaneHook64.dll";
  if (WithHook) {
    CopyFileW(Widen(VORLANE_HOOK64_LIBRARY).c_str(), Hook.c_str(), FALSE);
  } else {
    DeleteFileW(Hook.c_str());
  }
  return Folder;
}

// The helper as the program starts it: the shell's "open" with no arguments.
class CHelper {
 public:
  explicit CHelper(const std::wstring& Folder) {
    SHELLEXECUTEINFOW Execute{};
    Execute.cbSize = sizeof Execute;
    Execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    Execute.lpVerb = L"open";
    const std::wstring Program = Folder + L"\\Vorlanesrv.exe";
    Execute.lpFile = Program.c_str();
    Execute.lpParameters = L"";
    Execute.lpDirectory = Folder.c_str();
    Execute.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&Execute);
    Result = reinterpret_cast<INT_PTR>(Execute.hInstApp);
    Process = Execute.hProcess;
  }
  ~CHelper() {
    if (Process == nullptr) return;
    // A test that failed half-way may leave it waiting for a program that is gone.
    if (WaitForSingleObject(Process, 5000) != WAIT_OBJECT_0) TerminateProcess(Process, 3);
    CloseHandle(Process);
  }
  CHelper(const CHelper&) = delete;
  CHelper& operator=(const CHelper&) = delete;

  // The exit code once it ended within the time, else STILL_ACTIVE; Spent
  // tells how long the wait took.
  DWORD ExitCode(DWORD Milliseconds, ULONGLONG* Spent = nullptr) const {
    return ExitCodeWithin(Process, Milliseconds, Spent);
  }

  INT_PTR Result = 0;
  HANDLE Process = nullptr;
};

struct THandOver {
  bool Taken = false;      // the worker got the mutex back
  bool Abandoned = false;  // ... because the helper ended holding it
  int Attempts = 0;
  ULONGLONG Milliseconds = 0;
  uint32_t Count = 0;
  std::vector<TDesktopListItem> Records;
};

// The main program's side: the objects made by a GUI thread that owns the
// mutex until the first hand-over, and a refresh worker that keeps it after.
class CMainProgram {
 public:
  CMainProgram() : Gui(CWorkerThread::TFailure::Quiet), Worker(CWorkerThread::TFailure::Quiet) {
    Made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    Gui.Start([this](const CWorkerThread::TContext& Context) { RunGui(Context); });
    WaitForSingleObject(Made, 10000);
    Worker.Start([this](const CWorkerThread::TContext& Context) {
      while (Context.WaitForWake() == CWorkerThread::TWait::Woken) {
        Job();
        SetEvent(Done);
      }
    });
  }
  ~CMainProgram() {
    Worker.Stop(5000);
    Gui.Stop(5000);
    if (View) UnmapViewOfFile(View);
    for (HANDLE Handle : {Mapping, CatchEvent, Mutex, Made, Done}) {
      if (Handle) CloseHandle(Handle);
    }
  }
  CMainProgram(const CMainProgram&) = delete;
  CMainProgram& operator=(const CMainProgram&) = delete;

  bool Ready() const { return Mutex && CatchEvent && View && Window; }

  // One hand-over on the worker, repeated while the helper has not served
  // it; SetCaught false ends it without telling the helper the answer was read.
  THandOver HandOver(HWND DefView, bool SetCaught = true) {
    THandOver Result;
    std::memset(View->Items, Poison, sizeof View->Items);
    const ULONGLONG Start = GetTickCount64();
    RunOnWorker([&] {
      const auto Request = static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(DefView));
      do {
        ++Result.Attempts;
        View->RequestWord = Request;
        ResetEvent(CatchEvent);
        if (WorkerOwnsMutex) {
          ReleaseMutex(Mutex);
        } else {
          SendMessageW(Window, WM_RELEASEHOOKMUTEX, 1, 0);
        }
        Sleep(15);
        const DWORD Taken = WaitForSingleObject(Mutex, 15000);
        Result.Taken = Taken == WAIT_OBJECT_0 || Taken == WAIT_ABANDONED;
        Result.Abandoned = Taken == WAIT_ABANDONED;
        if (!Result.Taken) return;
        WorkerOwnsMutex = true;
        Result.Count = View->RequestWord;
        if (SetCaught) SetEvent(CatchEvent);
      } while (Result.Count == Request && Result.Attempts < 100);
      Result.Records.assign(View->Items, View->Items + MaxListItems);
    });
    Result.Milliseconds = GetTickCount64() - Start;
    return Result;
  }

  // The threads end the way the program's do; a mutex one of them owns is abandoned.
  void EndWorker() { Worker.Stop(5000); }
  void EndGui() { Gui.Stop(5000); }

  HWND Window = nullptr;

 private:
  template <class F>
  void RunOnWorker(F&& Body) {
    Job = std::forward<F>(Body);
    Worker.Wake();
    WaitForSingleObject(Done, 60000);
  }

  static LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
    if (Message == WM_RELEASEHOOKMUTEX) {
      auto* Self = reinterpret_cast<CMainProgram*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
      ReleaseMutex(Self->Mutex);
      return 0;
    }
    return DefWindowProcW(Window, Message, WParam, LParam);
  }

  void RunGui(const CWorkerThread::TContext& Context) {
    Mutex = CreateMutexA(nullptr, TRUE, HookReleaseMutexName);
    CatchEvent = CreateEventA(nullptr, TRUE, FALSE, CatchEventName);
    Mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, SharedViewSize,
                                 SharedViewName);
    if (Mapping) View = static_cast<TSharedAView*>(MapViewOfFile(Mapping, FILE_MAP_WRITE, 0, 0, SharedViewSize));
    WNDCLASSW Class{};
    Class.lpfnWndProc = WindowProc;
    Class.hInstance = GetModuleHandleW(nullptr);
    Class.lpszClassName = L"VorlaneTestMainWindow";
    RegisterClassW(&Class);
    Window = CreateWindowExW(0, Class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             Class.hInstance, nullptr);
    if (Window) SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetEvent(Made);
    HANDLE Stop = Context.StopEvent();
    while (MsgWaitForMultipleObjects(1, &Stop, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
      MSG Message;
      while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&Message);
    }
    if (Window) DestroyWindow(Window);
  }

  CWorkerThread Gui;
  CWorkerThread Worker;
  HANDLE Made = nullptr;
  HANDLE Done = nullptr;
  std::function<void()> Job;
  bool WorkerOwnsMutex = false;
  HANDLE Mutex = nullptr;
  HANDLE CatchEvent = nullptr;
  HANDLE Mapping = nullptr;
  TSharedAView* View = nullptr;
};

std::wstring DesktopFolder() {
  wchar_t Folder[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, Folder))) {
    return {};
  }
  return Folder;
}

std::vector<std::wstring> FolderEntries(const std::wstring& Folder) {
  std::vector<std::wstring> Names;
  WIN32_FIND_DATAW Entry;
  HANDLE Search = FindFirstFileW((Folder + L"\\*").c_str(), &Entry);
  if (Search == INVALID_HANDLE_VALUE) return Names;
  do {
    const std::wstring Name = Entry.cFileName;
    if (Name != L"." && Name != L"..") Names.push_back(Name);
  } while (FindNextFileW(Search, &Entry));
  FindClose(Search);
  return Names;
}

// Files of the test in the Desktop folder, there while the object lives.
class CDesktopFiles {
 public:
  explicit CDesktopFiles(std::vector<std::wstring> FileNames) : Names(std::move(FileNames)) {
    for (const std::wstring& Name : Names) {
      HANDLE File = CreateFileW((Folder + L"\\" + Name).c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
    }
  }
  ~CDesktopFiles() {
    for (const std::wstring& Name : Names) DeleteFileW((Folder + L"\\" + Name).c_str());
  }
  CDesktopFiles(const CDesktopFiles&) = delete;
  CDesktopFiles& operator=(const CDesktopFiles&) = delete;

  const std::wstring Folder = DesktopFolder();
  const std::vector<std::wstring> Names;
};

bool Untouched(const TDesktopListItem& Record) {
  const auto* Bytes = reinterpret_cast<const unsigned char*>(&Record);
  return std::all_of(Bytes, Bytes + sizeof Record, [](unsigned char Byte) { return Byte == Poison; });
}

std::wstring NameOf(const TDesktopListItem& Record) {
  const char16_t* End = std::find(Record.Name, Record.Name + ListItemNameUnits, u'\0');
  if (!std::all_of(End, Record.Name + ListItemNameUnits, [](char16_t Unit) { return Unit == 0; })) {
    return L"<not zeroed>";
  }
  return std::wstring(reinterpret_cast<const wchar_t*>(Record.Name), reinterpret_cast<const wchar_t*>(End));
}

// The answer holds every file of the Desktop, each record where the stand-in
// placed its item: item i in the 100 x 100 cell (i / Rows, i % Rows).
void ExpectItems(const THandOver& Answer, const std::vector<std::wstring>& Files, size_t Expected) {
  ASSERT_TRUE(Answer.Taken);
  EXPECT_FALSE(Answer.Abandoned);
  std::printf("%zu items served in %llu ms, %d hand-over attempt(s)\n", Expected, Answer.Milliseconds,
              Answer.Attempts);
  ASSERT_EQ(Answer.Count, Expected);
  const int Rows = GetSystemMetrics(SM_CYSCREEN) / 100;
  std::set<std::wstring> Names;
  for (size_t i = 0; i < Expected; ++i) {
    SCOPED_TRACE(i);
    const TDesktopListItem& Record = Answer.Records[i];
    const int Column = static_cast<int>(i) / Rows;
    const int Row = static_cast<int>(i) % Rows;
    Names.insert(NameOf(Record));
    EXPECT_EQ(Record.IconLeft / 100, Column);
    EXPECT_EQ(Record.IconTop / 100, Row);
    EXPECT_LT(Record.IconLeft, Record.IconRight);
    EXPECT_LT(Record.IconTop, Record.IconBottom);
    EXPECT_EQ(Record.Kind, 0);
    EXPECT_EQ(Record.Match, -1);
    if (testing::Test::HasFailure()) return;
  }
  EXPECT_EQ(Names.size(), Expected) << "names repeated";
  if (Expected == Files.size()) {
    EXPECT_EQ(Names, std::set<std::wstring>(Files.begin(), Files.end()));
  } else {
    for (const std::wstring& Name : Names) {
      EXPECT_NE(std::find(Files.begin(), Files.end(), Name), Files.end());
    }
  }
  if (Expected < static_cast<size_t>(MaxListItems)) {
    EXPECT_TRUE(Untouched(Answer.Records[Expected]));
  }
}

class HelperTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!Exists(Widen(VORLANE_HELPER_PROGRAM)) || !Exists(Widen(VORLANE_DESKTOP_PROGRAM))) {
      GTEST_SKIP() << "the 64-bit tree is not built: " << VORLANE_HELPER_PROGRAM;
    }
    ASSERT_FALSE(DesktopFolder().empty());
    ASSERT_TRUE(FolderEntries(DesktopFolder()).empty()) << "the Desktop of the test's own HOME must start empty";
    ASSERT_EQ(FindWindowW(L"Progman", nullptr), nullptr) << "another desktop is running";
  }
};

const std::vector<std::wstring> ScriptNames = {L"\u00C4rger.txt", L"\u65E5\u672C\u8A9E.txt",
                                               L"Notes.txt"};

TEST_F(HelperTest, ServesEveryHandOverUntilTheWorkerEnds) {
  CMainProgram Program;
  ASSERT_TRUE(Program.Ready());
  CHelper Helper(HelperFolder(true));
  EXPECT_GT(Helper.Result, 32) << "the shell's open of the 64-bit helper";
  std::printf("shell open of the helper: %d\n", static_cast<int>(Helper.Result));
  ASSERT_NE(Helper.Process, nullptr);

  {
    CDesktopFiles Files(ScriptNames);
    CStandInDesktop Desktop;
    ASSERT_TRUE(Desktop.WaitReady());
    SCOPED_TRACE("three names of any script");
    ExpectItems(Program.HandOver(CStandInDesktop::DefView()), ScriptNames, 3);
  }
  {
    CStandInDesktop Desktop;
    ASSERT_TRUE(Desktop.WaitReady());
    SCOPED_TRACE("an empty Desktop");
    ExpectItems(Program.HandOver(CStandInDesktop::DefView()), {}, 0);
  }
  {
    std::vector<std::wstring> Many;
    for (int i = 0; i < 700; ++i) Many.push_back(L"Item " + std::to_wstring(1000 + i) + L".txt");
    CDesktopFiles Files(Many);
    CStandInDesktop Desktop;
    ASSERT_TRUE(Desktop.WaitReady());
    SCOPED_TRACE("700 items");
    ExpectItems(Program.HandOver(CStandInDesktop::DefView()), Many, MaxListItems);
  }
  EXPECT_EQ(Helper.ExitCode(0), STILL_ACTIVE);
  // The worker keeps the mutex between reads: its end abandons it.
  Program.EndWorker();
  ULONGLONG Spent = 0;
  EXPECT_EQ(Helper.ExitCode(ExitWaitMs, &Spent), 0u);
  std::printf("helper ended %llu ms after the worker\n", Spent);
}

TEST_F(HelperTest, ServesWithoutTheHookLibraryAndOutlivesNoProgram) {
  CMainProgram Program;
  ASSERT_TRUE(Program.Ready());
  CHelper Helper(HelperFolder(false));
  ASSERT_NE(Helper.Process, nullptr);
  CDesktopFiles Files(ScriptNames);
  CStandInDesktop Desktop;
  ASSERT_TRUE(Desktop.WaitReady());
  ExpectItems(Program.HandOver(CStandInDesktop::DefView()), ScriptNames, 3);
  // The worker takes the answer and ends before it says so: the helper's
  // wait for that is bounded, and then the abandoned mutex ends it.
  ExpectItems(Program.HandOver(CStandInDesktop::DefView(), false), ScriptNames, 3);
  Program.EndWorker();
  ULONGLONG Spent = 0;
  EXPECT_EQ(Helper.ExitCode(ExitWaitMs, &Spent), 0u);
  std::printf("helper ended %llu ms after a worker that never set the event\n", Spent);
}

TEST_F(HelperTest, EndsWithZeroWhenTheProgramEndsBeforeTheFirstRequest) {
  CMainProgram Program;
  ASSERT_TRUE(Program.Ready());
  CHelper Helper(HelperFolder(true));
  ASSERT_NE(Helper.Process, nullptr);
  Sleep(500);
  EXPECT_EQ(Helper.ExitCode(0), STILL_ACTIVE);
  Program.EndGui();
  EXPECT_EQ(Helper.ExitCode(ExitWaitMs), 0u);
}

TEST_F(HelperTest, ARequestForAWindowWithoutAListViewEndsItWithOne) {
  CMainProgram Program;
  ASSERT_TRUE(Program.Ready());
  CHelper Helper(HelperFolder(true));
  ASSERT_NE(Helper.Process, nullptr);
  const THandOver Answer = Program.HandOver(Program.Window);
  EXPECT_TRUE(Answer.Taken);
  EXPECT_TRUE(Answer.Abandoned) << "the helper ended holding the mutex";
  EXPECT_EQ(Answer.Count, 0u) << "the request word was not cleared";
  EXPECT_TRUE(Untouched(Answer.Records[0]));
  EXPECT_EQ(Helper.ExitCode(ExitWaitMs), 1u);
}

TEST_F(HelperTest, WithoutTheProgramsObjectsItEndsWithOneAtOnce) {
  CHelper Helper(HelperFolder(true));
  ASSERT_NE(Helper.Process, nullptr);
  ULONGLONG Spent = 0;
  EXPECT_EQ(Helper.ExitCode(ExitWaitMs, &Spent), 1u);
  std::printf("helper without objects ended after %llu ms\n", Spent);
}

}  // namespace
