/*
 * Passes the name to CFoldB and adds nothing else.
 */
#include "scene/OGLFoldCenter.h"

CFoldCenterB::CFoldCenterB(const TBlockIdentifier& Name) : CFoldB(Name) {}
