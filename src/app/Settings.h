// The appearance record, its presets, the settings globals and the reader and
// writer of "settings.ini" (a length-prefixed file, version "1.2").
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/LengthPrefixedFile.h"
#include "render/Colours.h"

// 35 fields of 4 bytes in the order the settings file numbers them.
struct TTheme {
  int32_t ThemeId;                     // 0
  std::array<float, 4> Specular;       // 1-4, RGBA
  std::array<float, 4> Emission;       // 5-8, RGBA
  float Shininess;                     // 9
  std::array<float, 4> Light0Position; // 10-13, x y z w
  std::array<float, 4> Light1Position; // 14-17
  std::array<float, 4> Light0Colour;   // 18-21, RGBA
  std::array<float, 4> Light1Colour;   // 22-25, RGBA
  int32_t BaseImage;                   // 26
  int32_t BordersOff;                  // 27
  int32_t BlendOn;                     // 28
  TColor3f IconTextColour;             // 29-31
  TColor3f IconTextHighlight;          // 32-34
};
static_assert(sizeof(TTheme) == 140);

// Indexed by ThemeId: "Crystal", "Gold", "Soap Bubbles", "Ice", "Pearl", "Glass".
extern const std::array<TTheme, 6> ThemePresets;

extern TTheme Theme;

// Switched by the tray-menu thread while others read it.
extern std::atomic<int32_t> IconTextOff;
// 6 flat, 7 parabola, 8 cosine, anything else flat; read at start-up only.
extern int32_t ArrangementPreset;
// Set by LoadSettings, cleared on docking; read by the capture threads.
extern std::atomic<int32_t> InitialCapturePhase;

// Ends with the path separator.
extern std::string DataFolder;
// DecimalSeparator, used by the number texts of the file, is declared in
// LengthPrefixedFile.h.

// Theme := "Crystal", the globals their start values, then whatever the file
// holds up to its first field that does not parse; InitialCapturePhase := 1.
// Never fails and reports nothing.
void LoadSettingsFromBytes(std::string_view Bytes);
// Reads DataFolder + "settings.ini" whole (a missing file reads as empty).
void LoadSettings();

std::string SaveSettingsToBytes();
// Replaces DataFolder + "settings.ini" only once the new content is complete
// on disk; a failure leaves the previous file as it was. Reports nothing.
void SaveSettings();

// Normalises IconTextOff to 0 or 1.
void ApplyIconTextSetting();
