#include <windows.h>
#include <objbase.h>

#include "desktop/DesktopGate.h"

void FreeShellHandles(void* ItemIdList, void* Icon) {
  // The shell allocator is the COM task allocator.
  if (ItemIdList != nullptr) CoTaskMemFree(ItemIdList);
  if (Icon != nullptr) DestroyIcon(static_cast<HICON>(Icon));
}
