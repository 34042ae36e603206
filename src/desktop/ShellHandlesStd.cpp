#include "desktop/DesktopGate.h"

// Without Windows there are no shell handles: records only ever hold what
// tests put there, which they own themselves.
void FreeShellHandles(void*, void*) {}
