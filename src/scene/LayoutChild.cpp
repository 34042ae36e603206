// Child box layout: one box (a child or the label box) placed in the part of
// the block that is still free. Each axis is handled on its own.
#include <algorithm>

#include "scene/BasicB.h"

namespace {

void FlowAxis(int A, uint8_t Align, double S, double N, double M1, double M2, TBoxLayout& Layout, TVec3& Pos,
              TVec3& Room, TChildBox& X) {
  const auto Stack = [&] {
    // Summed in extended precision in this order, so that the margins of a
    // stacked box add up the same way on every build.
    const long double Outer = static_cast<long double>(M2) + M1 + S + M1 + M2;
    Layout.Need[A] = static_cast<double>(std::max(static_cast<long double>(Layout.Need[A]), Outer));
  };
  switch (Align) {
    case 0:
      X.Pos[A] = Pos[A];
      Pos[A] += S;
      Room[A] -= S;
      break;
    case 1:
      X.Pos[A] = Pos[A];
      break;
    case 2:
      X.Pos[A] = Pos[A] + (Room[A] - S) * 0.5;
      break;
    case 3:
      X.Pos[A] = Pos[A] + Room[A] - S;
      Room[A] -= S;
      break;
    case 4:
      X.Pos[A] = Pos[A] + Room[A] - S;
      break;
    default:
      break;
  }
  Layout.ChildGrowTo[A] = std::max(Layout.ChildGrowTo[A], N);
  switch (Align) {
    case 0:
    case 3:
      Layout.Need[A] += S;
      break;
    case 1:
    case 2:
    case 4:
      Stack();
      break;
    default:
      break;
  }
}

void Dock(uint8_t Side, int32_t FixedSize, double Proportion, TVec3& Pos, TVec3& Room, TChildBox& X) {
  static constexpr int AxisOfSide[6] = {1, 1, 0, 0, 2, 2};
  if (Side > 5) return;
  const int A = AxisOfSide[Side];
  const double D = Proportion * Room[A] + static_cast<double>(FixedSize);
  X.Pos = Pos;
  X.Ext = Room;
  X.Ext[A] = D;
  switch (Side) {
    case 0:
    case 2:
    case 5:  // the start of the axis
      X.Pos[A] = Pos[A];
      Pos[A] += D;
      break;
    default:  // the end of the axis
      X.Pos[A] = Pos[A] + Room[A] - D;
      break;
  }
  Room[A] -= D;
}

}  // namespace

void CBasicB::LayoutChild(CBasicB* /*Child*/, TBoxLayout& Layout, const TBoxLayout& BoxLayout,
                          const TVec3& Margins1, const TVec3& Margins2, uint8_t LayoutMode, const TAxisBytes& Align,
                          uint8_t DockSide, int32_t FixedSize, double Proportion, TVec3& Pos, TVec3& Room,
                          TChildBox& X) {
  if (LayoutMode == 0) {
    X.Ext = BoxLayout.Size;
    for (int A = 0; A < 3; ++A)
      FlowAxis(A, Align[A], BoxLayout.Size[A], BoxLayout.Need[A], Margins1[A], Margins2[A], Layout, Pos, Room, X);
  } else if (LayoutMode == 1) {
    if (DockSide > 5) return;
    Dock(DockSide, FixedSize, Proportion, Pos, Room, X);
    Layout.ChildExtent = X.Ext;
  }
}

void GrowToFit(const CBasicB* Block, const TVec3& /*Extent*/, const TVec3& GrowTo, const TVec3& Margins,
               TBoxLayout& Layout) {
  for (int A = 0; A < 3; ++A) {
    Layout.Size[A] = Block->GrowToFit[A] != 0 ? std::max(Layout.Need[A], GrowTo[A]) : Layout.Need[A];
    Layout.Shown[A] = Layout.Size[A] - Margins[A] - Margins[A];
  }
}
