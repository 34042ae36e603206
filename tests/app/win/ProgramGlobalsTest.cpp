// The start-up's helpers: the program folder of a path, the data folder, and
// the list of distinct screen modes.
#include <windows.h>

#include <gtest/gtest.h>

#include "app/win/ProgramGlobals.h"

namespace {

TEST(ProgramFolder, EndsAtTheLastBackslashOrColon) {
  const struct {
    const char* Path;
    const char* Folder;
  } Cases[] = {
      {"C:\\Program Files\\Vorlane\\Vorlane.exe", "C:\\Program Files\\Vorlane\\"},
      {"C:Vorlane.exe", "C:"},
      {"\\\\server\\share\\v.exe", "\\\\server\\share\\"},
      {"Vorlane.exe", ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(FolderOfPath(C.Path), C.Folder) << C.Path;
}

TEST(DataFolder, IsTheVorlaneFolderOfAppDataOnlyWhenItExists) {
  char Temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, Temp);
  const std::string AppData = std::string(Temp) + "VorlaneDataFolderTest";
  const std::string Program = "C:\\Programs\\Vorlane\\";
  CreateDirectoryA(AppData.c_str(), nullptr);
  RemoveDirectoryA((AppData + "\\Vorlane").c_str());
  EXPECT_EQ(ChooseDataFolder(AppData, Program), Program);
  // A file of that name is not a folder.
  HANDLE File = CreateFileA((AppData + "\\Vorlane").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  CloseHandle(File);
  EXPECT_EQ(ChooseDataFolder(AppData, Program), Program);
  DeleteFileA((AppData + "\\Vorlane").c_str());
  ASSERT_TRUE(CreateDirectoryA((AppData + "\\Vorlane").c_str(), nullptr));
  EXPECT_EQ(ChooseDataFolder(AppData, Program), AppData + "\\Vorlane\\");
  EXPECT_EQ(ChooseDataFolder("", Program), Program);
  RemoveDirectoryA((AppData + "\\Vorlane").c_str());
  RemoveDirectoryA(AppData.c_str());
}

TEST(ScreenModes, KeepEachSizeOnceInFirstSeenOrder) {
  std::vector<std::pair<int32_t, int32_t>> Modes;
  for (auto [W, H] : {std::pair{800, 600}, {1024, 768}, {800, 600}, {1280, 1024}, {1024, 768}, {600, 800}}) {
    AddScreenMode(Modes, W, H);
  }
  const std::vector<std::pair<int32_t, int32_t>> Expected = {{800, 600}, {1024, 768}, {1280, 1024}, {600, 800}};
  EXPECT_EQ(Modes, Expected);
  for (int i = 0; i < 120; ++i) AddScreenMode(Modes, 100 + i, 100);
  EXPECT_EQ(Modes.size(), 124u);
}

// Reads go through the helper only when it started and the whole hand-over
// exists; a started helper without, say, the event would leave the worker
// waiting on a null handle.
TEST(HelperLink, ServesOnlyWhenStartedWithEveryObject) {
  TSharedAView View{};
  HANDLE Some = GetCurrentProcess();
  struct TCase {
    INT_PTR Start;
    bool View, Mutex, Event, Serves;
  };
  const TCase Cases[] = {
      {33, true, true, true, true},    {32, true, true, true, false}, {2, true, true, true, false},
      {33, false, true, true, false},  {33, true, false, true, false}, {33, true, true, false, false},
  };
  for (const TCase& C : Cases) {
    THelperLink Link;
    Link.HelperStartResult = C.Start;
    Link.SharedView = C.View ? &View : nullptr;
    Link.HookReleaseMutex = C.Mutex ? Some : nullptr;
    Link.CatchEvent = C.Event ? Some : nullptr;
    EXPECT_EQ(Link.CanServe(), C.Serves) << C.Start << C.View << C.Mutex << C.Event;
  }
}

}  // namespace
