// A ring of weak links that hands scene blocks from producer threads to one
// consumer thread in arrival order. Producers of one queue serialise through
// that queue's push lock; the consumer and QueuePurge take no lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <type_traits>

#include "scene/LightB.h"

inline constexpr int32_t QueueCapacity = 4000;
// The indices count entries modulo this multiple of the capacity, so slot =
// index mod QueueCapacity runs on without a jump when an index wraps, and no
// index ever reaches 2^31.
inline constexpr int32_t QueueIndexModulus = QueueCapacity * (int32_t{1} << 19);

class CQueueFIFO {
 public:
  CQueueFIFO();
  // Releases every pending entry.
  ~CQueueFIFO();
  CQueueFIFO(const CQueueFIFO&) = delete;
  CQueueFIFO& operator=(const CQueueFIFO&) = delete;

  // A pending slot owns one count of its link; every other slot holds NullLink.
  std::array<std::atomic<COuterLink*>, QueueCapacity> Slots;
  // Entries ever taken out / put in, modulo QueueIndexModulus.
  std::atomic<int32_t> ReadIndex{0};
  std::atomic<int32_t> WriteIndex{0};
};

extern std::mutex CaptureQueueLock;
extern std::mutex WindowQueueLock;
extern std::mutex IconQueueLock;

// Estimates when called from another thread than the consumer.
bool QueueIsEmpty(const CQueueFIFO& Queue);
int32_t QueueCount(const CQueueFIFO& Queue);

// Consumer only. The oldest pending entry's link, whose count passes to the
// caller (HandleRelease it when done; its Target is nil when the block died
// in the queue, or the entry was purged: then it is NullLink). NullLink when
// the queue is empty.
COuterLink* QueuePop(CQueueFIFO& Queue);

// Queue a link to Block. Refused (false, no link taken) for a nil Block or
// when QueueCapacity entries are pending; nothing pending is overwritten.
bool QueuePushWindow(CQueueFIFO& Queue, CLightB* Block);
bool QueuePushIcon(CQueueFIFO& Queue, CLightB* Block);

// Every pending entry of Target is released and left as NullLink in its
// place; returns how many. Safe against a concurrent pop of the same entry:
// exactly one of the two takes it.
int32_t QueuePurge(CQueueFIFO& Queue, CLightB* Target);

// For the push operations; callers hold the queue's push lock.
bool QueueHasRoomLocked(const CQueueFIFO& Queue);
void QueueStoreLocked(CQueueFIFO& Queue, CLightB* Block);

// A window leaf that needs a picture now: refused when Leaf is nil, when its
// CaptureAttempts has reached 3 or when the queue is full; otherwise its
// CaptureRequest becomes 1 and a link to it is queued.
template <class TLeaf>
bool QueuePushCapture(CQueueFIFO& Queue, TLeaf* Leaf) {
  static_assert(std::is_base_of_v<CLightB, TLeaf>);
  if (Leaf == nullptr || Leaf->CaptureAttempts >= 3) {
    return false;
  }
  const std::lock_guard<std::mutex> Guard(CaptureQueueLock);
  if (!QueueHasRoomLocked(Queue)) {
    return false;
  }
  Leaf->CaptureRequest = 1;
  QueueStoreLocked(Queue, Leaf);
  return true;
}
