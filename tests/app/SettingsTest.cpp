/*
 * Tests how the settings become a file and come back, first as bytes in memory and then through a
 * real folder. The file is a row of strings, each behind a four-byte length, and field 0 holds the
 * byte sum of what follows. A typical test sets the program's globals, saves them or builds a file
 * by hand, scrambles the globals, loads, and compares the result with Crystal's values or the
 * stored part of a theme. The globals outlive each test, so the fixtures put the decimal separator
 * and data folder back.
 */
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "app/FileReplace.h"

namespace {

using namespace std::string_literals;

// The record as its 35 words, so a mismatch names the field index.
std::array<uint32_t, 35> Words(const TTheme& T) {
  // The copy needs the record to be no larger than 35 four-byte words, or it would run past the
  // array. Comparing words is stricter than comparing floats: 0 and -0 differ here.
  std::array<uint32_t, 35> W;
  std::memcpy(W.data(), &T, sizeof T);
  return W;
}

std::string Join(const std::vector<std::string>& Fields) {
  std::string P;
  for (const std::string& Field : Fields) {
    P += MakeLPString(Field);
  }
  return P;
}

// A file whose field 0 is right for whatever follows it.
std::string WithChecksum(const std::string& P) {
  // The sum covers the length words as well as the texts, and is written as a signed 32-bit
  // number.
  return MakeLPString(IntToText(static_cast<int32_t>(StringByteSum(P)))) + P;
}

// Takes its argument by value because TakeLPString removes each field from the front; the loop
// ends when nothing is left.
std::vector<std::string> FieldsOf(std::string Bytes) {
  std::vector<std::string> Fields;
  while (!Bytes.empty()) {
    Fields.push_back(TakeLPString(Bytes));
  }
  return Fields;
}

// Fields 1..25 of a good "1.2" file holding Theme and the globals as they are.
std::vector<std::string> SavedFields() {
  std::vector<std::string> Fields = FieldsOf(SaveSettingsToBytes());
  // With the checksum gone, file field N sits at index N - 1, hence the subtractions in the tests
  // below.
  Fields.erase(Fields.begin());
  return Fields;
}

// What a start reads back from a file written with Source: fields 0, 5-8 and
// 18-34 travel, the rest are Crystal's.
TTheme Stored(const TTheme& Source) {
  TTheme T = ThemePresets[0];
  T.ThemeId = Source.ThemeId;
  T.Emission = Source.Emission;
  T.Light0Colour = Source.Light0Colour;
  T.Light1Colour = Source.Light1Colour;
  T.BaseImage = Source.BaseImage;
  T.BordersOff = Source.BordersOff;
  T.BlendOn = Source.BlendOn;
  T.IconTextColour = Source.IconTextColour;
  T.IconTextHighlight = Source.IconTextHighlight;
  return T;
}

class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    SavedSeparator = DecimalSeparator;
    DecimalSeparator = '.';
    Scramble();
  }
  void TearDown() override { DecimalSeparator = SavedSeparator; }

  // Anything but the start values, so a reset shows.
  void Scramble() {
    Theme = ThemePresets[4];
    // The file does not store this field, so only a reset of the whole record brings Crystal's
    // value back.
    Theme.Specular = {0.25f, 0.25f, 0.25f, 0.25f};
    IconTextOff = 1;
    ArrangementPreset = 6;
    InitialCapturePhase = 0;
  }

  void ExpectDefaults() {
    EXPECT_EQ(Words(Theme), Words(ThemePresets[0]));
    EXPECT_EQ(IconTextOff, 0);
    EXPECT_EQ(ArrangementPreset, 8);
    EXPECT_EQ(InitialCapturePhase, 1);
  }

  char SavedSeparator = '.';
};

TEST_F(SettingsTest, CrystalFileLayout) {
  Theme = ThemePresets[0];
  IconTextOff = 0;
  ArrangementPreset = 8;
  const std::string Bytes = SaveSettingsToBytes();
  const std::vector<std::string> Fields = FieldsOf(Bytes);
  // The sum skips field 0's text and its four-byte length. The long fractions are single-precision
  // values written with 15 decimals.
  const std::vector<std::string> Expected = {
      IntToText(static_cast<int32_t>(StringByteSum(std::string_view(Bytes).substr(Fields[0].size() + 4)))),
      "1.2", "0", "8", "0",
      "0.501960813999176", "0.501960813999176", "0.752941191196442", "0.5",
      "0", "0", "0", "1", "0", "0", "0", "1",
      "0", "0", "0",
      "1", "1", "1", "0", "0", "1"};
  EXPECT_EQ(Fields, Expected);
  EXPECT_EQ(Join(Fields), Bytes);
}

class SettingsRoundTrip : public SettingsTest, public testing::WithParamInterface<int> {};

TEST_P(SettingsRoundTrip, EveryPresetComesBackWithCrystalsUnstoredFields) {
  const TTheme& Preset = ThemePresets[static_cast<size_t>(GetParam())];
  ASSERT_EQ(Preset.ThemeId, GetParam());
  Theme = Preset;
  IconTextOff = 1;
  ArrangementPreset = 7;
  const std::string Bytes = SaveSettingsToBytes();

  // Loads over a different theme, preset 5 being followed by 0, so values left from before the
  // load cannot pass.
  Theme = ThemePresets[(GetParam() + 1) % 6];
  IconTextOff = 0;
  ArrangementPreset = 6;
  LoadSettingsFromBytes(Bytes);
  EXPECT_EQ(Words(Theme), Words(Stored(Preset)));
  EXPECT_EQ(Theme.Specular, ThemePresets[0].Specular);
  EXPECT_EQ(IconTextOff, 1);
  EXPECT_EQ(ArrangementPreset, 7);
  EXPECT_EQ(InitialCapturePhase, 1);
  // Written back unchanged by a run that changed nothing.
  EXPECT_EQ(SaveSettingsToBytes(), Bytes);
}

INSTANTIATE_TEST_SUITE_P(Presets, SettingsRoundTrip, testing::Range(0, 6));

TEST_F(SettingsTest, UnreadableFilesLeaveTheDefaults) {
  Theme = ThemePresets[1];
  const std::string Good = SaveSettingsToBytes();
  std::string ChangedByte = Good;
  // Flipping the lowest bit moves the byte sum by one while field 0 keeps the old sum.
  ChangedByte[ChangedByte.size() - 1] ^= 1;
  std::string ChecksumOffByOne = Good;
  // This is the last digit of the checksum text. Flipping its lowest bit gives a neighbouring
  // digit, such as 5 for 4, so the text is still a number but a wrong one.
  ChecksumOffByOne[4 + FieldsOf(Good)[0].size() - 1] ^= 1;
  // The cases built with WithChecksum have a right sum, so it is their version or their missing
  // fields that must turn them down.
  const struct {
    const char* Name;
    std::string Bytes;
  } Cases[] = {
      {"empty", ""},
      {"three bytes", "\x03\x00\x00"s},
      {"changed byte after field 0", ChangedByte},
      {"checksum text changed", ChecksumOffByOne},
      {"truncated file", Good.substr(0, Good.size() - 3)},
      {"checksum not a number", Join({"x", "1.2", "1"})},
      {"version 1.3", WithChecksum(Join({"1.3", "1", "7", "1"}))},
      {"version only", WithChecksum(Join({"1.2"}))},
      {"foreign text", "[Settings]\r\nTheme=Gold\r\n"},
      {"IconPos-like 1.0 without fields", WithChecksum(Join({"1.0"}))},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Scramble();
    LoadSettingsFromBytes(Case.Bytes);
    ExpectDefaults();
  }
}

TEST_F(SettingsTest, NegativeChecksumOfALargeSum) {
  // More than 2^31 / 255 bytes of 0xFF: the sum's 32 bits read as negative.
  const std::string P = Join({"1.0", "1", std::string(8500000, '\xFF')});
  // 8500000 times 255 is 2167500000, and less 2^32 that is about -2127467000. Version 1.0 leaves
  // the long third field unused.
  const std::string File = WithChecksum(P);
  ASSERT_EQ(FieldsOf(File)[0].front(), '-');
  LoadSettingsFromBytes(File);
  EXPECT_EQ(IconTextOff, 1);
}

// After field 2 nothing in an older file counts: an arrangement of 7 or 6 still ends as 8, and
// text that is no number does not spoil the load.
TEST_F(SettingsTest, OlderVersionsGiveOnlyIconTextOff) {
  for (const std::vector<std::string>& Fields :
       {std::vector<std::string>{"1.1", "1", "7", "3"}, {"1.0", "1", "6"},
        {"1.1", "1", "not a number", "3"}, {"1.0", "1"}}) {
    Scramble();
    LoadSettingsFromBytes(WithChecksum(Join(Fields)));
    EXPECT_EQ(IconTextOff, 1);
    EXPECT_EQ(ArrangementPreset, 8);
    EXPECT_EQ(Words(Theme), Words(ThemePresets[0]));
    EXPECT_EQ(InitialCapturePhase, 1);
  }
}

// Field 9 is the first component of Light0Colour. The load stops there: what was read earlier
// stays, and the rest is Crystal's although fields 10 to 25 are good.
TEST_F(SettingsTest, FieldNineNotParsingKeepsWhatCameBefore) {
  Theme = ThemePresets[1];
  IconTextOff = 1;
  ArrangementPreset = 7;
  std::vector<std::string> Fields = SavedFields();
  Fields[9 - 1] = "one";

  Scramble();
  LoadSettingsFromBytes(WithChecksum(Join(Fields)));
  TTheme Expected = ThemePresets[0];
  Expected.ThemeId = 1;
  Expected.Emission = ThemePresets[1].Emission;
  EXPECT_EQ(Words(Theme), Words(Expected));
  EXPECT_EQ(IconTextOff, 1);
  EXPECT_EQ(ArrangementPreset, 7);
  EXPECT_EQ(InitialCapturePhase, 1);
}

TEST_F(SettingsTest, TruncatedFieldKeepsWhatCameBefore) {
  Theme = ThemePresets[3];
  IconTextOff = 1;
  ArrangementPreset = 7;
  const std::vector<std::string> Fields = SavedFields();
  // Fields 1-16, then two bytes of field 17's length word: the checksum is
  // right for what is there, but field 17 is empty and does not parse.
  const std::vector<std::string> Head(Fields.begin(), Fields.begin() + 16);
  const std::string P = Join(Head) + MakeLPString(Fields[16]).substr(0, 2);

  Scramble();
  LoadSettingsFromBytes(WithChecksum(P));
  // Fields 5 to 16 are the emission and both light colours, so these survive; what the file stores
  // after them comes from Crystal.
  TTheme Expected = ThemePresets[0];
  Expected.ThemeId = 3;
  Expected.Emission = ThemePresets[3].Emission;
  Expected.Light0Colour = ThemePresets[3].Light0Colour;
  Expected.Light1Colour = ThemePresets[3].Light1Colour;
  EXPECT_EQ(Words(Theme), Words(Expected));
  EXPECT_EQ(IconTextOff, 1);
  EXPECT_EQ(ArrangementPreset, 7);
}

// The user's locale may change between two runs: the stored theme must not be
// lost to it.
TEST_F(SettingsTest, AFileWrittenUnderTheOtherSeparatorReadsWhole) {
  for (const auto& [Written, Read] : {std::pair{',', '.'}, std::pair{'.', ','}}) {
    SCOPED_TRACE(std::string("written with ") + Written);
    Theme = ThemePresets[4];
    IconTextOff = 1;
    ArrangementPreset = 7;
    DecimalSeparator = Written;
    const std::string Bytes = SaveSettingsToBytes();
    // FieldsOf keeps field 0, so the index here is the file's own field number: 6 is the second
    // emission component, 0.5 in this preset. The check proves that the file really holds the
    // separator under test.
    ASSERT_EQ(FieldsOf(Bytes)[6], std::string("0") + Written + "5");

    Scramble();
    DecimalSeparator = Read;
    LoadSettingsFromBytes(Bytes);
    EXPECT_EQ(Words(Theme), Words(Stored(ThemePresets[4])));
    EXPECT_EQ(IconTextOff, 1);
    EXPECT_EQ(ArrangementPreset, 7);
  }
}

TEST_F(SettingsTest, ColoursOutOfRangeAreClamped) {
  const char* const Texts[] = {"NAN", "INF", "2", "-1", "-INF", "1E39", "-0", "0.25", "1.0000001"};
  // Not a number becomes 0, the infinities go to the nearer end, and 1E39 is too large for a float
  // yet still ends as 1. 1.0000001 is just above 1 even after rounding to float.
  const float Clamped[] = {0, 1, 1, 0, 0, 1, 0, 0.25f, 1};
  std::vector<std::string> Fields = SavedFields();
  // File fields 5-16 and 20-25 hold the 18 stored colour components.
  std::vector<size_t> ColourFields;
  for (size_t F = 5; F <= 16; ++F) ColourFields.push_back(F);
  for (size_t F = 20; F <= 25; ++F) ColourFields.push_back(F);
  for (size_t I = 0; I < ColourFields.size(); ++I) {
    // 18 components over 9 texts give each text two turns, in different fields.
    Fields[ColourFields[I] - 1] = Texts[I % std::size(Texts)];
  }
  LoadSettingsFromBytes(WithChecksum(Join(Fields)));

  const float Read[] = {Theme.Emission[0], Theme.Emission[1], Theme.Emission[2], Theme.Emission[3],
                        Theme.Light0Colour[0], Theme.Light0Colour[1], Theme.Light0Colour[2],
                        Theme.Light0Colour[3], Theme.Light1Colour[0], Theme.Light1Colour[1],
                        Theme.Light1Colour[2], Theme.Light1Colour[3], Theme.IconTextColour.R,
                        Theme.IconTextColour.G, Theme.IconTextColour.B, Theme.IconTextHighlight.R,
                        Theme.IconTextHighlight.G, Theme.IconTextHighlight.B};
  for (size_t I = 0; I < std::size(Read); ++I) {
    EXPECT_EQ(Read[I], Clamped[I % std::size(Clamped)]) << "component " << I;
    // 0 and -0 compare equal, so the text -0 needs this check of the sign as well.
    EXPECT_FALSE(std::signbit(Read[I])) << "component " << I;
  }
}

TEST_F(SettingsTest, ApplyIconTextSettingMakesItZeroOrOne) {
  for (const auto& [FromFile, Applied] : {std::pair{5, 1}, {0, 0}, {1, 1}, {-3, 1}}) {
    std::vector<std::string> Fields = SavedFields();
    Fields[2 - 1] = IntToText(FromFile);
    LoadSettingsFromBytes(WithChecksum(Join(Fields)));
    // The load keeps the number as written, 5 or -3 included; ApplyIconTextSetting is what turns a
    // nonzero one into 1.
    ASSERT_EQ(IconTextOff, FromFile);
    ApplyIconTextSetting();
    EXPECT_EQ(IconTextOff, Applied);
  }
}

// The settings file in a folder of the test's own.
class SettingsFileTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    Folder = std::filesystem::temp_directory_path() /
             ("vorlane-settings-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(Folder);
    SavedFolder = DataFolder;
    // Joining an empty name leaves a separator at the end, which DataFolder needs because file
    // names are appended to it directly.
    DataFolder = (Folder / "").string();
  }
  void TearDown() override {
    DataFolder = SavedFolder;
    std::error_code Ignored;
    // The overload with an error code reports a failed removal there instead of throwing, so the
    // base class still gets to restore the separator.
    std::filesystem::remove_all(Folder, Ignored);
    SettingsTest::TearDown();
  }

  std::string ReadFile(const std::filesystem::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
  }

  std::filesystem::path Folder;
  std::string SavedFolder;
};

TEST_F(SettingsFileTest, SaveThenLoad) {
  Theme = ThemePresets[2];
  IconTextOff = 1;
  ArrangementPreset = 7;
  SaveSettings();
  EXPECT_EQ(ReadFile(Folder / "settings.ini"), SaveSettingsToBytes());
  EXPECT_FALSE(std::filesystem::exists(Folder / "settings.ini.tmp"));

  Theme = ThemePresets[0];
  IconTextOff = 0;
  ArrangementPreset = 8;
  LoadSettings();
  EXPECT_EQ(Words(Theme), Words(Stored(ThemePresets[2])));
  EXPECT_EQ(IconTextOff, 1);
  EXPECT_EQ(ArrangementPreset, 7);
}

TEST_F(SettingsFileTest, MissingFileGivesTheDefaultsAndTheNextSaveIsGood) {
  LoadSettings();
  ExpectDefaults();
  SaveSettings();
  Scramble();
  LoadSettings();
  ExpectDefaults();
  // A load that found no file would give the defaults too, so the bytes on disk are checked as
  // well.
  EXPECT_EQ(ReadFile(Folder / "settings.ini"), SaveSettingsToBytes());
}

TEST_F(SettingsFileTest, SaveReplacesALongerOldFileWhole) {
  // 5000 bytes is far longer than the settings written here, so writing over the file without
  // cutting it would leave x's at the end.
  std::ofstream(Folder / "settings.ini", std::ios::binary) << std::string(5000, 'x');
  SaveSettings();
  EXPECT_EQ(ReadFile(Folder / "settings.ini"), SaveSettingsToBytes());
}

TEST_F(SettingsFileTest, FailedSaveLeavesTheOldFile) {
  Theme = ThemePresets[1];
  SaveSettings();
  const std::string Old = ReadFile(Folder / "settings.ini");

  // A folder where the temporary file must go: the write fails before the
  // old file is touched.
  std::filesystem::create_directory(Folder / "settings.ini.tmp");
  Theme = ThemePresets[5];
  SaveSettings();
  EXPECT_EQ(ReadFile(Folder / "settings.ini"), Old);
  EXPECT_FALSE(FileReplace((Folder / "settings.ini").string(), "new"));
  EXPECT_EQ(ReadFile(Folder / "settings.ini"), Old);

  LoadSettings();
  EXPECT_EQ(Theme.ThemeId, 1);
}

TEST_F(SettingsFileTest, SaveIntoAMissingFolderFailsQuietly) {
  // SaveSettings must not create the folder; the load then finds no file and has to reset the
  // globals that SetUp scrambled.
  DataFolder = (Folder / "missing" / "").string();
  SaveSettings();
  EXPECT_FALSE(std::filesystem::exists(Folder / "missing"));
  EXPECT_FALSE(FileReplace((Folder / "missing" / "settings.ini").string(), "new"));
  LoadSettings();
  ExpectDefaults();
}

}  // namespace
