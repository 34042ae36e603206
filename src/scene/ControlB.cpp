/*
 * Builds the control shelves and publishes them twice, through the globals here and through
 * FoldAccess. CreateSControl has to run before CreateControlBlocks is called without an argument,
 * because the default owner is read from SControlClassNode at the moment of the call.
 */
#include "scene/ControlB.h"

CSControlB* SControlClassNode = nullptr;
CSControlB1* ControlsUp = nullptr;
CSControlB1* OrientShelf = nullptr;
CSControlB1* Controls2Shelf = nullptr;

CSControlB::CSControlB() : CShelfB("SControlB") {}

CSControlB1::CSControlB1(CLightB* Owner, const TBlockIdentifier& Name) : CShelfB1(Owner, Name) {}

void CSControlB1::DrawControls(const TVec3& /*Size*/, const TMatrix& /*Matrix*/) {}

CSControlB* CreateSControl() {
  SControlClassNode = new CSControlB();
  return SControlClassNode;
}

void CreateControlBlocks(CLightB* ClassNode) {
  ControlsUp = new CSControlB1(ClassNode, "ControlsUp");
  OrientShelf = new CSControlB1(ClassNode, "ORIENT");
  ControlsUp->AddChild(OrientShelf);
  Controls2Shelf = new CSControlB1(ClassNode, "Controls2");
  ControlsUp->AddChild(Controls2Shelf);
  FoldAccess.ControlsUp = ControlsUp;
  FoldAccess.OrientShelf = OrientShelf;
  FoldAccess.Controls2Shelf = Controls2Shelf;
}
