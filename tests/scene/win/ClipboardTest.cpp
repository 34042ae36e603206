// The Windows clipboard read as a rename pastes from it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scene/TextMasterB.h"

namespace {

// Each test gets a window of its own to open the clipboard with. The clipboard is shared by the
// whole session, so TearDown empties it again and no test's text reaches the next one.
class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Window = CreateWindowExA(0, "STATIC", "clipboard test", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(Window, nullptr);
  }
  void TearDown() override {
    if (OpenClipboard(Window)) {
      EmptyClipboard();
      CloseClipboard();
    }
    DestroyWindow(Window);
  }

  // Bytes as CF_TEXT, the clipboard taking the memory.
  void SetText(const char* Bytes, size_t Size) {
    ASSERT_TRUE(OpenClipboard(Window));
    // Emptying makes Window the clipboard's owner, which SetClipboardData needs, and frees what
    // was there before.
    EmptyClipboard();
    // The clipboard takes only movable global memory. After SetClipboardData succeeds the block
    // belongs to the system, so it is not freed here.
    HGLOBAL Memory = GlobalAlloc(GMEM_MOVEABLE, Size);
    ASSERT_NE(Memory, nullptr);
    std::memcpy(GlobalLock(Memory), Bytes, Size);
    GlobalUnlock(Memory);
    EXPECT_NE(SetClipboardData(CF_TEXT, Memory), nullptr);
    CloseClipboard();
  }

  // Another window can open the clipboard only when it was closed again.
  static bool ClipboardClosed() {
    if (!OpenClipboard(nullptr)) return false;
    CloseClipboard();
    return true;
  }

  HWND Window = nullptr;
};

TEST_F(ClipboardTest, TextUpToItsNul) {
  // 23 bytes: 8 of the name, a NUL, 13 more characters and the closing NUL. All of them go to the
  // clipboard, so only a read that stops at the first NUL gives "New name".
  const char Bytes[] = "New name\0after the end";
  SetText(Bytes, sizeof Bytes);
  std::string Text = "old";
  EXPECT_TRUE(ReadClipboardText(Window, Text));
  EXPECT_EQ(Text, "New name");
  EXPECT_TRUE(ClipboardClosed());
}

TEST_F(ClipboardTest, EmptyClipboardGivesNoTextAndIsClosedAgain) {
  ASSERT_TRUE(OpenClipboard(Window));
  EmptyClipboard();
  CloseClipboard();
  std::string Text = "kept";
  EXPECT_FALSE(ReadClipboardText(Window, Text));
  EXPECT_EQ(Text, "kept");
  EXPECT_TRUE(ClipboardClosed());
}

struct THolder {
  HANDLE Held;
  HANDLE Release;
};

// Opens the clipboard for a window of its own and keeps it open until told.
DWORD WINAPI HoldClipboard(LPVOID P) {
  auto* H = static_cast<THolder*>(P);
  HWND Other = CreateWindowExA(0, "STATIC", "holder", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  const BOOL Opened = OpenClipboard(Other);
  // Set even when the clipboard could not be opened, so the test does not sit out its wait; the
  // failure shows in the exit code instead.
  SetEvent(H->Held);
  WaitForSingleObject(H->Release, 10000);
  if (Opened) CloseClipboard();
  DestroyWindow(Other);
  return Opened ? 0 : 1;
}

TEST_F(ClipboardTest, ClipboardHeldElsewhereGivesNoText) {
  // Five bytes: four letters and the NUL. This must come before the holder starts, as nobody else
  // can open the clipboard while it is held.
  SetText("text", 5);
  THolder Holder{CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  HANDLE Thread = CreateThread(nullptr, 0, HoldClipboard, &Holder, 0, nullptr);
  ASSERT_NE(Thread, nullptr);
  WaitForSingleObject(Holder.Held, 10000);
  std::string Text = "kept";
  EXPECT_FALSE(ReadClipboardText(Window, Text));
  EXPECT_EQ(Text, "kept");
  SetEvent(Holder.Release);
  WaitForSingleObject(Thread, 10000);
  // 2 is neither of the holder's own exit codes, so it cannot pass for a result. Only 0 proves
  // that the clipboard was really held during the read.
  DWORD Code = 2;
  GetExitCodeThread(Thread, &Code);
  EXPECT_EQ(Code, 0u);
  CloseHandle(Thread);
  CloseHandle(Holder.Held);
  CloseHandle(Holder.Release);
  // The holder's text is still there for the next reader.
  EXPECT_TRUE(ReadClipboardText(Window, Text));
  EXPECT_EQ(Text, "text");
  EXPECT_TRUE(ClipboardClosed());
}

}  // namespace
