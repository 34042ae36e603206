// Reads the items of a list view that may live in another process, such as
// Explorer's desktop "FolderView": the messages carry pointers, so the item
// record, its text buffer and the rectangle are made in the view's own
// process and copied across.
//
// The 64-bit helper reads 64-bit Explorer with it; the 32-bit program reads a
// 32-bit Explorer the same way. The view's process must have the reader's
// bitness (the item record holds a pointer): a view of the other bitness is
// refused, never sent a record it would misread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "shared/HelperProtocol.h"

// The longest a message to the view's thread may take before the read fails.
// A hung thread fails at once (SMTO_ABORTIFHUNG).
inline constexpr UINT ListViewMessageTimeoutMs = 2000;

// Room for the item text in the view's process: 255 UTF-16 units, the
// terminator included, so a text is at most 254 characters.
inline constexpr int32_t ListViewTextUnits = 255;
inline constexpr int32_t ListViewTextMaxLength = ListViewTextUnits - 1;

// Reads the items of View into Records[0 .. n) and returns n, the number of
// records written, at most Capacity and at most MaxListItems (625).
//
// Record i is item i: Name zeroed over all its 261 units, then the item's
// text (at most 254 units); the icon rectangle (LVM_GETITEMRECT with
// LVIR_ICON) in the view's client coordinates; Kind 0; Match -1. A record is
// written whole or not at all, and no record at or after n is touched.
//
// Failed tells a read that could not be done from an empty view (0 and
// Failed false): View is no "SysListView32", its process cannot be opened or
// has the other bitness, a buffer cannot be made, written or read there, or a
// message failed or took longer than TimeoutMs. After a failure the first n
// records are still complete. The buffers in the view's process are freed on
// every path.
int32_t ReadListViewItems(HWND View, TDesktopListItem* Records, int32_t Capacity, bool& Failed,
                          UINT TimeoutMs = ListViewMessageTimeoutMs);
