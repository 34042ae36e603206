#include "scene/LightB.h"

#include <mutex>

namespace {

// One lock for every link count and every node's Link field: queue producers
// take links on their own threads while the GUI thread copies, releases and
// frees. A function-local static, so handles work during static start-up too
// (mingw's std::mutex cannot be constant-initialised).
std::mutex& LinkLock() {
  static std::mutex Lock;
  return Lock;
}

constinit COuterLink NullLinkObject(nullptr, 0);

// LinkLock held; L is not NullLink.
void ReleaseLocked(COuterLink* L) {
  if (L->Count > 1) {
    --L->Count;
    return;
  }
  // Target cannot be freed meanwhile: a dying node clears its link under this
  // same lock before anything of it is torn down.
  if (CLightB* T = L->Target.load(std::memory_order_relaxed)) T->Link = nullptr;
  delete L;
}

}  // namespace

COuterLink* const NullLink = &NullLinkObject;

CLightB::CLightB(CLightB* Owner, const TBlockIdentifier& Name) : Name(Name), Owner(Owner) {}

CLightB::~CLightB() {
  MarkDying();
  FreeChildren();
  Unlink();
}

COuterLink* CLightB::GetLink() {
  std::lock_guard Guard(LinkLock());
  if (Dying) return NullLink;
  if (Link == nullptr)
    Link = new COuterLink(this);
  else
    ++Link->Count;
  return Link;
}

void CLightB::ClearLink() {
  std::lock_guard Guard(LinkLock());
  if (Link != nullptr) {
    Link->Target.store(nullptr, std::memory_order_release);
    Link = nullptr;
  }
}

void CLightB::MarkDying() {
  std::lock_guard Guard(LinkLock());
  Dying = true;
  if (Link != nullptr) {
    Link->Target.store(nullptr, std::memory_order_release);
    Link = nullptr;
  }
}

void CLightB::AddChild(CLightB* Node) {
  if (Node == nullptr) return;
  if (Node->Parent != nullptr) Node->Unlink();
  CLightB* Last = Node;
  for (CLightB* N = Node; N != nullptr; N = N->NextSibling) {
    N->Parent = this;
    Last = N;
  }
  Last->NextSibling = ChildHead;
  if (ChildHead != nullptr) ChildHead->PrevSibling = Last;
  Node->PrevSibling = nullptr;
  ChildHead = Node;
}

void CLightB::InsertAfter(CLightB* Node) {
  if (Node == nullptr || Node == this) return;
  Node->Unlink();
  Node->PrevSibling = this;
  Node->Parent = Parent;
  Node->NextSibling = NextSibling;
  if (NextSibling != nullptr) NextSibling->PrevSibling = Node;
  NextSibling = Node;
}

void CLightB::Unlink() {
  if (Parent != nullptr && Parent->ChildHead == this) Parent->ChildHead = NextSibling;
  if (PrevSibling != nullptr) PrevSibling->NextSibling = NextSibling;
  if (NextSibling != nullptr) NextSibling->PrevSibling = PrevSibling;
  Parent = nullptr;
  PrevSibling = nullptr;
  NextSibling = nullptr;
}

void CLightB::FreeChildren() {
  CLightB* Child = ChildHead;
  while (Child != nullptr) {
    CLightB* Next = Child->NextSibling;
    Child->Unlink();
    Free(Child);
    Child = Next;
  }
}

CLightB* CLightB::LastSibling(CLightB* Node) {
  if (Node == nullptr) return nullptr;
  while (Node->NextSibling != nullptr) Node = Node->NextSibling;
  return Node;
}

void Free(CLightB* Node) {
  if (Node == nullptr) return;
  // A derived destructor, or a child's, may still ask for this node's link.
  Node->MarkDying();
  delete Node;
}

void HandleAssign(COuterLink*& Handle, CLightB* Target) {
  HandleRelease(Handle);
  Handle = Target != nullptr ? Target->GetLink() : NullLink;
}

void HandleCopy(COuterLink*& Handle, COuterLink* Link) {
  std::lock_guard Guard(LinkLock());
  // The new count first: copying a handle onto itself, or onto another handle
  // of the same link, must not let the link die in between.
  if (Link != NullLink) ++Link->Count;
  COuterLink* Old = Handle;
  Handle = Link;
  if (Old != NullLink) ReleaseLocked(Old);
}

void HandleRelease(COuterLink*& Handle) {
  if (Handle == NullLink) return;
  std::lock_guard Guard(LinkLock());
  COuterLink* Old = Handle;
  Handle = NullLink;
  ReleaseLocked(Old);
}
