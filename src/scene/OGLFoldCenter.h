// The class node "FoldCenterB": made at start-up and hung under "Root"; it has
// no instances.
#pragma once

#include "scene/OGLFold.h"

class CFoldCenterB : public CFoldB {
 public:
  explicit CFoldCenterB(const TBlockIdentifier& Name);
};
