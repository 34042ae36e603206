// The temporary-effects fold "FoldTemp": its content's children (the window
// ghosts) carry their own matrices and may free themselves while processed.
#pragma once

#include "scene/OGLFold.h"

// The class node "FoldTempB".
class CFoldTempB : public CFoldB {
 public:
  explicit CFoldTempB(const TBlockIdentifier& Name);
};

class CFoldTempB1 : public CFoldB1 {
 public:
  CFoldTempB1(CLightB* Owner, const TBlockIdentifier& Name);

  // No stage, no fold matrix, no alignment: the content is walked with
  // CameraMatrix.
  bool DrawFold(const std::array<int32_t, 4>& Rect, int32_t X, int32_t Y) override;
  // Processes each child of the content with its own current world matrix;
  // Matrix is not used and no light is placed.
  void DrawContent(const TMatrix& Matrix) override;
};

// No preset is applied.
CFoldTempB1* NewFoldTemp(CLightB* ClassNode, const TBlockIdentifier& Name);
