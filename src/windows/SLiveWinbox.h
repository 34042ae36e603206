// The live window box: made at start-up and attached to no fold.
#pragma once

#include "scene/BasicB.h"

// The class node "SLiveWinboxB".
class CSLiveWinboxB : public CBasicB {
 public:
  CSLiveWinboxB();
  ~CSLiveWinboxB() override;
  // Makes the class node and keeps it in LiveWinboxNode.
  static CSLiveWinboxB* Create();
};

class CSLiveWinboxB1 : public CBasicB {
 public:
  CSLiveWinboxB1(CLightB* Owner, const TBlockIdentifier& Name);

  // The window box's rule: the body shows only while the pointer's fold is
  // the one being drawn and that fold is leaving.
  void ProcessBlock(CBasicB* Block, const TVec3& Extent, const TVec3& GrowTo, int32_t Depth,
                    const TColor3f& Colour, double D, const TMatrix& Matrix) override;
  void DrawControls(const TVec3& Size, const TMatrix& Matrix) override;
};

extern CSLiveWinboxB* LiveWinboxNode;

CSLiveWinboxB1* NewLiveWinbox(CLightB* ClassNode, const TBlockIdentifier& Name);

// The start-up's step: the class node when there is none yet, and "Live"
// with its layout settings, linked nowhere. Returns "Live".
CSLiveWinboxB1* CreateLiveWinbox();
