#include "app/UQueueFIFO.h"

std::mutex CaptureQueueLock;
std::mutex WindowQueueLock;
std::mutex IconQueueLock;

namespace {

int32_t NextIndex(int32_t Index) {
  return Index + 1 == QueueIndexModulus ? 0 : Index + 1;
}

int32_t Pending(int32_t Read, int32_t Write) {
  const int32_t Count = Write - Read;  // both in 0..Modulus-1: no overflow
  return Count < 0 ? Count + QueueIndexModulus : Count;
}

bool PushUnder(std::mutex& Lock, CQueueFIFO& Queue, CLightB* Block) {
  if (Block == nullptr) {
    return false;
  }
  const std::lock_guard<std::mutex> Guard(Lock);
  if (!QueueHasRoomLocked(Queue)) {
    return false;
  }
  QueueStoreLocked(Queue, Block);
  return true;
}

}  // namespace

CQueueFIFO::CQueueFIFO() {
  for (std::atomic<COuterLink*>& Slot : Slots) {
    Slot.store(NullLink, std::memory_order_relaxed);
  }
}

CQueueFIFO::~CQueueFIFO() {
  while (!QueueIsEmpty(*this)) {
    COuterLink* Link = QueuePop(*this);
    HandleRelease(Link);
  }
}

bool QueueIsEmpty(const CQueueFIFO& Queue) {
  return Queue.ReadIndex.load(std::memory_order_acquire) ==
         Queue.WriteIndex.load(std::memory_order_acquire);
}

int32_t QueueCount(const CQueueFIFO& Queue) {
  const int32_t Read = Queue.ReadIndex.load(std::memory_order_acquire);
  return Pending(Read, Queue.WriteIndex.load(std::memory_order_acquire));
}

COuterLink* QueuePop(CQueueFIFO& Queue) {
  const int32_t Read = Queue.ReadIndex.load(std::memory_order_relaxed);
  if (Queue.WriteIndex.load(std::memory_order_acquire) == Read) {
    return NullLink;
  }
  // The exchange leaves NullLink behind, so a purge racing for this entry
  // finds nothing to release, and a producer that sees the new ReadIndex
  // finds the slot free.
  COuterLink* Link = Queue.Slots[Read % QueueCapacity].exchange(NullLink, std::memory_order_acq_rel);
  Queue.ReadIndex.store(NextIndex(Read), std::memory_order_release);
  return Link;
}

bool QueueHasRoomLocked(const CQueueFIFO& Queue) {
  return Pending(Queue.ReadIndex.load(std::memory_order_acquire),
                 Queue.WriteIndex.load(std::memory_order_relaxed)) < QueueCapacity;
}

void QueueStoreLocked(CQueueFIFO& Queue, CLightB* Block) {
  const int32_t Write = Queue.WriteIndex.load(std::memory_order_relaxed);
  Queue.Slots[Write % QueueCapacity].store(Block->GetLink(), std::memory_order_release);
  // Published after the slot: a consumer that sees the new index sees the link.
  Queue.WriteIndex.store(NextIndex(Write), std::memory_order_release);
}

bool QueuePushWindow(CQueueFIFO& Queue, CLightB* Block) {
  return PushUnder(WindowQueueLock, Queue, Block);
}

bool QueuePushIcon(CQueueFIFO& Queue, CLightB* Block) {
  return PushUnder(IconQueueLock, Queue, Block);
}

int32_t QueuePurge(CQueueFIFO& Queue, CLightB* Target) {
  if (Target == nullptr) {
    return 0;
  }
  // Holding a count of Target's own link keeps that link object alive, so
  // slots can be matched by identity without reading links the consumer may
  // be freeing, and no other block's link can show up at that address.
  COuterLink* Own = Target->GetLink();
  int32_t Purged = 0;
  int32_t Index = Queue.ReadIndex.load(std::memory_order_acquire);
  const int32_t Write = Queue.WriteIndex.load(std::memory_order_acquire);
  for (int32_t Left = Pending(Index, Write); Left > 0; --Left, Index = NextIndex(Index)) {
    COuterLink* Expected = Own;
    if (Queue.Slots[Index % QueueCapacity].compare_exchange_strong(Expected, NullLink,
                                                                   std::memory_order_acq_rel)) {
      // The slot's count, won from any racing pop.
      COuterLink* Entry = Own;
      HandleRelease(Entry);
      ++Purged;
    }
  }
  HandleRelease(Own);
  return Purged;
}
