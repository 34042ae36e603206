// The shelf: a plain container, and the parent class of the control shelves,
// the window box and the file box.
#pragma once

#include "scene/BasicB.h"

class CShelfB : public CBasicB {
 public:
  // A class node with the given name.
  explicit CShelfB(const TBlockIdentifier& Name);
  ~CShelfB() override;
};

class CShelfB1 : public CBasicB {
 public:
  CShelfB1(CLightB* Owner, const TBlockIdentifier& Name);
};

// The class node made by CreateShelfB; nullptr before and after its life.
extern CShelfB* ShelfClassNode;

// Makes the class node "CShelfB".
CShelfB* CreateShelfB();

// A new, unlinked instance owned by the caller until it is linked into the
// tree (AddChild) or freed (Free).
CShelfB1* NewShelf(CLightB* ClassNode, const TBlockIdentifier& Name);
