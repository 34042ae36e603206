// Arbitrary bytes through the field reader, the number texts and the
// settings reader: nothing may read outside the input, the reader must leave
// usable colours, and whatever it accepted must survive a save and a reload.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "app/LengthPrefixedFile.h"
#include "app/Settings.h"

namespace {

void Check(bool Condition) {
  if (!Condition) __builtin_trap();
}

void CheckFields(std::string_view Input) {
  std::string_view View = Input;
  std::string Copy(Input);
  while (!View.empty()) {
    const size_t Before = View.size();
    const std::string_view Field = TakeLPString(View);
    const std::string Owned = TakeLPString(Copy);
    Check(Field == Owned && View.size() == Copy.size() && View.size() < Before);
    Check(Field.empty() || (Field.data() >= Input.data() &&
                            Field.data() + Field.size() <= Input.data() + Input.size()));

    float Value = 0;
    if (TextToFloat(Field, Value) && Value == Value) {
      float Again = 0;
      Check(TextToFloat(FloatToText(Value), Again) && Again == Value);
    }
    int32_t Integer = 0;
    if (TextToInt(Field, Integer)) {
      int32_t Again = 0;
      Check(TextToInt(IntToText(Integer), Again) && Again == Integer);
    }
  }
}

bool ColourOk(float V) { return V >= 0.0f && V <= 1.0f; }

void CheckSettings(std::string_view File) {
  LoadSettingsFromBytes(File);
  Check(InitialCapturePhase == 1);
  for (const auto& Group : {Theme.Emission, Theme.Light0Colour, Theme.Light1Colour}) {
    for (const float V : Group) Check(ColourOk(V));
  }
  for (const TColor3f& C : {Theme.IconTextColour, Theme.IconTextHighlight}) {
    Check(ColourOk(C.R) && ColourOk(C.G) && ColourOk(C.B));
  }

  const TTheme Read = Theme;
  const int32_t ReadIconTextOff = IconTextOff;
  const int32_t ReadArrangement = ArrangementPreset;
  LoadSettingsFromBytes(SaveSettingsToBytes());
  Check(std::memcmp(&Read, &Theme, sizeof Read) == 0);
  Check(IconTextOff == ReadIconTextOff && ArrangementPreset == ReadArrangement);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
  // Both separators, so the ',' paths are reached as often as the '.' ones.
  DecimalSeparator = Size % 2 == 0 ? '.' : ',';
  CheckFields(Input);
  CheckSettings(Input);
  // The same bytes behind a checksum that matches them, so the fuzzer's
  // mutations reach the version and payload fields past the checksum gate.
  CheckSettings(MakeLPString(IntToText(static_cast<int32_t>(StringByteSum(Input)))) +
                std::string(Input));
  return 0;
}
