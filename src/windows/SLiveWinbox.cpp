/*
 * Makes the live window box and decides in each process call whether its body shows, before the
 * common block process runs. The class node is shared through LiveWinboxNode: CreateLiveWinbox
 * makes it when it is missing, and its destructor clears the pointer.
 */
#include "windows/SLiveWinbox.h"

#include "render/FrameState.h"
#include "scene/OGLFold.h"

CSLiveWinboxB* LiveWinboxNode = nullptr;

CSLiveWinboxB::CSLiveWinboxB() : CBasicB(nullptr, "SLiveWinboxB") { Level = 0; }

CSLiveWinboxB::~CSLiveWinboxB() {
  if (LiveWinboxNode == this) LiveWinboxNode = nullptr;
}

CSLiveWinboxB* CSLiveWinboxB::Create() {
  LiveWinboxNode = new CSLiveWinboxB();
  return LiveWinboxNode;
}

CSLiveWinboxB1::CSLiveWinboxB1(CLightB* Owner, const TBlockIdentifier& Name) : CBasicB(Owner, Name) {
  Level = 1;
}

void CSLiveWinboxB1::ProcessBlock(CBasicB* Block, const TVec3& Extent, const TVec3& GrowTo, int32_t Depth,
                                  const TColor3f& Colour, double D, const TMatrix& Matrix) {
  // With no fold being drawn the body stays hidden, and the null test comes first because
  // FoldStage is read through the pointer.
  const bool Leaving = DrawingFold != nullptr && RendererFrame->HoverFold == DrawingFold &&
                       DrawingFold->FoldStage.Direction == 1;
  NoBody = Leaving ? 0 : 1;
  CBasicB::ProcessBlock(Block, Extent, GrowTo, Depth, Colour, D, Matrix);
}

void CSLiveWinboxB1::DrawControls(const TVec3& /*Size*/, const TMatrix& /*Matrix*/) {}

CSLiveWinboxB1* NewLiveWinbox(CLightB* ClassNode, const TBlockIdentifier& Name) {
  return new CSLiveWinboxB1(ClassNode, Name);
}

CSLiveWinboxB1* CreateLiveWinbox() {
  // A second call reuses the class node but still makes another box.
  if (LiveWinboxNode == nullptr) CSLiveWinboxB::Create();
  CSLiveWinboxB1* Live = NewLiveWinbox(LiveWinboxNode, "Live");
  Live->Pickable = 1;
  Live->LayoutMode = 0;
  Live->Align = {0, 2, 1};
  Live->GrowToFit = {0, 1, 1};
  return Live;
}
