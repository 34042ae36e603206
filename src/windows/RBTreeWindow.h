// The window map: window handle -> window leaf, a red-black tree with one
// shared black sentinel for every empty link. A node stays where it is for
// the life of its entry, so a leaf may keep its own node and be deleted by it.
#pragma once

#include <cstdint>

struct TRBNode {
  TRBNode* Parent = nullptr;
  TRBNode* Left = nullptr;
  TRBNode* Right = nullptr;
  uint8_t Color = 0;  // 1 red, 0 black
  int32_t Key = 0;    // the window handle's low 32 bits, ordered as signed
  void* Value = nullptr;  // not owned
};

struct TRBTree {
  TRBNode* RootNode = nullptr;
  TRBNode* NilNode = nullptr;
};

inline constexpr uint8_t RBRed = 1;
inline constexpr uint8_t RBBlack = 0;

// Told when a caller hands the sentinel to RBInsert or RBDelete; the Windows
// side shows a message box. Nothing else happens then.
using TRBNilReporter = void (*)(const char* Text, const char* Caption);
void SetRBNilReporter(TRBNilReporter Reporter);

inline constexpr char RBNilText[] = "RBTreeWindow";
inline constexpr char RBInsertNilCaption[] = "Insert NIL!";
inline constexpr char RBDeleteNilCaption[] = "Delete NIL!";

void RBCreate(TRBTree*& Tree);
void RBNewNode(TRBTree* Tree, TRBNode*& Node, int32_t Key, void* Value);
void RBInsert(TRBTree* Tree, TRBNode* Node);
// Takes Node out, rebalances and frees it; every other entry keeps its node.
void RBDelete(TRBTree* Tree, TRBNode* Node);
// The node with Key below Start, or the sentinel.
void RBFind(const TRBTree* Tree, TRBNode* Start, int32_t Key, TRBNode*& Node);
void RBDestroy(TRBTree*& Tree);

inline bool RBLess(int32_t A, int32_t B) { return A < B; }
inline bool RBEqual(int32_t A, int32_t B) { return A == B; }
TRBNode* RBMinimum(const TRBTree* Tree, TRBNode* Node);
TRBNode* RBSuccessor(const TRBTree* Tree, TRBNode* Node);

// The map key of a window handle: its low 32 bits, which name the window in
// either bitness.
inline int32_t WindowKey(const void* Handle) {
  return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Handle)));
}
