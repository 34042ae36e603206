// The scene tree node and the weak, counted links through which the rest of
// the system refers to scene objects that may die first.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

using TBlockIdentifier = std::string;

class CLightB;

// A weak reference shared by every handle that holds it. Target becomes nil
// when the target dies; the link itself lives until its last handle lets go.
// Count and the target's Link field are guarded by the handle lock inside
// LightB.cpp; Target is atomic so that holders may read it without the lock.
class COuterLink {
 public:
  explicit constexpr COuterLink(CLightB* Target, int32_t Count = 1) noexcept
      : Target(Target), Count(Count) {}
  COuterLink(const COuterLink&) = delete;
  COuterLink& operator=(const COuterLink&) = delete;

  std::atomic<CLightB*> Target;
  int32_t Count;
};

// The empty handle: compared by identity, never counted, never freed.
extern COuterLink* const NullLink;

class CLightB {
 public:
  CLightB(CLightB* Owner, const TBlockIdentifier& Name);
  // Clears the link, then frees what is still in the child list and leaves
  // the parent's list; derived blocks normally do the last two themselves.
  virtual ~CLightB();
  CLightB(const CLightB&) = delete;
  CLightB& operator=(const CLightB&) = delete;

  TBlockIdentifier Name;
  CLightB* Owner;
  int32_t Level = 0;
  COuterLink* Link = nullptr;
  CLightB* Parent = nullptr;
  CLightB* ChildHead = nullptr;
  CLightB* PrevSibling = nullptr;
  CLightB* NextSibling = nullptr;

  // The caller owns one count of the result; NullLink once the node is being
  // freed, so that nothing can hand out a link that outlives it.
  COuterLink* GetLink();
  // Node, or a parentless chain of siblings headed by Node, goes to the head
  // of the child list, so the child added last is iterated first.
  void AddChild(CLightB* Node);
  void InsertAfter(CLightB* Node);
  void Unlink();
  void FreeChildren();
  // Every handle on this node sees the target gone from here on.
  void ClearLink();
  // ClearLink, and no new link from here on: the node is being freed.
  void MarkDying();
  static CLightB* LastSibling(CLightB* Node);

 private:
  bool Dying = false;  // guarded by the handle lock, as Link is
};

// Frees a node: its link is cleared before any part or child is torn down,
// so no handle can reach a half-destroyed block.
void Free(CLightB* Node);

// A handle is a COuterLink* variable that never holds nullptr (empty =
// NullLink). These may be called from any thread.
void HandleAssign(COuterLink*& Handle, CLightB* Target);
void HandleCopy(COuterLink*& Handle, COuterLink* Link);
void HandleRelease(COuterLink*& Handle);
