#include "scene/OGLFoldTemp.h"

#include "scene/DBGLMatrix.h"

CFoldTempB::CFoldTempB(const TBlockIdentifier& Name) : CFoldB(Name) {}

CFoldTempB1::CFoldTempB1(CLightB* Owner, const TBlockIdentifier& Name) : CFoldB1(Owner, Name) {}

bool CFoldTempB1::DrawFold(const std::array<int32_t, 4>& /*Rect*/, int32_t /*X*/, int32_t /*Y*/) {
  DrawContent(CameraMatrix);
  return Content() != nullptr;
}

void CFoldTempB1::DrawContent(const TMatrix& /*Matrix*/) {
  static constexpr TVec3 Zero{};
  static constexpr TColor3f Black{};
  CBasicB* C = Content();
  if (C == nullptr) return;
  // A ghost that reaches its window frees itself inside its process, and may
  // take others with it: the next sibling is held by a weak link, and a walk
  // whose next block died ends there.
  COuterLink* Next = NullLink;
  HandleAssign(Next, C->ChildHead);
  while (CBasicB* Child = static_cast<CBasicB*>(Next->Target.load(std::memory_order_acquire))) {
    HandleAssign(Next, Child->NextSibling);
    // A copy: the child's own matrix dies with the child.
    const TMatrix M = Child->WorldMatrix.Current;
    Child->ProcessBlock(Child, Unbounded, Zero, ContentDepth, Black, 2.0, M);
  }
  HandleRelease(Next);
}

CFoldTempB1* NewFoldTemp(CLightB* ClassNode, const TBlockIdentifier& Name) {
  return new CFoldTempB1(ClassNode, Name);
}
