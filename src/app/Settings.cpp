#include "app/Settings.h"

#include <cstdio>

#include "app/FileReplace.h"

namespace {

constexpr float C128 = 128.0f / 255.0f;
constexpr float C192 = 192.0f / 255.0f;

constexpr TTheme MakePreset(int32_t Id, std::array<float, 4> Specular, std::array<float, 4> Emission,
                            std::array<float, 4> Light0Colour, std::array<float, 4> Light1Colour,
                            int32_t BaseImage, int32_t BordersOff, int32_t BlendOn,
                            TColor3f IconTextColour, TColor3f IconTextHighlight) {
  return TTheme{Id,           Specular,     Emission,  1.0f,       {1000, 0, 0, 0},
                {-1000, 0, 0, 0}, Light0Colour, Light1Colour, BaseImage, BordersOff,
                BlendOn,      IconTextColour, IconTextHighlight};
}

// The theme fields the file stores as floats, in file order: 5-8, 18-25, 29-34.
std::array<float*, 18> StoredColours(TTheme& T) {
  return {&T.Emission[0],     &T.Emission[1],     &T.Emission[2],       &T.Emission[3],
          &T.Light0Colour[0], &T.Light0Colour[1], &T.Light0Colour[2],   &T.Light0Colour[3],
          &T.Light1Colour[0], &T.Light1Colour[1], &T.Light1Colour[2],   &T.Light1Colour[3],
          &T.IconTextColour.R, &T.IconTextColour.G, &T.IconTextColour.B,
          &T.IconTextHighlight.R, &T.IconTextHighlight.G, &T.IconTextHighlight.B};
}

// Colours go straight into GL state and lerps; a hand-edited or damaged file
// must not feed them NaN or values beyond 0..1.
float ClampColour(float Value) {
  if (!(Value > 0.0f)) {
    return 0.0f;  // also NaN
  }
  return Value > 1.0f ? 1.0f : Value;
}

// Reads the fields of B after the defaults are in place; returns at the first
// failure, keeping what it stored before.
void ReadSettingsFields(std::string_view B) {
  int32_t Checksum = 0;
  if (!TextToInt(TakeLPString(B), Checksum) ||
      static_cast<uint32_t>(Checksum) != StringByteSum(B)) {
    return;
  }
  const std::string_view Version = TakeLPString(B);
  int32_t Integer = 0;
  auto NextInt = [&B, &Integer]() { return TextToInt(TakeLPString(B), Integer); };

  if (Version == "1.2") {
    if (!NextInt()) return;
    IconTextOff = Integer;
    if (!NextInt()) return;
    ArrangementPreset = Integer;
    if (!NextInt()) return;
    Theme.ThemeId = Integer;
    const std::array<float*, 18> Colours = StoredColours(Theme);
    auto ReadColours = [&B, &Colours](size_t From, size_t To) {
      for (size_t I = From; I < To; ++I) {
        float Value = 0;
        if (!TextToFloat(TakeLPString(B), Value)) {
          return false;
        }
        *Colours[I] = ClampColour(Value);
      }
      return true;
    };
    if (!ReadColours(0, 12)) return;
    for (int32_t* Target : {&Theme.BaseImage, &Theme.BordersOff, &Theme.BlendOn}) {
      if (!NextInt()) return;
      *Target = Integer;
    }
    ReadColours(12, 18);
  } else if (Version == "1.1" || Version == "1.0") {
    if (!NextInt()) return;
    IconTextOff = Integer;
    // The older versions' other integers are parsed and dropped.
  }
}

}  // namespace

constexpr std::array<TTheme, 6> ThemePresets = {
    MakePreset(0, {0, 1, 1, 1}, {C128, C128, C192, 0.5f}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0, 0, 0,
               {1, 1, 1}, {0, 0, 1}),
    MakePreset(1, {1, 1, 1, 1}, {1, 1, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, 1, 1, 0, {1, 1, 1},
               {0, 0, 1}),
    MakePreset(2, {1, 1, 1, 1}, {0, 0, 1, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, 1, 1, 1, {1, 1, 1},
               {0, 0, 1}),
    MakePreset(3, {1, 1, 1, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 1, 1, 1}, 2, 1, 0, {1, 1, 1},
               {0, 0, 1}),
    MakePreset(4, {0, 1, 1, 1}, {1, 0.5f, 1, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}, 3, 1, 0, {0, 0, 0},
               {1, 1, 1}),
    MakePreset(5, {0, 1, 1, 1}, {0.5f, 0, 0.5f, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}, 3, 1, 1,
               {1, 1, 1}, {0, 0, 1}),
};

// Constant-initialised, so it is "Crystal" even for code running at static start-up.
constinit TTheme Theme = ThemePresets[0];
std::atomic<int32_t> IconTextOff{0};
int32_t ArrangementPreset = 8;
std::atomic<int32_t> InitialCapturePhase{0};
std::string DataFolder;

void LoadSettingsFromBytes(std::string_view Bytes) {
  Theme = ThemePresets[0];
  IconTextOff = 0;
  ArrangementPreset = 8;
  ReadSettingsFields(Bytes);
  InitialCapturePhase = 1;
}

void LoadSettings() {
  std::string Bytes;
  if (std::FILE* File = std::fopen((DataFolder + "settings.ini").c_str(), "rb")) {
    char Block[4096];
    size_t Got = 0;
    while ((Got = std::fread(Block, 1, sizeof Block, File)) > 0) {
      Bytes.append(Block, Got);
    }
    std::fclose(File);
  }
  LoadSettingsFromBytes(Bytes);
}

std::string SaveSettingsToBytes() {
  std::string P = MakeLPString("1.2");
  P += MakeLPString(IntToText(IconTextOff));
  // Written back as read: the desktop's current arrangement is not known here
  // yet, and a normal run must not turn a stored arrangement into another.
  P += MakeLPString(IntToText(ArrangementPreset));
  P += MakeLPString(IntToText(Theme.ThemeId));
  const std::array<float*, 18> Colours = StoredColours(Theme);
  for (size_t I = 0; I < 12; ++I) {
    P += MakeLPString(FloatToText(*Colours[I]));
  }
  for (const int32_t Value : {Theme.BaseImage, Theme.BordersOff, Theme.BlendOn}) {
    P += MakeLPString(IntToText(Value));
  }
  for (size_t I = 12; I < 18; ++I) {
    P += MakeLPString(FloatToText(*Colours[I]));
  }
  return MakeLPString(IntToText(static_cast<int32_t>(StringByteSum(P)))) + P;
}

void SaveSettings() {
  FileReplace(DataFolder + "settings.ini", SaveSettingsToBytes());
}

void ApplyIconTextSetting() {
  IconTextOff = IconTextOff == 0 ? 0 : 1;
}
