/*
 * Tests a ring of 4000 slots that passes links to blocks from several producers to one consumer. A
 * push puts a counted link to the block in the next slot, a pop hands that count to the caller,
 * who must release it, and a purge blanks a target's entries where they stand. A block's Link is
 * null once the last count is gone, which the tests use to show that no count is left over.
 * NullLink from a pop means either an empty queue or a blanked entry, and QueueIsEmpty, asked
 * beforehand, tells them apart.
 */
#include "app/UQueueFIFO.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

class CTestBlock : public CLightB {
 public:
  using CLightB::CLightB;
};

// The two fields the capture push uses of a window leaf.
class CTestLeaf : public CLightB {
 public:
  using CLightB::CLightB;
  int32_t CaptureAttempts = 0;
  int32_t CaptureRequest = 0;
};

// Pops one entry and gives its target, releasing the link.
CLightB* PopTarget(CQueueFIFO& Queue) {
  COuterLink* Link = QueuePop(Queue);
  // Read before the release, which may drop the last count and end the link. Tests that expect
  // NullLink call QueuePop themselves.
  CLightB* Target = Link->Target;
  HandleRelease(Link);
  return Target;
}

class QueueTest : public testing::Test {
 protected:
  CTestBlock A{nullptr, "A"};
  CTestBlock B{nullptr, "B"};
  CTestBlock C{nullptr, "C"};
  // Declared after the blocks, so it is destroyed before them and gives its counts back while they
  // still live.
  std::unique_ptr<CQueueFIFO> Queue = std::make_unique<CQueueFIFO>();
};

TEST_F(QueueTest, EntriesComeOutInArrivalOrder) {
  EXPECT_TRUE(QueueIsEmpty(*Queue));
  EXPECT_EQ(QueuePop(*Queue), NullLink);
  EXPECT_TRUE(QueuePushWindow(*Queue, &A));
  EXPECT_TRUE(QueuePushIcon(*Queue, &B));
  EXPECT_EQ(QueueCount(*Queue), 2);
  EXPECT_EQ(A.Link->Count, 1);
  EXPECT_EQ(PopTarget(*Queue), &A);
  EXPECT_EQ(PopTarget(*Queue), &B);
  EXPECT_TRUE(QueueIsEmpty(*Queue));
  EXPECT_EQ(QueueCount(*Queue), 0);
  EXPECT_EQ(QueuePop(*Queue), NullLink);
  // The consumer's releases were the last counts.
  EXPECT_EQ(A.Link, nullptr);
  EXPECT_EQ(B.Link, nullptr);
}

TEST_F(QueueTest, NilBlocksAreNotQueued) {
  EXPECT_FALSE(QueuePushWindow(*Queue, nullptr));
  EXPECT_FALSE(QueuePushIcon(*Queue, nullptr));
  EXPECT_FALSE(QueuePushCapture(*Queue, static_cast<CTestLeaf*>(nullptr)));
  EXPECT_TRUE(QueueIsEmpty(*Queue));
}

TEST_F(QueueTest, CapturePushMarksTheLeafUnlessItGaveUp) {
  CTestLeaf Leaf(nullptr, "Leaf");
  EXPECT_TRUE(QueuePushCapture(*Queue, &Leaf));
  // A leaf already waiting is queued again, not merged.
  EXPECT_TRUE(QueuePushCapture(*Queue, &Leaf));
  EXPECT_EQ(Leaf.CaptureRequest, 1);
  EXPECT_EQ(QueueCount(*Queue), 2);
  EXPECT_EQ(PopTarget(*Queue), &Leaf);
  EXPECT_EQ(PopTarget(*Queue), &Leaf);

  CTestLeaf Tired(nullptr, "Tired");
  Tired.CaptureAttempts = 3;
  EXPECT_FALSE(QueuePushCapture(*Queue, &Tired));
  EXPECT_EQ(Tired.CaptureRequest, 0);
  EXPECT_EQ(Tired.Link, nullptr);
  EXPECT_TRUE(QueueIsEmpty(*Queue));
}

// The link outlives its block: freeing the block clears the target but leaves the entry in place,
// so the pop gives a real link that still has to be released.
TEST_F(QueueTest, BlockThatDiesInTheQueuePopsAsNil) {
  auto* Doomed = new CTestBlock(nullptr, "Doomed");
  ASSERT_TRUE(QueuePushWindow(*Queue, Doomed));
  ASSERT_TRUE(QueuePushWindow(*Queue, &A));
  Free(Doomed);
  EXPECT_EQ(PopTarget(*Queue), nullptr);
  EXPECT_EQ(PopTarget(*Queue), &A);
}

TEST_F(QueueTest, PurgeBlanksOnlyTheTargetsEntries) {
  CTestLeaf X(nullptr, "X");
  for (CLightB* Block : std::initializer_list<CLightB*>{&A, &X, &B, &X, &C}) {
    ASSERT_TRUE(QueuePushWindow(*Queue, Block));
  }
  // Blanked entries keep their places, so the count stays 5 and the pops alternate between blocks
  // and NullLink.
  EXPECT_EQ(QueuePurge(*Queue, &X), 2);
  EXPECT_EQ(X.Link, nullptr);  // both queued counts released
  EXPECT_EQ(QueueCount(*Queue), 5);
  EXPECT_EQ(PopTarget(*Queue), &A);
  EXPECT_EQ(QueuePop(*Queue), NullLink);
  EXPECT_EQ(PopTarget(*Queue), &B);
  EXPECT_EQ(QueuePop(*Queue), NullLink);
  EXPECT_EQ(PopTarget(*Queue), &C);
  EXPECT_EQ(QueuePurge(*Queue, &X), 0);
  EXPECT_EQ(QueuePurge(*Queue, nullptr), 0);
}

TEST_F(QueueTest, DestroyReleasesPendingLinks) {
  ASSERT_TRUE(QueuePushWindow(*Queue, &A));
  ASSERT_TRUE(QueuePushWindow(*Queue, &A));
  ASSERT_TRUE(QueuePushWindow(*Queue, &B));
  EXPECT_EQ(A.Link->Count, 2);
  Queue.reset();
  EXPECT_EQ(A.Link, nullptr);
  EXPECT_EQ(B.Link, nullptr);
}

// Fills the queue from a given index, checks the refusal, then drains it.
void ExpectFullQueueRefuses(CQueueFIFO& Queue, CLightB& Block, CTestLeaf& Leaf) {
  // The whole capacity can be filled; no slot is kept free to tell full from empty.
  for (int32_t I = 0; I < QueueCapacity; ++I) {
    ASSERT_TRUE(QueuePushWindow(Queue, &Block)) << I;
  }
  EXPECT_EQ(QueueCount(Queue), QueueCapacity);
  EXPECT_FALSE(QueuePushWindow(Queue, &Block));
  EXPECT_FALSE(QueuePushIcon(Queue, &Block));
  EXPECT_FALSE(QueuePushCapture(Queue, &Leaf));
  EXPECT_EQ(Leaf.CaptureRequest, 0);
  EXPECT_EQ(Leaf.Link, nullptr);
  EXPECT_EQ(Block.Link->Count, QueueCapacity);  // no count kept by the refusals
  EXPECT_EQ(QueueCount(Queue), QueueCapacity);

  // The oldest entry is still there: nothing was overwritten.
  EXPECT_EQ(PopTarget(Queue), &Block);
  // One pop makes room for one push. The leaf goes behind the QueueCapacity - 1 entries left,
  // which the loop from 1 drains first.
  EXPECT_TRUE(QueuePushCapture(Queue, &Leaf));
  for (int32_t I = 1; I < QueueCapacity; ++I) {
    ASSERT_EQ(PopTarget(Queue), &Block) << I;
  }
  EXPECT_EQ(PopTarget(Queue), &Leaf);
  EXPECT_TRUE(QueueIsEmpty(Queue));
  EXPECT_EQ(Block.Link, nullptr);
}

TEST_F(QueueTest, FullQueueRefusesPushes) {
  CTestLeaf Leaf(nullptr, "Leaf");
  ExpectFullQueueRefuses(*Queue, A, Leaf);
}

TEST_F(QueueTest, EntryAfterSlot3999GoesToSlotZero) {
  for (int32_t I = 0; I < QueueCapacity; ++I) {
    ASSERT_TRUE(QueuePushWindow(*Queue, &A));
    ASSERT_EQ(PopTarget(*Queue), &A);
  }
  ASSERT_TRUE(QueuePushWindow(*Queue, &B));
  EXPECT_EQ(Queue->Slots[0].load(), B.Link);
  // The index keeps counting past the capacity: it is 4001 here, while the entry itself went to
  // 4000 % 4000, slot 0.
  EXPECT_EQ(Queue->WriteIndex, QueueCapacity + 1);
  EXPECT_EQ(PopTarget(*Queue), &B);
}

TEST_F(QueueTest, IndicesWrapAtTheModulusWithoutASlotJump) {
  // Slots follow the index modulo the capacity. If the modulus were not a multiple of it, the step
  // from the last index to 0 would break the order of the slots.
  static_assert(QueueIndexModulus % QueueCapacity == 0);
  // Both indices are moved together while the queue is empty, so it stays empty. With modulus M,
  // the four pushes use indices M - 2, M - 1, 0 and 1, which are slots 3998, 3999, 0 and 1.
  Queue->ReadIndex = QueueIndexModulus - 2;
  Queue->WriteIndex = QueueIndexModulus - 2;
  CTestLeaf X(nullptr, "X");
  for (CLightB* Block : std::initializer_list<CLightB*>{&A, &X, &B, &C}) {
    ASSERT_TRUE(QueuePushWindow(*Queue, Block));
  }
  EXPECT_EQ(Queue->WriteIndex, 2);
  EXPECT_EQ(QueueCount(*Queue), 4);
  EXPECT_EQ(Queue->Slots[3998].load(), A.Link);
  EXPECT_EQ(Queue->Slots[3999].load(), X.Link);
  EXPECT_EQ(Queue->Slots[0].load(), B.Link);
  EXPECT_EQ(Queue->Slots[1].load(), C.Link);
  EXPECT_EQ(QueuePurge(*Queue, &C), 1);  // the scan crosses the wrap too
  EXPECT_EQ(PopTarget(*Queue), &A);
  EXPECT_EQ(PopTarget(*Queue), &X);
  EXPECT_EQ(PopTarget(*Queue), &B);
  EXPECT_EQ(QueuePop(*Queue), NullLink);
  EXPECT_EQ(Queue->ReadIndex, 2);
  EXPECT_TRUE(QueueIsEmpty(*Queue));

  // Now a full ring crosses the wrap, with 10 entries before it and 3990 after.
  Queue->ReadIndex = QueueIndexModulus - 10;
  Queue->WriteIndex = QueueIndexModulus - 10;
  CTestLeaf Leaf(nullptr, "Leaf");
  ExpectFullQueueRefuses(*Queue, A, Leaf);
}

// Producers push under their lock while one consumer pops and the main thread
// purges one target: every count is accounted for and released exactly once.
TEST(QueueStress, ProducersConsumerAndPurge) {
  constexpr int Producers = 3;
  constexpr int PushesEach = 3000;
  constexpr int BlockCount = 6;  // block 0 is the one being purged
  std::vector<std::unique_ptr<CTestBlock>> Blocks;
  for (int I = 0; I < BlockCount; ++I) {
    Blocks.push_back(std::make_unique<CTestBlock>(nullptr, "B" + std::to_string(I)));
  }
  CQueueFIFO Queue;
  // Several producers add to these, so they are atomic; Popped and Blanks are changed by the
  // consumer alone and read after its join.
  std::array<std::atomic<int>, BlockCount> Pushed{};
  std::array<int, BlockCount> Popped{};
  int Blanks = 0;
  std::atomic<int> ProducersLeft{Producers};

  std::vector<std::thread> Threads;
  for (int P = 0; P < Producers; ++P) {
    Threads.emplace_back([&, P] {
      for (int I = 0; I < PushesEach; ++I) {
        // Each producer aims 500 pushes at each block, but a full queue may refuse some, so the
        // accepted ones are what is counted.
        const int Index = (I + P) % BlockCount;
        if (QueuePushWindow(Queue, Blocks[Index].get())) {
          ++Pushed[Index];
        }
      }
      // Lowered after the producer's last push, so a consumer that sees 0 and then an empty queue
      // has missed nothing.
      --ProducersLeft;
    });
  }
  std::thread Consumer([&] {
    while (ProducersLeft > 0 || !QueueIsEmpty(Queue)) {
      if (QueueIsEmpty(Queue)) {
        std::this_thread::yield();
        continue;
      }
      COuterLink* Link = QueuePop(Queue);
      // The queue was not empty a moment ago and only this thread pops, so NullLink here means a
      // purged entry.
      if (Link == NullLink) {
        ++Blanks;
        continue;
      }
      CLightB* Target = Link->Target;
      for (int I = 0; I < BlockCount; ++I) {
        if (Blocks[I].get() == Target) ++Popped[I];
      }
      HandleRelease(Link);
    }
  });
  int Purged = 0;
  while (ProducersLeft > 0) {
    Purged += QueuePurge(Queue, Blocks[0].get());
  }
  for (std::thread& T : Threads) T.join();
  Consumer.join();
  Purged += QueuePurge(Queue, Blocks[0].get());

  // The number depends on thread timing and may be 0, so it is recorded and not compared with a
  // fixed value.
  RecordProperty("Purged", Purged);
  EXPECT_TRUE(QueueIsEmpty(Queue));
  EXPECT_EQ(Popped[0] + Purged, Pushed[0]);
  EXPECT_EQ(Purged, Blanks);  // every purged entry was later popped as a blank
  int Total = 0;
  for (int I = 0; I < BlockCount; ++I) {
    if (I > 0) {
      EXPECT_EQ(Popped[I], Pushed[I]) << I;
    }
    Total += Pushed[I];
    EXPECT_EQ(Blocks[I]->Link, nullptr) << I;  // every count released
  }
  EXPECT_GT(Total, 0);
}

}  // namespace
