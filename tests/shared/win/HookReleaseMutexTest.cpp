// Taking the helper mutex at start-up, whoever made it first.
#include "shared/win/HookReleaseMutex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// A name of the test's own: a program or helper of the prefix must not meet it.
std::string TestMutexName(const char* Case) {
  return "VorlaneTestHookRelease-" + std::to_string(GetCurrentProcessId()) + "-" + Case;
}

// True when a thread other than the caller can take the mutex at once.
bool FreeForOthers(HANDLE Mutex) {
  bool Free = false;
  std::thread Other([&] {
    const DWORD Result = WaitForSingleObject(Mutex, 0);
    Free = Result == WAIT_OBJECT_0 || Result == WAIT_ABANDONED;
    if (Free) ReleaseMutex(Mutex);
  });
  Other.join();
  return Free;
}

// Another thread holds the mutex of Name for HoldMs, then ends without
// releasing it (as the helper does when it exits), or lets it go first.
class CHolder {
 public:
  CHolder(const std::string& Name, DWORD HoldMs, bool ReleaseFirst) {
    HANDLE Held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Thread = std::thread([this, Name, HoldMs, ReleaseFirst, Held] {
      HANDLE Mutex = CreateMutexA(nullptr, TRUE, Name.c_str());
      SetEvent(Held);
      Sleep(HoldMs);
      if (ReleaseFirst) ReleaseMutex(Mutex);
      // The handle stays open, so the mutex outlives the thread.
      HeldMutex = Mutex;
    });
    WaitForSingleObject(Held, 10000);
    CloseHandle(Held);
  }
  ~CHolder() {
    Thread.join();
    if (HeldMutex != nullptr) CloseHandle(HeldMutex);
  }
  CHolder(const CHolder&) = delete;
  CHolder& operator=(const CHolder&) = delete;

 private:
  std::thread Thread;
  HANDLE HeldMutex = nullptr;
};

TEST(HookReleaseMutex, CreatedAnewItIsOwned) {
  const std::string Name = TestMutexName("new");
  const THookReleaseMutex Taken = TakeHookReleaseMutex(1000, Name.c_str());
  ASSERT_NE(Taken.Mutex, nullptr);
  EXPECT_TRUE(Taken.Owned);
  EXPECT_FALSE(FreeForOthers(Taken.Mutex));
  CloseHandle(Taken.Mutex);
}

TEST(HookReleaseMutex, AnExistingMutexIsTakenWithinTheBound) {
  struct TCase {
    const char* What;
    DWORD HoldMs;
    bool ReleaseFirst;
  };
  // Abandoned: the earlier helper ends holding it; released: it lets go.
  for (const TCase& Case : {TCase{"free", 0, true}, TCase{"abandoned", 300, false},
                            TCase{"released", 300, true}}) {
    SCOPED_TRACE(Case.What);
    const std::string Name = TestMutexName(Case.What);
    CHolder Holder(Name, Case.HoldMs, Case.ReleaseFirst);
    const THookReleaseMutex Taken = TakeHookReleaseMutex(5000, Name.c_str());
    ASSERT_NE(Taken.Mutex, nullptr);
    EXPECT_TRUE(Taken.Owned);
    EXPECT_FALSE(FreeForOthers(Taken.Mutex));
    ReleaseMutex(Taken.Mutex);
    CloseHandle(Taken.Mutex);
  }
}

TEST(HookReleaseMutex, AHolderThatStaysEndsTheWaitAtTheBound) {
  const std::string Name = TestMutexName("stays");
  CHolder Holder(Name, 3000, true);
  const ULONGLONG Start = GetTickCount64();
  const THookReleaseMutex Taken = TakeHookReleaseMutex(200, Name.c_str());
  const ULONGLONG Spent = GetTickCount64() - Start;
  ASSERT_NE(Taken.Mutex, nullptr);
  EXPECT_FALSE(Taken.Owned);
  // Well before the holder lets go: the wait did not outlast its bound.
  EXPECT_LT(Spent, 2500u);
  CloseHandle(Taken.Mutex);
}

}  // namespace
