// What the program, the 64-bit helper and the hook library must agree on: the
// names of the kernel objects of the list-view hand-over, the layout of the
// shared block, and the names of the per-window events. Both bitnesses
// include this header, and so does the hook library, which has no C run-time:
// keep it free of the program's globals, of GL, of the standard library's
// run-time parts and of windows.h.
//
// The hand-over, once per list-view read:
//
//   program (refresh worker)             helper (Vorlanesrv)
//   RequestWord := desktop view handle
//   release "Vorlanex64HookRelease"  ->  wait for the mutex
//                                        fill Items, RequestWord := count
//   wait for the mutex               <-  release the mutex
//   read the count, set the event    ->  wait for "VRLNCatchMutexEvent"
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char HookReleaseMutexName[] = "Vorlanex64HookRelease";
inline constexpr char CatchEventName[] = "VRLNCatchMutexEvent";
inline constexpr char SharedViewName[] = "VRLNSharedAViewObj";

inline constexpr int32_t MaxListItems = 625;
inline constexpr int32_t ListItemNameUnits = 261;

// One item of Explorer's desktop list view, little-endian, as both processes
// lay it out.
struct TDesktopListItem {
  // Zero-terminated UTF-16; the reader zeroes all of it before writing.
  char16_t Name[ListItemNameUnits];
  uint16_t Padding;
  // The icon rectangle (LVM_GETITEMRECT, LVIR_ICON) in the view's client
  // coordinates.
  int32_t IconLeft, IconTop, IconRight, IconBottom;
  // ShellItemKind given by the matching; 0 (none yet) from every reader.
  int32_t Kind;
  // Index of the linked shell item; -1 (none) from every reader.
  int32_t Match;
};
static_assert(sizeof(TDesktopListItem) == 548);
static_assert(offsetof(TDesktopListItem, Name) == 0);
static_assert(offsetof(TDesktopListItem, IconLeft) == 524);
static_assert(offsetof(TDesktopListItem, IconTop) == 528);
static_assert(offsetof(TDesktopListItem, IconRight) == 532);
static_assert(offsetof(TDesktopListItem, IconBottom) == 536);
static_assert(offsetof(TDesktopListItem, Kind) == 540);
static_assert(offsetof(TDesktopListItem, Match) == 544);

// The block of the mapping "VRLNSharedAViewObj".
struct TSharedAView {
  // Request: the desktop view's window handle as 32 bits; answer: the number
  // of records written.
  uint32_t RequestWord;
  TDesktopListItem Items[MaxListItems];
};
inline constexpr uint32_t SharedViewSize = 342504;
inline constexpr uint32_t ListItemsSize = 342500;
static_assert(sizeof(TSharedAView) == SharedViewSize);
static_assert(offsetof(TSharedAView, Items) == 4);
static_assert(sizeof(TSharedAView::Items) == ListItemsSize);
static_assert(alignof(TSharedAView) == 4);

// Per-window events: the window handle's four low bytes, lowest first, as
// two upper-case hex digits each, then the suffix (15 characters in all).
inline constexpr char MinimizeEventSuffix[] = "minimiz";
inline constexpr char ReleaseEventSuffix[] = "release";
inline constexpr int EventNameLength = 15;

// Writes the event name of Handle with Suffix (seven characters) into Name
// and terminates it. Needs no run-time: the hook library calls it.
inline void BuildWindowEventName(char (&Name)[EventNameLength + 1], uintptr_t Handle,
                                 const char (&Suffix)[8]) {
  constexpr char HexDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < 4; ++i) {
    const unsigned Byte = static_cast<unsigned>(Handle >> (8 * i)) & 0xFFu;
    Name[2 * i] = HexDigits[Byte >> 4];
    Name[2 * i + 1] = HexDigits[Byte & 0xFu];
  }
  for (int i = 0; i < 7; ++i) Name[8 + i] = Suffix[i];
  Name[EventNameLength] = 0;
}
