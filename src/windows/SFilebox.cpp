/*
 * Builds a class node that owns a single file box: CreateSFilebox makes the pair, and the node's
 * destructor frees the instance.
 */
#include "windows/SFilebox.h"

#include "render/Colours.h"

CSFileboxB::CSFileboxB() : CShelfB("SFilebox") {}

CSFileboxB::~CSFileboxB() { Free(Instance); }

CSFileboxB1::CSFileboxB1(CLightB* Owner, const TBlockIdentifier& Name) : CShelfB1(Owner, Name) {
  Level = 1;
  RGBToColor3f(0, 150, 150, Colour);
  RGBToColor3f(150, 50, 50, AltColour);
}

CSFileboxB* CreateSFilebox() {
  auto* Node = new CSFileboxB();
  Node->Instance = new CSFileboxB1(Node, "SFilebox1");
  return Node;
}
