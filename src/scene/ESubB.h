// The plain grouping container: a scene block with the default look and
// layout, holding other blocks.
#pragma once

#include "scene/BasicB.h"

// The class node "ESubB"; its instances are made by NewESub.
class CESubB : public CBasicB {
 public:
  CESubB();
  ~CESubB() override;
  // Makes the class node and keeps it in ESubClassNode.
  static CESubB* Create();
};

class CESubB1 : public CBasicB {
 public:
  CESubB1(CLightB* Owner, const TBlockIdentifier& Name);
};

// The class node made by CESubB::Create; nullptr before and after its life.
extern CESubB* ESubClassNode;

// A new, unlinked instance owned by the caller until it is linked into the
// tree (AddChild) or freed (Free).
CESubB1* NewESub(CLightB* ClassNode, const TBlockIdentifier& Name);
