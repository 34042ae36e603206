#include "app/win/LocaleNumbers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/LengthPrefixedFile.h"
#include "app/Settings.h"

namespace {

const LCID German = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
const LCID English = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);

// The fields "settings.ini" keeps of a theme.
void ExpectStoredFieldsOf(const TTheme& Want) {
  EXPECT_EQ(Theme.ThemeId, Want.ThemeId);
  EXPECT_EQ(Theme.Emission, Want.Emission);
  EXPECT_EQ(Theme.Light0Colour, Want.Light0Colour);
  EXPECT_EQ(Theme.Light1Colour, Want.Light1Colour);
  EXPECT_EQ(Theme.BaseImage, Want.BaseImage);
  EXPECT_EQ(Theme.BordersOff, Want.BordersOff);
  EXPECT_EQ(Theme.BlendOn, Want.BlendOn);
  for (const auto& [Got, Expected] : {std::pair{Theme.IconTextColour, Want.IconTextColour},
                                      std::pair{Theme.IconTextHighlight, Want.IconTextHighlight}}) {
    EXPECT_EQ(Got.R, Expected.R);
    EXPECT_EQ(Got.G, Expected.G);
    EXPECT_EQ(Got.B, Expected.B);
  }
}

std::string ReadWhole(const std::string& Path) {
  std::string Bytes;
  if (std::FILE* File = std::fopen(Path.c_str(), "rb")) {
    char Block[512];
    size_t Got = 0;
    while ((Got = std::fread(Block, 1, sizeof Block, File)) > 0) Bytes.append(Block, Got);
    std::fclose(File);
  }
  return Bytes;
}

class LocaleNumbersTest : public testing::Test {
 protected:
  void SetUp() override {
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, SavedUserSeparator, sizeof SavedUserSeparator);
    SavedSeparator = DecimalSeparator;
    SavedFolder = DataFolder;
    char Temp[MAX_PATH]{};
    GetTempPathA(MAX_PATH, Temp);
    DataFolder = std::string(Temp) + "VorlaneLocaleNumbersTest\\";
    CreateDirectoryA(DataFolder.c_str(), nullptr);
  }
  void TearDown() override {
    // The user's setting lives in the test prefix's registry.
    SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, SavedUserSeparator);
    DeleteFileA((DataFolder + "settings.ini").c_str());
    RemoveDirectoryA(DataFolder.c_str());
    DataFolder = SavedFolder;
    DecimalSeparator = SavedSeparator;
    Theme = ThemePresets[0];
    IconTextOff = 0;
    ArrangementPreset = 8;
  }

  // As the user would change it in the control panel; the start-up reads it
  // as WinMain does.
  static void UserSeparatorIs(const char* Separator) {
    ASSERT_TRUE(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, Separator));
    DecimalSeparator = LocaleDecimalSeparator();
  }

  char SavedUserSeparator[8]{'.'};
  char SavedSeparator = '.';
  std::string SavedFolder;
};

TEST_F(LocaleNumbersTest, SeparatorComesFromTheLocale) {
  EXPECT_EQ(LocaleDecimalSeparator(German), ',');
  EXPECT_EQ(LocaleDecimalSeparator(English), '.');
  UserSeparatorIs(",");
  EXPECT_EQ(DecimalSeparator, ',');
  UserSeparatorIs(".");
  EXPECT_EQ(DecimalSeparator, '.');
  // One that would read as part of a number is not taken.
  UserSeparatorIs("-");
  EXPECT_EQ(DecimalSeparator, '.');
}

// Settings saved while the user's separator is a comma read back under it and
// after a change to a point, and the other way round.
TEST_F(LocaleNumbersTest, SettingsSurviveAChangeOfTheUsersSeparator) {
  for (const auto& [Written, Read] : {std::pair{",", "."}, std::pair{".", ","}}) {
    SCOPED_TRACE(std::string("written with ") + Written);
    Theme = ThemePresets[4];  // its emission holds a 0.5
    IconTextOff = 1;
    ArrangementPreset = 7;
    UserSeparatorIs(Written);
    SaveSettings();
    const std::string Half = std::string("0") + Written + "5";
    EXPECT_NE(ReadWhole(DataFolder + "settings.ini").find(Half), std::string::npos) << Half;

    for (const char* Reader : {Written, Read}) {
      Theme = ThemePresets[2];
      IconTextOff = 0;
      ArrangementPreset = 6;
      UserSeparatorIs(Reader);
      LoadSettings();
      ExpectStoredFieldsOf(ThemePresets[4]);
      EXPECT_EQ(IconTextOff, 1);
      EXPECT_EQ(ArrangementPreset, 7);
    }
  }
}

}  // namespace
