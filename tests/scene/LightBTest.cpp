#include "scene/LightB.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Records, from inside its own destructor, whether the link was already gone
// and what a handle on it read: a freed block must be unreachable before any
// of its parts is torn down.
struct CWatchedB : CLightB {
  CWatchedB(const char* Name, COuterLink** Watch = nullptr, std::vector<std::string>* Log = nullptr)
      : CLightB(nullptr, Name), Watch(Watch), Log(Log) {}
  ~CWatchedB() override {
    LinkClearedFirst = Link == nullptr && (Watch == nullptr || (*Watch)->Target == nullptr);
    if (Log != nullptr) Log->push_back(Name);
    if (Cleared != nullptr) *Cleared = LinkClearedFirst;
  }
  COuterLink** Watch;
  std::vector<std::string>* Log;
  bool LinkClearedFirst = false;
  bool* Cleared = nullptr;
};

std::vector<std::string> ChildNames(const CLightB& P) {
  std::vector<std::string> Names;
  for (CLightB* C = P.ChildHead; C != nullptr; C = C->NextSibling) {
    EXPECT_EQ(C->Parent, &P);
    EXPECT_EQ(C->PrevSibling == nullptr, C == P.ChildHead);
    if (C->NextSibling != nullptr) {
      EXPECT_EQ(C->NextSibling->PrevSibling, C);
    }
    Names.push_back(C->Name);
  }
  return Names;
}

using Names = std::vector<std::string>;

TEST(WeakLink, HandleOutlivesItsTarget) {
  COuterLink* Handle = NullLink;
  bool Cleared = false;
  auto* B = new CWatchedB("B", &Handle);
  B->Cleared = &Cleared;
  HandleAssign(Handle, B);
  ASSERT_NE(Handle, NullLink);
  EXPECT_EQ(Handle->Target, B);
  EXPECT_EQ(Handle->Count, 1);
  EXPECT_EQ(B->Link, Handle);

  Free(B);
  EXPECT_TRUE(Cleared) << "the destructor still saw a live link";
  EXPECT_EQ(Handle->Target, nullptr);
  HandleRelease(Handle);  // must not touch the dead block (ASan)
  EXPECT_EQ(Handle, NullLink);
}

TEST(WeakLink, CountsAndReuse) {
  CLightB B(nullptr, "B");
  COuterLink* H1 = NullLink;
  COuterLink* H2 = NullLink;
  HandleAssign(H1, &B);
  HandleAssign(H2, &B);
  EXPECT_EQ(H1, H2);
  EXPECT_EQ(H1->Count, 2);

  COuterLink* Same = H1;
  HandleRelease(H1);
  EXPECT_EQ(H1, NullLink);
  EXPECT_EQ(Same->Count, 1);
  EXPECT_EQ(B.Link, Same);

  HandleCopy(H2, H2);  // onto itself: the link must survive
  EXPECT_EQ(H2, Same);
  EXPECT_EQ(Same->Count, 1);
  HandleCopy(H1, H2);
  EXPECT_EQ(Same->Count, 2);
  HandleCopy(H1, H2);  // onto another handle of the same link
  EXPECT_EQ(Same->Count, 2);

  HandleRelease(H1);
  HandleRelease(H2);
  EXPECT_EQ(B.Link, nullptr);
  COuterLink* Fresh = B.GetLink();
  EXPECT_EQ(Fresh->Count, 1);
  EXPECT_EQ(B.Link, Fresh);
  HandleRelease(Fresh);
}

TEST(WeakLink, NullLinkIsNeverCounted) {
  EXPECT_EQ(NullLink->Target, nullptr);
  COuterLink* H = NullLink;
  HandleAssign(H, nullptr);
  EXPECT_EQ(H, NullLink);
  HandleRelease(H);
  HandleCopy(H, NullLink);
  EXPECT_EQ(H, NullLink);
  EXPECT_EQ(NullLink->Count, 0);

  CLightB B(nullptr, "B");
  HandleAssign(H, &B);
  HandleCopy(H, NullLink);  // releases B's link
  EXPECT_EQ(H, NullLink);
  EXPECT_EQ(B.Link, nullptr);
  EXPECT_EQ(NullLink->Count, 0);
}

TEST(WeakLink, AssignMovesToAnotherTarget) {
  CLightB A(nullptr, "A"), B(nullptr, "B");
  COuterLink* H = NullLink;
  HandleAssign(H, &A);
  HandleAssign(H, &B);
  EXPECT_EQ(A.Link, nullptr);
  EXPECT_EQ(H->Target, &B);
  HandleAssign(H, nullptr);
  EXPECT_EQ(B.Link, nullptr);
  EXPECT_EQ(H, NullLink);
}

TEST(SceneTree, AddChildHeadsTheList) {
  CLightB P(nullptr, "P");
  auto* A = new CLightB(nullptr, "A");
  auto* B = new CLightB(nullptr, "B");
  P.AddChild(A);
  P.AddChild(B);
  EXPECT_EQ(ChildNames(P), (Names{"B", "A"}));

  // A parentless chain goes in whole, in its own order.
  auto* X = new CLightB(nullptr, "X");
  auto* Y = new CLightB(nullptr, "Y");
  X->InsertAfter(Y);
  P.AddChild(X);
  EXPECT_EQ(ChildNames(P), (Names{"X", "Y", "B", "A"}));
  EXPECT_EQ(CLightB::LastSibling(P.ChildHead), A);
  EXPECT_EQ(CLightB::LastSibling(nullptr), nullptr);
}

TEST(SceneTree, UnlinkAndInsertAfter) {
  CLightB P(nullptr, "P");
  CLightB* N[4];
  for (int I = 3; I >= 0; --I) P.AddChild(N[I] = new CLightB(nullptr, std::string(1, char('a' + I))));
  ASSERT_EQ(ChildNames(P), (Names{"a", "b", "c", "d"}));

  N[0]->Unlink();  // the first child
  EXPECT_EQ(P.ChildHead, N[1]);
  EXPECT_EQ(N[0]->Parent, nullptr);
  EXPECT_EQ(N[0]->NextSibling, nullptr);
  EXPECT_EQ(ChildNames(P), (Names{"b", "c", "d"}));

  N[0]->Unlink();  // already unlinked: nothing changes
  EXPECT_EQ(ChildNames(P), (Names{"b", "c", "d"}));

  N[2]->Unlink();  // a middle child
  EXPECT_EQ(ChildNames(P), (Names{"b", "d"}));

  N[1]->InsertAfter(N[2]);
  N[3]->InsertAfter(N[0]);  // after the last
  EXPECT_EQ(ChildNames(P), (Names{"b", "c", "d", "a"}));

  N[1]->InsertAfter(nullptr);
  N[1]->InsertAfter(N[1]);
  EXPECT_EQ(ChildNames(P), (Names{"b", "c", "d", "a"}));

  // A node still in the list is moved, not duplicated.
  N[1]->InsertAfter(N[0]);
  EXPECT_EQ(ChildNames(P), (Names{"b", "a", "c", "d"}));
}

TEST(SceneTree, FreeChildrenFreesSubtreesLinkFirst) {
  std::vector<std::string> Log;
  COuterLink* HA = NullLink;
  COuterLink* HG = NullLink;
  CLightB P(nullptr, "P");
  auto* A = new CWatchedB("A", &HA, &Log);
  auto* B = new CWatchedB("B", nullptr, &Log);
  auto* G = new CWatchedB("G", &HG, &Log);  // A's child
  bool ACleared = false, GCleared = false;
  A->Cleared = &ACleared;
  G->Cleared = &GCleared;
  P.AddChild(A);
  P.AddChild(B);
  A->AddChild(G);
  HandleAssign(HA, A);
  HandleAssign(HG, G);

  P.FreeChildren();
  EXPECT_EQ(P.ChildHead, nullptr);
  EXPECT_EQ(Log, (Names{"B", "A", "G"}));  // last added goes first; G goes with A
  EXPECT_TRUE(ACleared);
  EXPECT_TRUE(GCleared);
  EXPECT_EQ(HA->Target, nullptr);
  EXPECT_EQ(HG->Target, nullptr);
  HandleRelease(HA);
  HandleRelease(HG);
}

TEST(SceneTree, DestroyingALinkedNodeLeavesItsParent) {
  CLightB P(nullptr, "P");
  auto* A = new CLightB(nullptr, "A");
  auto* B = new CLightB(nullptr, "B");
  auto* C = new CLightB(nullptr, "C");
  P.AddChild(C);
  P.AddChild(B);
  P.AddChild(A);
  Free(B);
  EXPECT_EQ(ChildNames(P), (Names{"A", "C"}));
}

// Asks for Asked's link from its destructor, as a block leaving a queue by its
// link would; Asked is the block itself unless set otherwise.
struct CAskingB : CLightB {
  CAskingB(const char* Name, COuterLink** Got) : CLightB(nullptr, Name), Got(Got) {}
  ~CAskingB() override { *Got = Asked->GetLink(); }
  CLightB* Asked = this;
  COuterLink** Got;
};

TEST(WeakLink, ABlockBeingFreedHandsOutNoLink) {
  COuterLink* FromOwn = nullptr;
  COuterLink* FromChild = nullptr;
  auto* P = new CAskingB("P", &FromOwn);
  auto* C = new CAskingB("C", &FromChild);
  C->Asked = P;
  P->AddChild(C);
  COuterLink* Held = NullLink;
  HandleAssign(Held, P);

  Free(P);
  EXPECT_EQ(Held->Target, nullptr);
  // A link made now would point at freed memory and nobody would clear it.
  EXPECT_EQ(FromOwn, NullLink);
  EXPECT_EQ(FromChild, NullLink);
  HandleRelease(Held);
  // A block that lives on keeps handing out its one link.
  CLightB Alive(nullptr, "alive");
  COuterLink* A = Alive.GetLink();
  COuterLink* B = Alive.GetLink();
  EXPECT_EQ(A, B);
  EXPECT_EQ(A->Target, &Alive);
  HandleRelease(A);
  HandleRelease(B);
}

// Producer threads take links under their own lock (as queue pushes do) and
// release them, while the main thread copies and releases handles and frees
// the blocks. ASan catches a link freed too early or a dead block touched; a
// count that drifts shows as a live block whose link survives the last
// release, or as a leak.
TEST(WeakLink, ThreadStress) {
  struct TSlot {
    std::mutex Lock;
    CLightB* Block = nullptr;
  };
  constexpr int SlotCount = 16;
  constexpr int ProducerCount = 3;
  constexpr int MainRounds = 30000;
  std::array<TSlot, SlotCount> Slots;
  for (int I = 0; I < SlotCount; ++I) Slots[I].Block = new CLightB(nullptr, "S");
  std::atomic<bool> Stop{false};
  std::atomic<int64_t> DeadSeen{0};
  std::atomic<int> ProducerRounds{0};
  std::atomic<int> Started{0};

  auto Producer = [&](uint32_t Seed) {
    Started.fetch_add(1);
    std::array<COuterLink*, 8> Held;
    Held.fill(NullLink);
    for (uint32_t K = 0; !Stop.load(std::memory_order_relaxed); ++K) {
      Seed = Seed * 1664525u + 1013904223u;
      TSlot& S = Slots[(Seed >> 8) % SlotCount];
      COuterLink*& H = Held[K % Held.size()];
      if (H != NullLink && H->Target == nullptr) DeadSeen.fetch_add(1, std::memory_order_relaxed);
      HandleRelease(H);
      std::lock_guard Guard(S.Lock);
      if (S.Block != nullptr) H = S.Block->GetLink();
      ProducerRounds.fetch_add(1, std::memory_order_relaxed);
    }
    for (COuterLink*& H : Held) HandleRelease(H);
  };
  std::vector<std::thread> Threads;
  for (int T = 0; T < ProducerCount; ++T) Threads.emplace_back(Producer, 12345u + 777u * T);
  // A loaded machine (Wine especially) may start the threads only after the
  // main rounds are over, and then nothing would run concurrently.
  while (Started.load() < ProducerCount) std::this_thread::yield();

  std::array<COuterLink*, 12> Mine;
  Mine.fill(NullLink);
  uint32_t Seed = 99;
  for (int R = 0; R < MainRounds; ++R) {
    Seed = Seed * 1664525u + 1013904223u;
    TSlot& S = Slots[(Seed >> 8) % SlotCount];
    COuterLink*& H = Mine[R % Mine.size()];
    switch ((Seed >> 20) % 4) {
      case 0: {
        std::lock_guard Guard(S.Lock);
        HandleAssign(H, S.Block);
        break;
      }
      case 1:
        HandleCopy(H, Mine[(Seed >> 4) % Mine.size()]);
        break;
      case 2:
        HandleRelease(H);
        break;
      case 3: {
        CLightB* Old;
        {
          std::lock_guard Guard(S.Lock);
          Old = S.Block;
          S.Block = new CLightB(nullptr, "S");
        }
        Free(Old);
        break;
      }
    }
  }
  // On a loaded machine the producers may not have been scheduled yet.
  for (int i = 0; i < 5000 && ProducerRounds.load() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Stop = true;
  for (std::thread& T : Threads) T.join();
  for (COuterLink*& H : Mine) HandleRelease(H);
  for (TSlot& S : Slots) {
    EXPECT_EQ(S.Block->Link, nullptr) << "a count drifted";
    Free(S.Block);
  }
  EXPECT_GT(ProducerRounds.load(), 0);
  RecordProperty("DeadTargetsSeen", static_cast<int>(DeadSeen.load()));
}

}  // namespace
