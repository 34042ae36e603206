#include "shared/HelperProtocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string EventName(uintptr_t Handle, const char (&Suffix)[8]) {
  char Name[EventNameLength + 1];
  BuildWindowEventName(Name, Handle, Suffix);
  return Name;
}

// The hook library and the window leaf build the names with this routine;
// the hook test keeps an independent copy as a second check.
TEST(HelperProtocol, WindowEventNamesTakeTheLowFourBytesLowestFirst) {
  struct TCase {
    uintptr_t Handle;
    const char* Minimize;
    const char* Release;
  };
  const TCase Cases[] = {
      {0x00030ABC, "BC0A0300minimiz", "BC0A0300release"},
      {0x0, "00000000minimiz", "00000000release"},
      {0xFFFFFFFF, "FFFFFFFFminimiz", "FFFFFFFFrelease"},
      {0x12345678, "78563412minimiz", "78563412release"},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(EventName(C.Handle, MinimizeEventSuffix), C.Minimize);
    EXPECT_EQ(EventName(C.Handle, ReleaseEventSuffix), C.Release);
  }
  if constexpr (sizeof(uintptr_t) == 8) {
    // A 64-bit handle's high half is not part of the name: both processes agree.
    EXPECT_EQ(EventName(static_cast<uintptr_t>(0xFFFFFFFF00030ABCull), MinimizeEventSuffix), "BC0A0300minimiz");
  }
}

TEST(HelperProtocol, RecordsKeepTheirOffsetsInThisBitness) {
  EXPECT_EQ(sizeof(TDesktopListItem), 548u);
  EXPECT_EQ(sizeof(TSharedAView), 342504u);
  TSharedAView View{};
  const auto* Base = reinterpret_cast<const unsigned char*>(&View);
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(&View.Items[3].IconLeft) - Base, 4 + 548 * 3 + 524);
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(&View.Items[624].Match) - Base, 4 + 548 * 624 + 544);
}

}  // namespace
