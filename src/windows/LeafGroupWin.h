// Window groups (one per program) and applications (one per root owner)
// between the window box and its window leaves, and the box's two layout
// presets, flat and curved.
#pragma once

#include <cstdint>
#include <string>

#include "scene/BasicB.h"
#include "windows/LeafWindow.h"

class CSWinboxB1;

class CLeafGroupWin : public CBasicB {
 public:
  explicit CLeafGroupWin(const TBlockIdentifier& Name = "LeafGroupWin");
};

class CLeafGroupWin1 : public CBasicB {
 public:
  CLeafGroupWin1(CLightB* Owner, const std::string& Key, const TBlockIdentifier& Name);
  void AdjustChildJoint(CBasicB* Child, TJoint& Joint, int32_t Index, int32_t Count) override;

  std::string Key;
};

class CLeafAppWin : public CBasicB {
 public:
  explicit CLeafAppWin(const TBlockIdentifier& Name = "LeafAppWin");
};

class CLeafAppWin1 : public CBasicB {
 public:
  CLeafAppWin1(CLightB* Owner, const TBlockIdentifier& Name, TWindowHandle RootOwner);

  void DrawBody(CBasicB* Block, const TVec3& Size, const TColor3f& Colour, uint8_t Highlighted,
                const TMatrix& Matrix) override;
  void DrawControls(const TVec3& Size, const TMatrix& Matrix) override;
  void LayoutChild(CBasicB* Child, TBoxLayout& Layout, const TBoxLayout& BoxLayout, const TVec3& Margins1,
                   const TVec3& Margins2, uint8_t LayoutMode, const TAxisBytes& Align, uint8_t DockSide,
                   int32_t FixedSize, double Proportion, TVec3& Pos, TVec3& Room, TChildBox& X) override;
  void HandleLeftDown(TWindowHandle Wnd, int32_t X, int32_t Y) override;
  void HandleRightDblClick(TWindowHandle Wnd, int32_t X, int32_t Y) override;

  TWindowHandle RootOwner = nullptr;
  TWindowRect Bounds{};
  // The frame whose layout last computed Bounds: the union is taken once per
  // frame, not once per child.
  int32_t BoundsFrame = -1;
};

inline CLeafGroupWin* LeafGroupWinNode = nullptr;
inline CLeafAppWin* LeafAppWinNode = nullptr;

// Scene units per screen pixel in an application's layout.
inline constexpr double PixelsPerUnit = 128.0;

CLeafGroupWin1* NewWindowGroup(CLightB* ClassNode, const std::string& Key, const TBlockIdentifier& Name);
CLeafAppWin1* NewAppLeaf(CLightB* ClassNode, const TBlockIdentifier& Name, TWindowHandle RootOwner);
// The application leaf of Group for RootOwner, made (and added first) when
// missing; its name is the handle in unsigned decimal.
CLeafAppWin1* FindOrAddAppLeaf(CLeafGroupWin1* Group, TWindowHandle RootOwner);
void UpdateAppBounds(CLeafAppWin1& App);
TWindowRect ToAppCoords(const CLeafAppWin1& App, const TWindowRect& R);

void SetWinboxFlat(CSWinboxB1& Box);
void SetWinboxCurved(CSWinboxB1& Box);
void SetGroupFlat(CLeafGroupWin1& Group);
void SetGroupCurved(CLeafGroupWin1& Group);
void SetAppFlat(CLeafAppWin1& App);
void SetAppCurved(CLeafAppWin1& App);
void SetAppStateFlat(CLeafAppWin1& App);
void SetAppStateCurved(CLeafAppWin1& App);
void SetAppHover(CLeafAppWin1& App);
void SetBoxHover(CSWinboxB1& Box);
void SetWindowFoldFlat(CFoldB1* Fold);
void SetWindowFoldCurved(CFoldB1* Fold);
