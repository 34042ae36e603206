// Which shell menu carries out a chosen command. The item menu alone takes
// identifiers 1-0x7FFF; a merged menu gives the item part 1-0x3FFF and the
// folder's background part 0x3FFE-0x7FFF, so the two share 0x3FFE and 0x3FFF,
// which always go to the background.
#pragma once

#include <cstdint>

inline constexpr uint32_t ItemMenuFirst = 1;
inline constexpr uint32_t ItemMenuLast = 0x7FFF;
inline constexpr uint32_t MergedItemLast = 0x3FFF;
inline constexpr uint32_t BackgroundFirst = 0x3FFE;
inline constexpr uint32_t BackgroundLast = 0x7FFF;

enum class TMenuPart : uint8_t { None, Item, Background };

struct TMenuRoute {
  TMenuPart Part = TMenuPart::None;
  uint32_t Verb = 0;  // the offset InvokeCommand gets
  bool operator==(const TMenuRoute&) const = default;
};

// 0 (nothing chosen) and identifiers beyond the ranges run nothing.
TMenuRoute RouteItemCommand(uint32_t Command);
TMenuRoute RouteMergedCommand(uint32_t Command);
