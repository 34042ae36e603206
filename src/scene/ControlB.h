// The control shelves: "ORIENT" and "Controls2", drawn side by side beside the
// focused block of the active fold, and their parent "ControlsUp", which is
// never drawn.
#pragma once

#include "scene/ShelfB.h"

// The class node "SControlB".
class CSControlB : public CShelfB {
 public:
  CSControlB();
};

class CSControlB1 : public CShelfB1 {
 public:
  CSControlB1(CLightB* Owner, const TBlockIdentifier& Name);
  // A shelf never draws shelves beside itself.
  void DrawControls(const TVec3& Size, const TMatrix& Matrix) override;
};

// Made by CreateSControl and CreateControlBlocks; they live until the process
// ends. nullptr before.
extern CSControlB* SControlClassNode;
extern CSControlB1* ControlsUp;
extern CSControlB1* OrientShelf;
extern CSControlB1* Controls2Shelf;

// Makes the class node and keeps it in SControlClassNode.
CSControlB* CreateSControl();

// "ControlsUp" with its children "Controls2" and "ORIENT", in that order, all
// owned by ClassNode; also hands them to the blocks' FoldAccess.
void CreateControlBlocks(CLightB* ClassNode = SControlClassNode);
