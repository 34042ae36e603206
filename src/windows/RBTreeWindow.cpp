/*
 * Keeps a red-black tree in which empty links and the root's parent point at one black sentinel,
 * so the loops read colours without null tests. Insertion hangs a red node at the bottom and
 * repairs red pairs upward; deletion relinks nodes instead of copying keys, then repairs a missing
 * black. RBCreate comes first, and a node must pass through RBNewNode before RBInsert so that its
 * links hold the sentinel. The tree does no locking of its own.
 */
#include "windows/RBTreeWindow.h"

namespace {

TRBNilReporter NilReporter = nullptr;

void ReportNil(const char* Caption) {
  if (NilReporter != nullptr) NilReporter(RBNilText, Caption);
}

// Y rises into X's place and Y's left subtree moves under X, which keeps the key order. X->Right
// must not be the sentinel. With X = 10, Y = 20 and 15 left of Y, 20 ends on top, 10 on its left
// and 15 on the right of 10.
void RBRotateLeft(TRBTree* T, TRBNode* X) {
  TRBNode* const Nil = T->NilNode;
  TRBNode* Y = X->Right;
  X->Right = Y->Left;
  if (Y->Left != Nil) Y->Left->Parent = X;
  Y->Parent = X->Parent;
  if (X->Parent == Nil) {
    T->RootNode = Y;
  } else if (X == X->Parent->Left) {
    X->Parent->Left = Y;
  } else {
    X->Parent->Right = Y;
  }
  Y->Left = X;
  X->Parent = Y;
}

void RBRotateRight(TRBTree* T, TRBNode* X) {
  TRBNode* const Nil = T->NilNode;
  TRBNode* Y = X->Left;
  X->Left = Y->Right;
  if (Y->Right != Nil) Y->Right->Parent = X;
  Y->Parent = X->Parent;
  if (X->Parent == Nil) {
    T->RootNode = Y;
  } else if (X == X->Parent->Right) {
    X->Parent->Right = Y;
  } else {
    X->Parent->Left = Y;
  }
  Y->Right = X;
  X->Parent = Y;
}

void RBInsertBST(TRBTree* T, TRBNode* Z) {
  TRBNode* const Nil = T->NilNode;
  TRBNode* Y = Nil;
  TRBNode* X = T->RootNode;
  while (X != Nil) {
    Y = X;
    // An equal key goes right, so duplicates are kept and RBFind returns the one it meets first on
    // the way down.
    X = RBLess(Z->Key, X->Key) ? X->Left : X->Right;
  }
  Z->Parent = Y;
  if (Y == Nil) {
    T->RootNode = Z;
  } else if (RBLess(Z->Key, Y->Key)) {
    Y->Left = Z;
  } else {
    Y->Right = Z;
  }
}

// Puts V where U was in U's parent (or as the root); V's parent follows,
// even when V is the sentinel, which the fix-up then starts from.
void Transplant(TRBTree* T, TRBNode* U, TRBNode* V) {
  if (U->Parent == T->NilNode) {
    T->RootNode = V;
  } else if (U == U->Parent->Left) {
    U->Parent->Left = V;
  } else {
    U->Parent->Right = V;
  }
  V->Parent = U->Parent;
}

void RBDeleteFixup(TRBTree* T, TRBNode* X) {
  // The paths through X are one black short. A red X or the root ends the loop, because blackening
  // it afterwards settles the count.
  while (X != T->RootNode && X->Color == RBBlack) {
    TRBNode* P = X->Parent;
    if (X == P->Left) {
      TRBNode* W = P->Right;
      // A red sibling is rotated above P, which gives X a black sibling as the cases below
      // require.
      if (W->Color == RBRed) {
        W->Color = RBBlack;
        P->Color = RBRed;
        RBRotateLeft(T, P);
        W = P->Right;
      }
      if (W->Left->Color == RBBlack && W->Right->Color == RBBlack) {
        // Reddening the sibling makes both sides equally short, so the shortage moves up to P.
        W->Color = RBRed;
        X = P;
      } else {
        // Only the inner child is red here; it is turned outward so that the last rotation has a
        // red outer child to blacken.
        if (W->Right->Color == RBBlack) {
          W->Left->Color = RBBlack;
          W->Color = RBRed;
          RBRotateRight(T, W);
          W = P->Right;
        }
        W->Color = P->Color;
        P->Color = RBBlack;
        W->Right->Color = RBBlack;
        RBRotateLeft(T, P);
        // That rotation supplied the missing black, and setting X to the root ends the loop.
        X = T->RootNode;
      }
    } else {
      TRBNode* W = P->Left;
      if (W->Color == RBRed) {
        W->Color = RBBlack;
        P->Color = RBRed;
        RBRotateRight(T, P);
        W = P->Left;
      }
      if (W->Right->Color == RBBlack && W->Left->Color == RBBlack) {
        W->Color = RBRed;
        X = P;
      } else {
        if (W->Left->Color == RBBlack) {
          W->Right->Color = RBBlack;
          W->Color = RBRed;
          RBRotateLeft(T, W);
          W = P->Left;
        }
        W->Color = P->Color;
        P->Color = RBBlack;
        W->Left->Color = RBBlack;
        RBRotateRight(T, P);
        X = T->RootNode;
      }
    }
  }
  X->Color = RBBlack;
}

void RBFreeSubtree(TRBTree* T, TRBNode* Node) {
  if (Node == T->NilNode) return;
  // Children go before their node, whose links are wiped before the delete. Value is left to its
  // owner.
  RBFreeSubtree(T, Node->Left);
  RBFreeSubtree(T, Node->Right);
  *Node = TRBNode{};
  delete Node;
}

}  // namespace

void SetRBNilReporter(TRBNilReporter Reporter) { NilReporter = Reporter; }

void RBCreate(TRBTree*& Tree) {
  Tree = new TRBTree;
  auto* Nil = new TRBNode;
  Nil->Parent = Nil->Left = Nil->Right = Nil;
  Nil->Color = RBBlack;
  Tree->NilNode = Nil;
  Tree->RootNode = Nil;
}

void RBNewNode(TRBTree* Tree, TRBNode*& Node, int32_t Key, void* Value) {
  Node = new TRBNode;
  Node->Parent = Node->Left = Node->Right = Tree->NilNode;
  Node->Color = RBRed;
  Node->Key = Key;
  Node->Value = Value;
}

void RBInsert(TRBTree* T, TRBNode* Z) {
  if (Z == T->NilNode) {
    ReportNil(RBInsertNilCaption);
    return;
  }
  RBInsertBST(T, Z);
  Z->Color = RBRed;
  // The root is black between calls, so a red parent is not the root and G is a real node.
  while (Z != T->RootNode && Z->Parent->Color == RBRed) {
    TRBNode* P = Z->Parent;
    TRBNode* G = P->Parent;
    if (P == G->Left) {
      TRBNode* U = G->Right;
      // With a red uncle recolouring is enough at this level, but G is now red and may clash with
      // its own parent.
      if (U->Color == RBRed) {
        P->Color = RBBlack;
        U->Color = RBBlack;
        G->Color = RBRed;
        Z = G;
      } else {
        // A bent path is straightened first. With G = 30, P = 10 and Z = 20, the left rotation
        // puts 20 above 10; the right rotation at 30 then leaves a black 20 over red 10 and 30.
        if (Z == P->Right) {
          Z = P;
          RBRotateLeft(T, Z);
          P = Z->Parent;
        }
        P->Color = RBBlack;
        G->Color = RBRed;
        RBRotateRight(T, G);
      }
    } else {
      TRBNode* U = G->Left;
      if (U->Color == RBRed) {
        P->Color = RBBlack;
        U->Color = RBBlack;
        G->Color = RBRed;
        Z = G;
      } else {
        if (Z == P->Left) {
          Z = P;
          RBRotateRight(T, Z);
          P = Z->Parent;
        }
        P->Color = RBBlack;
        G->Color = RBRed;
        RBRotateLeft(T, G);
      }
    }
  }
  T->RootNode->Color = RBBlack;
}

void RBDelete(TRBTree* T, TRBNode* Z) {
  TRBNode* const Nil = T->NilNode;
  if (Z == Nil) {
    ReportNil(RBDeleteNilCaption);
    return;
  }
  TRBNode* X = nullptr;
  uint8_t Removed = Z->Color;
  if (Z->Left == Nil) {
    X = Z->Right;
    Transplant(T, Z, X);
  } else if (Z->Right == Nil) {
    X = Z->Left;
    Transplant(T, Z, X);
  } else {
    // The successor node itself moves into Z's place, so no entry changes
    // its node.
    TRBNode* Y = RBMinimum(T, Z->Right);
    Removed = Y->Color;
    X = Y->Right;
    if (Y->Parent == Z) {
      // X may be the sentinel, whose Parent the fix-up reads, so it is set even though X already
      // hangs under Y.
      X->Parent = Y;
    } else {
      Transplant(T, Y, X);
      Y->Right = Z->Right;
      Y->Right->Parent = Y;
    }
    Transplant(T, Z, Y);
    Y->Left = Z->Left;
    Y->Left->Parent = Y;
    Y->Color = Z->Color;
  }
  // Y has taken Z's colour, so the only loss is at the place Y or Z left. A red node lost there
  // changes no black count.
  if (Removed == RBBlack) RBDeleteFixup(T, X);
  *Z = TRBNode{};
  delete Z;
}

void RBFind(const TRBTree* T, TRBNode* Start, int32_t Key, TRBNode*& Node) {
  TRBNode* N = Start;
  while (N != T->NilNode && !RBEqual(N->Key, Key)) N = RBLess(Key, N->Key) ? N->Left : N->Right;
  Node = N;
}

TRBNode* RBMinimum(const TRBTree* T, TRBNode* Node) {
  while (Node->Left != T->NilNode) Node = Node->Left;
  return Node;
}

TRBNode* RBSuccessor(const TRBTree* T, TRBNode* Node) {
  // The next key is the least one on the right, or else the first ancestor reached from its left
  // side. After the largest key this gives the sentinel.
  if (Node->Right != T->NilNode) return RBMinimum(T, Node->Right);
  TRBNode* Y = Node->Parent;
  while (Y != T->NilNode && Node == Y->Right) {
    Node = Y;
    Y = Y->Parent;
  }
  return Y;
}

void RBDestroy(TRBTree*& Tree) {
  if (Tree == nullptr) return;
  RBFreeSubtree(Tree, Tree->RootNode);
  // The sentinel goes after the nodes, because RBFreeSubtree compares every link with it.
  delete Tree->NilNode;
  delete Tree;
  Tree = nullptr;
}
