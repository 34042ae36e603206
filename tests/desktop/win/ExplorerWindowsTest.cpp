// Finding the desktop's windows, on the stand-in desktop run as a process of
// its own the way Explorer would be.
#include "desktop/win/ExplorerWindows.h"

#include <gtest/gtest.h>

#include <string>

#include "StandInDesktop.h"

namespace {

using StandIn = CStandInDesktop;

TEST(ExplorerWindows, NoDesktopViewWithoutADesktop) {
  // A running shell owns a Progman window, and the null results below hold only without one.
  if (FindWindowA(ProgmanClass, nullptr) != nullptr) GTEST_SKIP() << "a desktop runs already";
  EXPECT_EQ(FindDefView(), nullptr);
  EXPECT_EQ(FindFolderView(nullptr), nullptr);
}

TEST(ExplorerWindows, FindsTheViewUnderProgmanOrWorkerW) {
  for (const char* Options : {"", "--workerw"}) {
    SCOPED_TRACE(Options);
    StandIn Desktop(Options);
    ASSERT_TRUE(Desktop.WaitReady());
    HWND View = FindDefView();
    ASSERT_NE(View, nullptr);
    EXPECT_EQ(WindowClassName(View), DefViewClass);
    HWND Host = GetAncestor(View, GA_PARENT);
    // An empty option string makes *Options zero, so the first pass expects Progman as the view's
    // parent and the second pass WorkerW.
    EXPECT_EQ(WindowClassName(Host), std::string(*Options ? WorkerWClass : ProgmanClass));
    HWND List = FindFolderView(View);
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(WindowClassName(List), ListViewClass);

    // This also proves that a shell window is set, since a null handle is expected to be refused
    // below.
    EXPECT_TRUE(IsDesktopBackdrop(GetShellWindow(), GetShellWindow()));
    if (*Options) {
      // With no shell window to compare against, the WorkerW host must be recognised by itself.
      EXPECT_TRUE(IsDesktopBackdrop(Host, nullptr));
    }
    EXPECT_FALSE(IsDesktopBackdrop(View, GetShellWindow()));
    EXPECT_FALSE(IsDesktopBackdrop(nullptr, GetShellWindow()));
  }
}

}  // namespace
