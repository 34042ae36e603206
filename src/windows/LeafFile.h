// The file-leaf class node: made at start-up, used by nothing.
#pragma once

#include "scene/BasicB.h"

// The class node "LeafFile"; it has no instance class.
class CLeafFile : public CBasicB {
 public:
  CLeafFile();
  ~CLeafFile() override;
  // Makes the class node and keeps it in LeafFileNode.
  static CLeafFile* Create();
};

extern CLeafFile* LeafFileNode;
