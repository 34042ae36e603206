/*
 * Drives the wallpaper watcher against the real desktop setting, with a frame clock that the tests
 * set by hand. The fixture writes small bitmaps to the temp folder, the tests point the setting at
 * them, and CheckAt publishes a frame time, wakes the watcher and waits for its check counter to
 * move. Ready, Loads and Shown then tell what came of that check, and HandOff moves a waiting
 * picture into the texture. The setting outlives the process, so the fixture saves it first and
 * puts it back at the end.
 */
#include "desktop/win/WallpaperWatchWin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "desktop/win/DesktopGateWin.h"
#include "render/win/GLTestWindow.h"

namespace {

constexpr int64_t Second = 1000000;

std::u16string TempFolder() {
  wchar_t Path[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, Path);
  return FromWide(Path);
}

// A 24-bit BMP of 4 x 4 pixels of one colour.
void WriteBitmap(const std::u16string& Path, uint8_t Blue) {
  // 54 bytes of headers and 48 of pixels, 102 in all. A row of 4 pixels takes 12 bytes, already a
  // multiple of four, so the format's row padding is not needed.
  std::vector<uint8_t> File(54 + 4 * 4 * 3, 0);
  auto Put32 = [&File](size_t At, uint32_t V) {
    for (int i = 0; i < 4; ++i) File[At + i] = uint8_t(V >> (8 * i));
  };
  File[0] = 'B', File[1] = 'M';
  Put32(2, static_cast<uint32_t>(File.size()));
  Put32(10, 54);
  Put32(14, 40);
  Put32(18, 4);
  Put32(22, 4);
  File[26] = 1;
  File[28] = 24;
  // Pixels are stored blue, green, red, so a step of three touches only the blue bytes.
  for (size_t i = 54; i < File.size(); i += 3) File[i] = Blue;
  HANDLE H = CreateFileW(AsWide(Path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  DWORD Written = 0;
  WriteFile(H, File.data(), static_cast<DWORD>(File.size()), &Written, nullptr);
  CloseHandle(H);
}

// Moves Path's last-write time by Seconds.
void ShiftDate(const std::u16string& Path, int Seconds) {
  HANDLE H = CreateFileW(AsWide(Path), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  FILETIME Time{};
  ASSERT_TRUE(GetFileTime(H, nullptr, nullptr, &Time));
  ULARGE_INTEGER V{{Time.dwLowDateTime, Time.dwHighDateTime}};
  // FILETIME counts steps of 100 ns, ten million to the second.
  V.QuadPart += static_cast<ULONGLONG>(Seconds) * 10000000ULL;
  Time.dwLowDateTime = V.LowPart;
  Time.dwHighDateTime = V.HighPart;
  EXPECT_TRUE(SetFileTime(H, nullptr, nullptr, &Time));
  CloseHandle(H);
}

void SetWallpaper(const std::u16string& Path) {
  // The call takes a non-const pointer, hence the copy. The last argument of 0 neither saves the
  // setting to the user profile nor broadcasts the change.
  std::wstring Buffer(Path.begin(), Path.end());
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, Buffer.data(), 0));
}

class WallpaperWatcherTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GL.Ready());
    Saved = GetWallpaperPath();
    const std::u16string Folder = TempFolder();
    for (const char16_t* Name : {u"vorlane wall a.bmp", u"vorlane wall b.bmp", u"vorlane wall c.bmp"}) {
      Files.push_back(Folder + Name);
    }
    Broken = Folder + u"vorlane wall broken.bmp";
    for (size_t i = 0; i < Files.size(); ++i) WriteBitmap(Files[i], uint8_t(50 * i + 10));
    HANDLE H = CreateFileW(AsWide(Broken), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD Written = 0;
    WriteFile(H, "not a picture at all", 20, &Written, nullptr);
    CloseHandle(H);
  }
  void TearDown() override {
    // Stopped first, so that no check runs while the setting is put back and the files go.
    Watcher.Stop();
    SetWallpaper(Saved);
    for (const std::u16string& File : Files) DeleteFileW(AsWide(File));
    DeleteFileW(AsWide(Broken));
    if (Texture.GLName != NoGLName) {
      GLuint Name = Texture.GLName;
      glDeleteTextures(1, &Name);
    }
  }

  // Wakes the watcher at frame time T and waits until it has checked.
  void CheckAt(int64_t T) {
    Now.store(T);
    // Read before the wake: a quick check could otherwise already be in Before, and the loop would
    // wait its full 5 seconds for another one.
    const int32_t Before = Watcher.Checks.load();
    Watcher.Wake();
    for (int i = 0; i < 500 && Watcher.Checks.load() == Before; ++i) Sleep(10);
    ASSERT_GT(Watcher.Checks.load(), Before) << "no check at " << T;
  }
  // As the frame does every tenth frame.
  void HandOff() {
    if (Watcher.Ready()) Watcher.Upload();
  }

  CGLTestWindow GL;
  std::u16string Saved;
  std::vector<std::u16string> Files;
  std::u16string Broken;
  std::atomic<int64_t> Now{0};
  TTexture Texture;
  std::atomic<int32_t> Shown{0};
  // Declared last, so Now, Texture and Shown exist before the watcher and are destroyed after it.
  CWallpaperWatcher Watcher{[this] { return Now.load(); }, Texture, Shown};
};

TEST_F(WallpaperWatcherTest, FollowsTheSettingOnceItHasSettled) {
  SetWallpaper(Files[0]);
  ASSERT_EQ(GetWallpaperPath(), Files[0]);
  Watcher.Start();
  for (int i = 0; i < 500 && Watcher.Checks.load() == 0; ++i) Sleep(10);
  EXPECT_EQ(Shown.load(), 1);

  // The first check ran at frame time 0, so 2.4 s is still too early for a load and 2.6 s is late
  // enough.
  CheckAt(2400000);
  EXPECT_FALSE(Watcher.Ready());
  CheckAt(2600000);
  ASSERT_TRUE(Watcher.Ready());
  EXPECT_EQ(Watcher.Loads.load(), 1);
  HandOff();
  EXPECT_FALSE(Watcher.Ready());
  EXPECT_EQ(Texture.Valid, 1);
  EXPECT_EQ(Texture.SrcWidth, 4);

  // Two changes within two seconds load once.
  SetWallpaper(Files[1]);
  // The change seen at 11.5 s restarts the wait. At 13 s the first change is 3 s old but the
  // second only 1.5 s; at 14.1 s the second has stood for 2.6 s.
  CheckAt(10 * Second);
  SetWallpaper(Files[2]);
  CheckAt(11500000);
  CheckAt(13 * Second);
  EXPECT_FALSE(Watcher.Ready());
  CheckAt(14100000);
  EXPECT_TRUE(Watcher.Ready());
  EXPECT_EQ(Watcher.Loads.load(), 2);
  HandOff();
  CheckAt(20 * Second);
  EXPECT_EQ(Watcher.Loads.load(), 2);

  // The same path overwritten: its new date reloads it.
  WriteBitmap(Files[2], 200);
  // A minute ahead, since a rewrite shortly after the first write could land in the same 2-second
  // step of the file date.
  ShiftDate(Files[2], 60);
  CheckAt(21 * Second);
  EXPECT_FALSE(Watcher.Ready());
  CheckAt(23600000);
  EXPECT_TRUE(Watcher.Ready());
  EXPECT_EQ(Watcher.Loads.load(), 3);
  HandOff();

  // No wallpaper: the desktop colour, and nothing loads.
  SetWallpaper(u"");
  CheckAt(30 * Second);
  EXPECT_EQ(Shown.load(), 0);
  CheckAt(40 * Second);
  EXPECT_EQ(Watcher.Loads.load(), 3);
  EXPECT_FALSE(Watcher.Ready());
}

TEST_F(WallpaperWatcherTest, ABrokenFileLeavesTheDesktopColour) {
  SetWallpaper(Files[0]);
  Watcher.Start();
  for (int i = 0; i < 500 && Watcher.Checks.load() == 0; ++i) Sleep(10);
  CheckAt(3 * Second);
  ASSERT_TRUE(Watcher.Ready());
  HandOff();

  SetWallpaper(Broken);
  CheckAt(10 * Second);
  CheckAt(13 * Second);
  EXPECT_FALSE(Watcher.Ready());
  // The load at 13 s fails, so the count stays at the 1 of the good file before it.
  EXPECT_EQ(Watcher.Loads.load(), 1);
  EXPECT_EQ(Shown.load(), 0);
  // Not tried again until the setting changes; a good file then shows.
  CheckAt(20 * Second);
  EXPECT_EQ(Shown.load(), 0);
  SetWallpaper(Files[1]);
  CheckAt(21 * Second);
  CheckAt(24 * Second);
  ASSERT_TRUE(Watcher.Ready());
  HandOff();
  EXPECT_EQ(Shown.load(), 1);
}

TEST_F(WallpaperWatcherTest, AtStartUpASettledSettingLoadsAtTheFirstWake) {
  SetWallpaper(Files[0]);
  Watcher.Start();
  for (int i = 0; i < 500 && Watcher.Checks.load() == 0; ++i) Sleep(10);
  // Lifts the start-up wait after the first check, so a frame time of 1 microsecond is enough to
  // load.
  Watcher.Schedule.EarliestLoad.store(WallpaperLoadAtOnce);
  CheckAt(1);
  EXPECT_TRUE(Watcher.Ready());
  // Stops within its bound even while a picture waits.
  Watcher.Stop();
}

TEST(GetFileDate, TwoSecondResolutionAndNothingForFoldersOrMissingFiles) {
  const std::u16string Path = TempFolder() + u"vorlane date \u0416.txt";
  HANDLE H = CreateFileW(AsWide(Path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  CloseHandle(H);
  const double Date = GetFileDate(Path);
  EXPECT_GT(Date, 40000.0);
  // A second more stays within the same 2-second step or moves by one.
  ShiftDate(Path, 1);
  const double Later = GetFileDate(Path);
  // Dates are in days, so 86400 turns them into seconds; rounding removes the error of the
  // fraction before the steps are compared.
  const long long Step = std::llround(Later * 86400.0) - std::llround(Date * 86400.0);
  EXPECT_TRUE(Step == 0 || Step == 2) << Step;
  EXPECT_EQ(std::llround(Date * 86400.0) % 2, 0);
  DeleteFileW(AsWide(Path));
  EXPECT_EQ(GetFileDate(Path), 0.0);
  EXPECT_EQ(GetFileDate(TempFolder()), 0.0);
  // A directory search would accept this pattern and find some entry, so it has to be ruled out as
  // a file name.
  EXPECT_EQ(GetFileDate(TempFolder() + u"*"), 0.0);
  EXPECT_EQ(GetFileDate(u""), 0.0);
}

}  // namespace
