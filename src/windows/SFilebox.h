// The file box: a shelf made at start-up and attached to no fold.
#pragma once

#include "scene/ShelfB.h"

class CSFileboxB1;

// The class node "SFilebox".
class CSFileboxB : public CShelfB {
 public:
  CSFileboxB();
  // Frees the instance with it.
  ~CSFileboxB() override;

  CSFileboxB1* Instance = nullptr;
};

// The one instance "SFilebox1", in the window box's colours.
class CSFileboxB1 : public CShelfB1 {
 public:
  CSFileboxB1(CLightB* Owner, const TBlockIdentifier& Name);
};

// Makes the class node and its instance "SFilebox1" (held by the class node,
// linked nowhere); returns the class node.
CSFileboxB* CreateSFilebox();
