/*
 * Runs short bodies on a CWorkerThread and checks how they are stopped, woken and timed out, and
 * what becomes of exceptions they throw. A body sees the thread through its TContext, while the
 * test's thread drives it with Wake, SetStopAction and Stop. Results mostly come back through
 * atomics captured by reference, so a body has to be finished before those locals go. Failure
 * reports are counted in Reports, which the fixture sets to zero before it installs the counting
 * reporter.
 */
#include "shared/win/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "shared/win/Boundary.h"

namespace {

// Atomic because a failing body reports from its own thread.
std::atomic<int> Reports{0};
void CountReport() { ++Reports; }

class WorkerThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reports = 0;
    SetThreadFailureReporter(CountReport);
  }
  void TearDown() override { SetThreadFailureReporter(nullptr); }
};

TEST_F(WorkerThreadTest, StopEndsALongSleepAtOnce) {
  CWorkerThread Worker(CWorkerThread::TFailure::Report);
  // Starts true, so only a Sleep that returns false, cut short by the stop, passes the check
  // below.
  std::atomic<bool> SleptOut{true};
  ASSERT_TRUE(Worker.Start([&](const CWorkerThread::TContext& C) { SleptOut = C.Sleep(60000); }));
  ::Sleep(20);
  const DWORD Start = GetTickCount();
  EXPECT_TRUE(Worker.Stop(5000));
  EXPECT_LT(GetTickCount() - Start, 2000u);
  EXPECT_FALSE(SleptOut);
  EXPECT_FALSE(Worker.Running());
  EXPECT_EQ(Reports, 0);
}

TEST_F(WorkerThreadTest, WakeIsNotLostBeforeTheWait) {
  CWorkerThread Worker(CWorkerThread::TFailure::Report);
  // Holds the body back until Wake has been called, so the wake surely comes before the wait.
  HANDLE Go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> Result{-1};
  ASSERT_TRUE(Worker.Start([&](const CWorkerThread::TContext& C) {
    WaitForSingleObject(Go, INFINITE);
    Result = static_cast<int>(C.WaitForWake(10000));
  }));
  Worker.Wake();  // before the body waits: the auto-reset event keeps it
  SetEvent(Go);
  // Waits up to about 2.5 seconds for the result. Stopping earlier could end the body's wait by
  // the stop and give another result than Woken.
  for (int i = 0; i < 500 && Result == -1; ++i) ::Sleep(5);
  EXPECT_EQ(Result, static_cast<int>(CWorkerThread::TWait::Woken));
  EXPECT_TRUE(Worker.Stop(2000));
  CloseHandle(Go);
}

TEST_F(WorkerThreadTest, WaitForWakeTellsTimeOutFromStop) {
  CWorkerThread Worker(CWorkerThread::TFailure::Quiet);
  std::atomic<int> First{-1}, Second{-1};
  ASSERT_TRUE(Worker.Start([&](const CWorkerThread::TContext& C) {
    First = static_cast<int>(C.WaitForWake(10));
    Second = static_cast<int>(C.WaitForWake(60000));
  }));
  // The first wait has to run out before Stop is called, or it could end with Stopping too.
  for (int i = 0; i < 500 && First == -1; ++i) ::Sleep(5);
  EXPECT_TRUE(Worker.Stop(2000));
  EXPECT_EQ(First, static_cast<int>(CWorkerThread::TWait::TimedOut));
  EXPECT_EQ(Second, static_cast<int>(CWorkerThread::TWait::Stopping));
}

TEST_F(WorkerThreadTest, StopActionEndsAPumpingThread) {
  CWorkerThread Worker(CWorkerThread::TFailure::Report);
  HANDLE Ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(Worker.Start([&](const CWorkerThread::TContext&) {
    MSG Message;
    // Peeking gives the thread its message queue. PostThreadMessageA fails for a thread without
    // one, so Ready is set only afterwards.
    PeekMessageA(&Message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    SetEvent(Ready);
    while (GetMessageA(&Message, nullptr, 0, 0) > 0) DispatchMessageA(&Message);
  }));
  WaitForSingleObject(Ready, 5000);
  const DWORD Id = Worker.ThreadId();
  // GetMessageA does not notice a stop request. WM_QUIT makes it return 0, which ends the body's
  // loop.
  Worker.SetStopAction([Id] { PostThreadMessageA(Id, WM_QUIT, 0, 0); });
  EXPECT_TRUE(Worker.Stop(3000));
  CloseHandle(Ready);
}

// A body that sends to the stopping thread's window while it stops: the join
// answers the send instead of deadlocking.
TEST_F(WorkerThreadTest, JoinAnswersSentMessages) {
  HWND Window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(Window, nullptr);
  CWorkerThread Worker(CWorkerThread::TFailure::Report);
  std::atomic<bool> Answered{false};
  ASSERT_TRUE(Worker.Start([&](const CWorkerThread::TContext& C) {
    // Waiting for the stop event puts the send into the time when the test's thread is inside
    // Stop.
    WaitForSingleObject(C.StopEvent(), INFINITE);
    DWORD_PTR Result = 0;
    // The call returns 0 on a timeout, so Answered is true only if the window's thread handled the
    // message. Its 10 seconds outlast the 5 of Stop, so a join that ignored messages would time
    // out first.
    Answered = SendMessageTimeoutA(Window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &Result) != 0;
  }));
  EXPECT_TRUE(Worker.Stop(5000));
  EXPECT_TRUE(Answered);
  DestroyWindow(Window);
}

TEST_F(WorkerThreadTest, FailurePolicies) {
  {
    CWorkerThread Worker(CWorkerThread::TFailure::Report);
    // An int is thrown, which a handler for std::exception alone would miss.
    ASSERT_TRUE(Worker.Start([](const CWorkerThread::TContext&) { throw 1; }));
    EXPECT_TRUE(Worker.Stop(3000));
  }
  EXPECT_EQ(Reports, 1);
  {
    CWorkerThread Worker(CWorkerThread::TFailure::Quiet);
    ASSERT_TRUE(Worker.Start([](const CWorkerThread::TContext&) { throw 1; }));
    EXPECT_TRUE(Worker.Stop(3000));
  }
  // Still the one report of the first block: the Quiet worker added none.
  EXPECT_EQ(Reports, 1);
}

// After a join that timed out the object may go; the thread keeps its events
// until it ends.
TEST_F(WorkerThreadTest, ObjectCanGoWhileATimedOutThreadRuns) {
  HANDLE Release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> SawStop{false};
  std::atomic<bool> Done{false};
  {
    auto* Worker = new CWorkerThread(CWorkerThread::TFailure::Report);
    // Release is copied, but SawStop and Done are references to the test's locals, which is why
    // the test polls Done before it returns.
    ASSERT_TRUE(Worker->Start([&, Release](const CWorkerThread::TContext& C) {
      WaitForSingleObject(Release, INFINITE);
      SawStop = C.StopRequested();
      Done = true;
    }));
    // The body is stuck on Release and cannot see the stop, so the join runs out after 50 ms.
    EXPECT_FALSE(Worker->Stop(50));
    EXPECT_TRUE(Worker->Running());
    const DWORD Start = GetTickCount();
    delete Worker;
    EXPECT_LT(GetTickCount() - Start, 1000u) << "the destructor waited again";
  }
  SetEvent(Release);
  for (int i = 0; i < 500 && !Done; ++i) ::Sleep(5);
  // Read by the body after the object was deleted: the stop request outlived it.
  EXPECT_TRUE(SawStop);
  EXPECT_EQ(Reports, 0);
  CloseHandle(Release);
}

TEST_F(WorkerThreadTest, BoundariesCatchEverything) {
  CallbackBoundary([] { throw 2; });
  EXPECT_EQ(Reports, 1);
  // The exception becomes the HRESULT passed in, and S_FALSE below comes back unchanged. Neither
  // call adds to Reports, unlike CallbackBoundary.
  EXPECT_EQ(ComBoundary(E_UNEXPECTED, []() -> HRESULT { throw 3; }), E_UNEXPECTED);
  EXPECT_EQ(ComBoundary(E_UNEXPECTED, []() -> HRESULT { return S_FALSE; }), S_FALSE);
  EXPECT_EQ(Reports, 1);
}

}  // namespace
