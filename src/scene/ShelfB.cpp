#include "scene/ShelfB.h"

CShelfB* ShelfClassNode = nullptr;

CShelfB::CShelfB(const TBlockIdentifier& Name) : CBasicB(nullptr, Name) { Level = 0; }

CShelfB::~CShelfB() {
  if (ShelfClassNode == this) ShelfClassNode = nullptr;
}

// The global is set here rather than in the constructor: the class nodes of
// the control shelves, the window box and the file box derive from CShelfB.
CShelfB* CreateShelfB() {
  ShelfClassNode = new CShelfB("CShelfB");
  return ShelfClassNode;
}

CShelfB1::CShelfB1(CLightB* Owner, const TBlockIdentifier& Name) : CBasicB(Owner, Name) { Level = 1; }

CShelfB1* NewShelf(CLightB* ClassNode, const TBlockIdentifier& Name) { return new CShelfB1(ClassNode, Name); }
