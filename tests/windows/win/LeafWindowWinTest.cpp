// Window leaves over real windows of the driver program under Wine: the
// picture a leaf's capture thread takes reaches its GL texture through the
// window box's upload, and leaves whose windows close take their capture
// threads and named events with them.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Settings.h"
#include "app/UQueueFIFO.h"
#include "render/win/RendererFixture.h"
#include "render/win/Textures.h"
#include "shared/HelperProtocol.h"
#include "windows/WindowCapture.h"
#include "windows/win/SWinboxWin.h"

namespace {

int ThreadsOfThisProcess() {
  HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (Snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 Entry{};
  Entry.dwSize = sizeof Entry;
  int N = 0;
  for (BOOL Ok = Thread32First(Snapshot, &Entry); Ok; Ok = Thread32Next(Snapshot, &Entry))
    N += Entry.th32OwnerProcessID == GetCurrentProcessId();
  CloseHandle(Snapshot);
  return N;
}

bool EventExists(HWND Window, bool Release) {
  TEventName Name;
  if (Release) {
    ReleaseEventName(reinterpret_cast<uintptr_t>(Window), Name);
  } else {
    MinimizeEventName(reinterpret_cast<uintptr_t>(Window), Name);
  }
  HANDLE Event = OpenEventA(SYNCHRONIZE, FALSE, Name);
  if (Event == nullptr) return false;
  CloseHandle(Event);
  return true;
}

class CDriver {
 public:
  CDriver(const std::string& Program, const std::string& Tag) {
    std::string CommandLine = "\"" + Program + "\" " + Tag;
    STARTUPINFOA Startup{};
    Startup.cb = sizeof Startup;
    if (!CreateProcessA(Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                        &Info))
      return;
    const ULONGLONG Deadline = GetTickCount64() + 20000;
    while ((Control = FindWindowExA(HWND_MESSAGE, nullptr, "VorlaneWindowDriver", Tag.c_str())) == nullptr &&
           GetTickCount64() < Deadline)
      Sleep(10);
  }
  ~CDriver() {
    if (Control != nullptr) Send("quit");
    if (Info.hProcess != nullptr) {
      if (WaitForSingleObject(Info.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(Info.hProcess, 3);
      CloseHandle(Info.hProcess);
      CloseHandle(Info.hThread);
    }
  }
  CDriver(const CDriver&) = delete;
  CDriver& operator=(const CDriver&) = delete;

  HWND Send(const std::string& Command) const {
    COPYDATASTRUCT Data{};
    Data.cbData = static_cast<DWORD>(Command.size());
    Data.lpData = const_cast<char*>(Command.data());
    DWORD_PTR Result = 0;
    SendMessageTimeoutA(Control, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&Data), SMTO_ABORTIFHUNG, 10000,
                        &Result);
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(Result)));
  }

  PROCESS_INFORMATION Info{};
  HWND Control = nullptr;
};

class LeafWindowWinTest : public RendererFixture {
 protected:
  bool WithGL() const override { return true; }
  void SetUp() override {
    RendererFixture::SetUp();
    // The scene's window fills the screen: out of the driver windows' way.
    SetWindowPos(MainWindow, nullptr, 0, 0, 16, 16, SWP_NOZORDER | SWP_NOACTIVATE);
    InitialCapturePhase = 0;
    WinboxEnvironment = DefaultWinboxEnvironment();
    Provider.CreateClassNodes();
    ASSERT_NE(Provider.CreateWindowBox(), nullptr);
  }
  void TearDown() override {
    Provider.Stop();
    Provider.Free();
    EXPECT_EQ(WindowBox, nullptr);
    RendererFixture::TearDown();
  }

  // Pumps, rescans and uploads the queued window pictures as the paint step
  // does, until Done or the time is up.
  template <class F>
  bool PumpUntil(F Done, DWORD Milliseconds = 15000) {
    const ULONGLONG Deadline = GetTickCount64() + Milliseconds;
    for (;;) {
      MSG Message;
      while (PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&Message);
        DispatchMessageA(&Message);
      }
      Provider.ScanIfPending();
      while (!QueueIsEmpty(*R->WindowUploadQueue)) {
        COuterLink* Link = QueuePop(*R->WindowUploadQueue);
        if (CLightB* Leaf = Link->Target.load()) Provider.UploadWindowPicture(Leaf);
        HandleRelease(Link);
      }
      if (Done()) return true;
      if (GetTickCount64() > Deadline) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }

  static CLeafWindow1* Leaf(HWND Window) { return FindWindowLeaf(*WindowBox, Window); }

  CWindowBoxProvider Provider;
};

TEST_F(LeafWindowWinTest, AVisibleWindowsPictureReachesItsLeaf) {
  CDriver Driver(VORLANE_WINDOW_DRIVER, "picture");
  ASSERT_NE(Driver.Control, nullptr);
  HWND Window = Driver.Send("open 1 300 200 256 160");
  ASSERT_NE(Window, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Leaf(Window) != nullptr; }));
  CLeafWindow1* L = Leaf(Window);
  ASSERT_NE(L->Capture, nullptr);
  EXPECT_TRUE(EventExists(Window, false));
  EXPECT_TRUE(EventExists(Window, true));
  // The window's own pixels, uploaded: the window's shape (halved or not),
  // not its icon's.
  EXPECT_TRUE(PumpUntil([&] {
    const TTexture* P = L->Picture;
    return P != nullptr && P->Valid != 0 && P->GLName != NoGLName && P->Width >= 128 &&
           P->Width * 160 == P->Height * 256;
  })) << (L->Picture != nullptr ? L->Picture->Width : -1) << "x" << (L->Picture != nullptr ? L->Picture->Height : -1);
  Driver.Send("destroyall");
  EXPECT_TRUE(PumpUntil([&] { return Leaf(Window) == nullptr; }));
}

TEST_F(LeafWindowWinTest, FiftyWindowsOpenedCapturedAndClosedLeaveNoThreadOrEvent) {
  CDriver Driver(VORLANE_WINDOW_DRIVER, "fifty");
  ASSERT_NE(Driver.Control, nullptr);
  const int ThreadsBefore = ThreadsOfThisProcess();
  std::vector<HWND> Windows;
  for (int I = 0; I < 50; ++I) {
    const std::string Command =
        "open " + std::to_string(I) + " " + std::to_string(20 + I * 11) + " " + std::to_string(20 + I * 9) + " 200 120";
    Windows.push_back(Driver.Send(Command));
    ASSERT_NE(Windows.back(), nullptr) << Command;
  }
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND W : Windows)
      if (Leaf(W) == nullptr) return false;
    return true;
  }));
  EXPECT_EQ(CaptureThreadCount.load(), 50);
  EXPECT_GE(ThreadsOfThisProcess(), ThreadsBefore + 50);
  // Each gets a first picture (its own, or its icon when covered).
  EXPECT_TRUE(PumpUntil(
      [&] {
        for (HWND W : Windows)
          if (Leaf(W)->Picture == nullptr || Leaf(W)->Picture->Valid == 0) return false;
        return true;
      },
      60000));
  Driver.Send("destroyall");
  EXPECT_TRUE(PumpUntil(
      [&] {
        WindowBox->RescanPending = 1;
        return ThreadsOfThisProcess() == ThreadsBefore && WindowBox->EndingLeaves.empty();
      },
      20000))
      << ThreadsOfThisProcess() << " threads, " << WindowBox->EndingLeaves.size() << " leaves ending";
  EXPECT_EQ(CaptureThreadCount.load(), 0);
  for (HWND W : Windows) {
    EXPECT_EQ(Leaf(W), nullptr);
    EXPECT_FALSE(EventExists(W, false));
    EXPECT_FALSE(EventExists(W, true));
  }
}

}  // namespace
