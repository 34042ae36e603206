/*
 * Creates the grouping container's class node at level 0 and its instances at level 1. The node's
 * destructor clears ESubClassNode only if it still points to that node.
 */
#include "scene/ESubB.h"

CESubB* ESubClassNode = nullptr;

CESubB::CESubB() : CBasicB(nullptr, "ESubB") { Level = 0; }

CESubB::~CESubB() {
  if (ESubClassNode == this) ESubClassNode = nullptr;
}

CESubB* CESubB::Create() {
  ESubClassNode = new CESubB();
  return ESubClassNode;
}

CESubB1::CESubB1(CLightB* Owner, const TBlockIdentifier& Name) : CBasicB(Owner, Name) { Level = 1; }

CESubB1* NewESub(CLightB* ClassNode, const TBlockIdentifier& Name) { return new CESubB1(ClassNode, Name); }
