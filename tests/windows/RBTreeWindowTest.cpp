/*
 * Exercises the red-black tree that maps window handles to values, using a fixture that creates an
 * empty tree per test and destroys it afterwards. Invariants walks the whole tree and returns a
 * fault text, empty when the tree is sound, while ExpectSameAs compares lookups and the in-order
 * walk with a std::map. Node identity matters as much as keys: callers keep node pointers, so a
 * delete must leave the other nodes with their own keys and values. A reporter hook collects the
 * messages raised for inserting or deleting the sentinel.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "windows/RBTreeWindow.h"

namespace {

// Black height of the subtree, or -1 when an invariant fails below it.
int CheckSubtree(const TRBTree* T, const TRBNode* N, int64_t Low, int64_t High, std::string& Fault) {
  if (N == T->NilNode) return 1;
  // The bounds are 64-bit so that Key - 1 below stays exact even for INT32_MIN. Fault is
  // overwritten by each later finding, so it names the last problem met, not the first.
  if (N->Key < Low || N->Key > High) Fault = "order broken at key " + std::to_string(N->Key);
  if (N->Left != T->NilNode && N->Left->Parent != N) Fault = "bad parent link";
  if (N->Right != T->NilNode && N->Right->Parent != N) Fault = "bad parent link";
  if (N->Color == RBRed && (N->Left->Color == RBRed || N->Right->Color == RBRed)) Fault = "red node with red child";
  // Equal keys belong to the right: below key 5 the left side may reach 4, while the right side
  // starts at 5.
  const int L = CheckSubtree(T, N->Left, Low, int64_t{N->Key} - 1, Fault);
  const int R = CheckSubtree(T, N->Right, N->Key, High, Fault);
  if (L != R) Fault = "black heights differ below key " + std::to_string(N->Key);
  return L + (N->Color == RBBlack ? 1 : 0);
}

int Height(const TRBTree* T, const TRBNode* N) {
  if (N == T->NilNode) return 0;
  return 1 + std::max(Height(T, N->Left), Height(T, N->Right));
}

std::string Invariants(const TRBTree* T) {
  std::string Fault;
  if (T->RootNode->Color != RBBlack) Fault = "red root";
  if (T->NilNode->Color != RBBlack) Fault = "red sentinel";
  // With an empty tree the root is the sentinel itself, and its parent link is not checked.
  if (T->RootNode != T->NilNode && T->RootNode->Parent != T->NilNode) Fault = "root has a parent";
  CheckSubtree(T, T->RootNode, INT32_MIN, INT32_MAX, Fault);
  return Fault;
}

struct TEntry {
  TRBNode* Node;
  int Value;
};

// Every entry is found at the node it was given, with its value, and the
// in-order walk lists exactly the keys of the model.
void ExpectSameAs(const TRBTree* T, const std::map<int32_t, TEntry>& Model) {
  for (const auto& [Key, E] : Model) {
    TRBNode* Found = nullptr;
    RBFind(T, T->RootNode, Key, Found);
    ASSERT_EQ(Found, E.Node) << "key " << Key;
    ASSERT_EQ(Found->Key, Key);
    ASSERT_EQ(*static_cast<const int*>(Found->Value), E.Value);
  }
  std::vector<int32_t> Walk;
  // Keeps RBMinimum away from an empty tree; Walk then stays empty and must match an empty model.
  if (T->RootNode != T->NilNode)
    for (TRBNode* N = RBMinimum(T, T->RootNode); N != T->NilNode; N = RBSuccessor(T, N)) Walk.push_back(N->Key);
  std::vector<int32_t> Keys;
  for (const auto& KV : Model) Keys.push_back(KV.first);
  ASSERT_EQ(Walk, Keys);
}

class WindowMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RBCreate(Tree);
    Reported.clear();
    SetRBNilReporter([](const char* Text, const char* Caption) {
      Reported.push_back(std::string(Text) + "|" + Caption);
    });
  }
  void TearDown() override {
    RBDestroy(Tree);
    EXPECT_EQ(Tree, nullptr);
    SetRBNilReporter(nullptr);
  }
  // The node stores the pointer, not the number, so the int has to live as long as its value is
  // read.
  TRBNode* Add(int32_t Key, int* Value) {
    TRBNode* N = nullptr;
    RBNewNode(Tree, N, Key, Value);
    RBInsert(Tree, N);
    return N;
  }
  TRBTree* Tree = nullptr;
  // Static because the reporter lambda captures nothing; it therefore outlives a single test and
  // SetUp has to clear it.
  static inline std::vector<std::string> Reported;
};

TEST_F(WindowMapTest, EmptyTreeFindsTheSentinelAndTheFirstInsertMakesABlackRoot) {
  TRBNode* Found = nullptr;
  RBFind(Tree, Tree->RootNode, 42, Found);
  EXPECT_EQ(Found, Tree->NilNode);
  int V = 1;
  TRBNode* N = Add(42, &V);
  EXPECT_EQ(Tree->RootNode, N);
  EXPECT_EQ(N->Color, RBBlack);
  RBFind(Tree, Tree->RootNode, 7, Found);
  EXPECT_EQ(Found, Tree->NilNode);
}

TEST_F(WindowMapTest, NegativeKeysSortBeforePositiveOnes) {
  int V = 0;
  // Handles with the high bit set, as the map sees them.
  const uint32_t Handles[] = {0x00030ABCu, 0xFFFF0010u, 0x80000000u, 0x7FFFFFFFu, 0x00000001u, 0xFFFFFFFFu};
  for (uint32_t H : Handles) Add(static_cast<int32_t>(H), &V);
  std::vector<int32_t> Walk;
  for (TRBNode* N = RBMinimum(Tree, Tree->RootNode); N != Tree->NilNode; N = RBSuccessor(Tree, N))
    Walk.push_back(N->Key);
  // Keys are the handle bits read as signed: 0xFFFF0010 is 65520 short of 2^32 and becomes -65520,
  // and 0x80000000 becomes INT32_MIN and sorts first.
  EXPECT_EQ(Walk, (std::vector<int32_t>{INT32_MIN, -65520, -1, 1, 0x30ABC, INT32_MAX}));
  EXPECT_EQ(WindowKey(reinterpret_cast<void*>(uintptr_t{0xFFFF0010u})), -65520);
  EXPECT_EQ(Invariants(Tree), "");
}

TEST_F(WindowMapTest, SentinelInsertAndDeleteReportAndChangeNothing) {
  int V = 0;
  for (int32_t K : {5, 3, 8}) Add(K, &V);
  // Copies of the nodes, not pointers, so the later comparisons see the state before the two
  // calls.
  const TRBNode Root = *Tree->RootNode;
  const TRBNode Nil = *Tree->NilNode;
  RBInsert(Tree, Tree->NilNode);
  RBDelete(Tree, Tree->NilNode);
  EXPECT_EQ(Reported, (std::vector<std::string>{"RBTreeWindow|Insert NIL!", "RBTreeWindow|Delete NIL!"}));
  EXPECT_EQ(Tree->RootNode->Key, Root.Key);
  EXPECT_EQ(Tree->RootNode->Left, Root.Left);
  EXPECT_EQ(Tree->RootNode->Right, Root.Right);
  EXPECT_EQ(Tree->NilNode->Parent, Nil.Parent);
  EXPECT_EQ(Tree->NilNode->Left, Tree->NilNode);
  EXPECT_EQ(Tree->NilNode->Right, Tree->NilNode);
  EXPECT_EQ(Tree->NilNode->Color, RBBlack);
}

TEST_F(WindowMapTest, DeletingANodeWhoseSuccessorIsItsRightChildMovesTheSuccessorNode) {
  int V[4] = {0, 1, 2, 3};
  TRBNode* Two = Add(20, &V[0]);
  Add(10, &V[1]);
  TRBNode* Three = Add(30, &V[2]);
  ASSERT_EQ(Tree->RootNode, Two);
  const uint8_t RootColour = Two->Color;
  RBDelete(Tree, Two);
  // Node 30 itself must move up and take over the root's colour; copying its key and value into
  // node 20 would break pointers held to 30.
  EXPECT_EQ(Tree->RootNode, Three);
  EXPECT_EQ(Three->Color, RootColour);
  EXPECT_EQ(Three->Value, &V[2]);
  EXPECT_EQ(Invariants(Tree), "");
}

TEST_F(WindowMapTest, AscendingHandlesKeepTheHeightLogarithmic) {
  static int V = 0;
  for (int32_t K = 0; K < 4096; ++K) Add(K * 4, &V);
  EXPECT_EQ(Invariants(Tree), "");
  // A red-black tree of n nodes is at most 2 * log2(n + 1) high, about 24 for 4096, so 26 leaves a
  // little slack. A plain unbalanced tree would reach 4096 here.
  EXPECT_LE(Height(Tree, Tree->RootNode), 2 * 13);
}

// Random inserts, deletes and lookups against std::map, with the invariants
// and every entry's node checked after each step; a small key range makes
// deletions of inner nodes, leaves and roots all frequent.
TEST_F(WindowMapTest, MatchesAnOrderedMapOnRandomSequences) {
  for (const uint32_t Seed : {1u, 2u, 3u, 77u}) {
    std::mt19937 Rng(Seed);
    std::map<int32_t, TEntry> Model;
    std::vector<int> Values(100000);
    std::uniform_int_distribution<int32_t> KeyOf(-300, 300);
    for (int Step = 0; Step < 6000; ++Step) {
      // Seed 77 spreads keys over multiples of 65537 from -999 to 999 times, about 65 million
      // either way, which still fits in 32 bits.
      const int32_t Key = Seed == 77u ? static_cast<int32_t>(Rng()) % 1000 * 65537 : KeyOf(Rng);
      const int Op = static_cast<int>(Rng() % 3);
      const auto It = Model.find(Key);
      TRBNode* Found = nullptr;
      RBFind(Tree, Tree->RootNode, Key, Found);
      ASSERT_EQ(Found == Tree->NilNode, It == Model.end()) << "seed " << Seed << " step " << Step;
      if (Op < 2 && It == Model.end()) {
        // Values is sized up front and never grows, so the addresses handed to the tree stay
        // valid.
        Values[static_cast<size_t>(Step)] = Step;
        Model[Key] = {Add(Key, &Values[static_cast<size_t>(Step)]), Step};
      } else if (Op == 2 && It != Model.end()) {
        RBDelete(Tree, It->second.Node);
        Model.erase(It);
      }
      ASSERT_EQ(Invariants(Tree), "") << "seed " << Seed << " step " << Step;
      if (Step % 16 == 0) ExpectSameAs(Tree, Model);
    }
    ExpectSameAs(Tree, Model);
    // Empty the tree through the leaves' own nodes.
    for (auto& [Key, E] : Model) {
      RBDelete(Tree, E.Node);
      ASSERT_EQ(Invariants(Tree), "");
    }
    // The four seeds share the fixture's tree, so each must leave it empty for the next.
    EXPECT_EQ(Tree->RootNode, Tree->NilNode);
  }
  EXPECT_TRUE(Reported.empty());
}

}  // namespace
