// The scene block: base of every visible or grouping object of the scene.
// Its virtual operations take the block they work on as an explicit first
// argument besides this; the two differ only when a label painter lays out
// and draws the label box of another block.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "render/Colours.h"
#include "render/Primitives.h"
#include "scene/DBJoint.h"
#include "scene/Inertia.h"
#include "scene/LightB.h"
#include "scene/UStage.h"
#include "scene/Vectors.h"

class CFoldB1;
struct TTexture;

// The extent that means no limit; compared for exact equality.
inline constexpr TVec3 Unbounded{1.7e308, 1.7e308, 1.7e308};

struct TBoxLayout {
  TVec3 Need{};
  TVec3 Size{};
  TVec3 Shown{};
  TVec3 ChildGrowTo{};
  TVec3 ChildExtent{};
};
static_assert(sizeof(TBoxLayout) == 15 * sizeof(double));

// How long after GlideUntil a block's matrix still glides, microseconds.
inline constexpr int64_t GlideWindow = 400000;

// The box a block's own picture needs: 128 pixels to the unit, a thin slab;
// zero while there is no valid picture.
TVec3 PictureNeed(const TTexture* Picture);

// M := M x Scale(S): the first three columns scaled.
void ScaleColumns(TMatrix& M, const TVec3& S);

// The box that LayoutChild places: where it goes and how much room it gets.
struct TChildBox {
  TVec3 Pos{};
  TVec3 Ext{};
};

using TAxisBytes = std::array<uint8_t, 3>;
using TQuadCorners = std::array<TVec3, 4>;
// A window handle, opaque to the scene.
using TWindowHandle = void*;

inline constexpr int32_t NoLimit = 2147483647;

class CBasicB : public CLightB {
 public:
  // The frame state (RendererFrame) must exist: the transitions read its
  // frame time from the first moment.
  CBasicB(CLightB* Owner, const TBlockIdentifier& Name);
  // Unlinks the block and frees its children; the transitions and stages go
  // with the block itself.
  ~CBasicB() override;

  TColor3f Colour{58.0f / 255, 110.0f / 255, 165.0f / 255};
  TColor3f AltColour{122.0f / 255, 58.0f / 255, 165.0f / 255};
  TTexture* Picture = nullptr;  // not owned unless a subclass says so
  int32_t ChildCount = 0;
  CBasicB* FocusPathChild = nullptr;
  int32_t FocusFrame = 0;
  uint8_t FocusOrdered = 0;
  uint8_t Ordered = 0;
  int32_t Ordinal = NoLimit;
  CBasicB* StartChild = nullptr;
  CIDouble16 WorldMatrix{400000};
  int64_t GlideUntil = 0;
  uint8_t Hidden = 0;
  uint8_t NoBody = 0;
  uint8_t NoLabel = 0;
  int32_t Preset = 0;
  CBasicB* LabelPainter = nullptr;  // not owned
  CIJoint PlacementJoint{400000};
  uint8_t Pickable = 0;
  CIJoint HoverJoint{4000000};
  int32_t HoverSet = 0;
  CStage HoverStage;
  uint8_t StateFromTrail = 0;
  uint8_t TrailMark = 0;
  CIJoint StateJoint{400000};
  int32_t StateSet = 0;
  CStage StateStage;
  CIJoint BoxJoint{400000};
  CI3D LabelSize{400000};
  TBoxLayout LabelLayout;
  uint8_t LabelDockSide = 0;
  int32_t LabelFixedSize = 0;
  double LabelProportion = 0.3;
  CIDouble Fade{400000};
  CI3D Scale{400000};
  double BodyAlpha = 0.4;
  TVec3 Margins{0.03, 0.03, 0.01};
  CI3D LayoutSize{400000};
  TBoxLayout Layout;
  TVec3 DefaultExtent{4, 4, 4};
  uint8_t LayoutMode = 0;  // 0 flow, 1 dock
  TAxisBytes Align{2, 0, 1};
  TAxisBytes GrowToFit{1, 0, 1};
  uint8_t DockSide = 2;
  int32_t FixedSize = 0;
  double Proportion = 0.5;
  int32_t LabelPosition = 0;
  int32_t Caret = -1;
  int32_t LineChars = NoLimit;
  int32_t MaxLines = NoLimit;
  CStage Stage;
  int32_t LastFrame = 0;
  int32_t LabelFrame = 0;
  uint8_t ResetPending = 0;
  uint8_t LabelResetPending = 0;
  uint8_t OnScreen = 1;
  int32_t MaxChildren = NoLimit;

  // Virtual operations, in the order of their slots.
  virtual void ProcessBlock(CBasicB* Block, const TVec3& Extent, const TVec3& GrowTo, int32_t Depth,
                            const TColor3f& Colour, double D, const TMatrix& Matrix);
  virtual void MeasureText(std::string_view Text, int32_t FontIndex, TVec3& Size);
  virtual std::string GetDisplayName();
  virtual CBasicB* FirstChild(CBasicB* Block, CBasicB*& Child);
  virtual CBasicB* NextChild(CBasicB* Block, CBasicB*& Child);
  virtual void DrawBody(CBasicB* Block, const TVec3& Size, const TColor3f& Colour, uint8_t Highlighted,
                        const TMatrix& Matrix);
  virtual void DrawControls(const TVec3& Size, const TMatrix& Matrix);
  virtual void ProjectAndPick(CBasicB* Block, uint8_t& Highlighted, TColor3f& Colour, const TVec3& Size,
                              const TMatrix& Matrix);
  // Works on the frame state's pick probes; Self is the renderer.
  virtual void RegisterPick(CBasicB*& Block, const TVec3& BoxMin, const TVec3& BoxMax,
                            const TQuadCorners& Corners);
  virtual int32_t ChildDepth(int32_t Depth);
  // Places one child box, or the label box when Child is nullptr, in the
  // remaining box (Pos, Room); reads nothing of Child or of this block.
  virtual void LayoutChild(CBasicB* Child, TBoxLayout& Layout, const TBoxLayout& BoxLayout,
                           const TVec3& Margins1, const TVec3& Margins2, uint8_t LayoutMode,
                           const TAxisBytes& Align, uint8_t DockSide, int32_t FixedSize, double Proportion,
                           TVec3& Pos, TVec3& Room, TChildBox& X);
  virtual void FrameSync(CBasicB* Block);
  virtual void AdjustChildJoint(CBasicB* Child, TJoint& Joint, int32_t Index, int32_t Count);
  virtual void HandleKeyDown(TWindowHandle Wnd, uintptr_t Key);
  virtual void HandleChar(TWindowHandle Wnd, uintptr_t Ch);
  virtual void HandleLeftDown(TWindowHandle Wnd, int32_t X, int32_t Y);
  virtual void HandleLeftUp(TWindowHandle Wnd, int32_t X, int32_t Y);
  virtual void HandleRightDown(TWindowHandle Wnd, int32_t X, int32_t Y);
  virtual void HandleRightUp(TWindowHandle Wnd, int32_t X, int32_t Y);
  virtual void HandleLeftDblClick(TWindowHandle Wnd, int32_t X, int32_t Y);
  virtual void HandleRightDblClick(TWindowHandle Wnd, int32_t X, int32_t Y);
  virtual void HandleMouseMove(int32_t X, int32_t Y);
  virtual void HandleWheel(TWindowHandle Wnd, int16_t Delta, uint32_t Keys);
  virtual void HandleFocusLost();

  CBasicB* PrevChild(CBasicB* Block, CBasicB*& Child);
};

// Even-odd crossing test in the x-y plane; both ends of an edge's y-range
// count, horizontal edges never do.
bool PointInPolygon(int32_t Count, const TVec3* Points, double X, double Y);

// Size from Need, grown to GrowTo on the block's grow-to-fit axes; Shown is
// Size less the margins on both sides. Extent is not read.
void GrowToFit(const CBasicB* Block, const TVec3& Extent, const TVec3& GrowTo, const TVec3& Margins,
               TBoxLayout& Layout);

// M := M x (the transformation J describes for a box of size S).
void ApplyJoint(TMatrix& M, const TJoint& J, const TVec3& S);

// What a block needs to know of the folds and the control shelves. The fold
// module fills it in at start-up; until then every fold has no content and no
// focus, and there are no control shelves.
struct TFoldAccess {
  CBasicB* (*ContentOf)(CFoldB1* Fold) = nullptr;
  CBasicB* (*FocusOf)(CFoldB1* Fold) = nullptr;
  // FocusChild of the fold with Block, then the fold's PressFocused := 1.
  void (*FocusByPress)(CFoldB1* Fold, CBasicB* Block) = nullptr;
  CBasicB* ControlsUp = nullptr;
  CBasicB* OrientShelf = nullptr;
  CBasicB* Controls2Shelf = nullptr;
};
extern TFoldAccess FoldAccess;

// The label painter new blocks get: the text master sets it when it is made.
inline CBasicB* DefaultLabelPainter = nullptr;

CBasicB* FoldContent(CFoldB1* Fold);
CBasicB* FoldFocus(CFoldB1* Fold);
