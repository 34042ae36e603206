#include "desktop/DragAndDropTarget.h"

#include <array>
#include <cwctype>

#include "scene/BasicB.h"
#include "scene/Clock.h"

namespace {

using namespace DropEffect;

bool IsSeparator(wchar_t C) { return C == L'\\' || C == L':' || C == L'/'; }

bool EqualNoCase(const std::wstring& A, const wchar_t* B) {
  size_t I = 0;
  for (; I < A.size() && B[I] != 0; ++I) {
    if (std::towupper(A[I]) != std::towupper(B[I])) return false;
  }
  return I == A.size() && B[I] == 0;
}

// Codes 0-7 by the key table; rows: no swap test is part of the feedback.
constexpr std::array<uint32_t, 8> EmptyCellEffects{Move, Copy, Link, Move, Copy, Copy, Link, Copy};
constexpr std::array<uint32_t, 8> FileEffects{Copy, Copy, Link, Move, Copy, Copy, Link, Copy};

TDropAction ByCode(int32_t Code) {
  switch (Code) {
    case 3: return TDropAction::Move;
    case 2:
    case 6: return TDropAction::Link;
    default: return TDropAction::Copy;
  }
}

TDropAction TableAction(TTargetKind Target, int32_t Code, bool SwapHit) {
  switch (Target) {
    case TTargetKind::None: return TDropAction::None;
    case TTargetKind::RecycleBin: return TDropAction::Delete;
    case TTargetKind::Application: return TDropAction::Start;
    case TTargetKind::Folder: return ByCode(Code);
    case TTargetKind::EmptyCell: {
      const TDropAction Action = ByCode(Code);
      // A link on an empty cell names the cell after the shortcut: no swap.
      if (SwapHit && Action != TDropAction::Link) return TDropAction::Swap;
      return Action;
    }
    case TTargetKind::OtherFile: return SwapHit ? TDropAction::Swap : ByCode(Code);
  }
  return TDropAction::None;
}

// The effect the source must allow for the action; 0 when it needs none.
uint32_t RequiredEffect(TDropAction Action) {
  switch (Action) {
    case TDropAction::Copy: return Copy;
    case TDropAction::Link: return Link;
    // The file leaves the source either way.
    case TDropAction::Move:
    case TDropAction::Delete: return Move;
    default: return None;
  }
}

uint32_t LowestBit(uint32_t Bits) { return Bits & (~Bits + 1); }

}  // namespace

int32_t GetModifierCode(uint32_t Keys) {
  const bool Shift = (Keys & KeyState::Shift) != 0;
  const bool Ctrl = (Keys & KeyState::Control) != 0;
  const bool Alt = (Keys & KeyState::Alt) != 0;
  if (Shift) {
    if (Ctrl) return Alt ? 7 : 6;
    return Alt ? 5 : 3;
  }
  if (Ctrl) return Alt ? 4 : 1;
  return Alt ? 2 : 0;
}

bool IsAbsoluteFileSystemPath(const std::wstring& Path) {
  if (Path.size() >= 3 && std::iswalpha(Path[0]) && Path[1] == L':' && (Path[2] == L'\\' || Path[2] == L'/'))
    return true;
  // UNC: "\\server\share..." and "\\?\" long forms, but no "\\.\" device.
  if (Path.size() < 3 || Path[0] != L'\\' || Path[1] != L'\\' || Path[2] == L'\\') return false;
  return !(Path[2] == L'.' && (Path.size() == 3 || Path[3] == L'\\'));
}

std::wstring ExtensionOf(const std::wstring& Path) {
  for (size_t I = Path.size(); I > 0; --I) {
    const wchar_t C = Path[I - 1];
    if (IsSeparator(C)) break;
    if (C == L'.') return Path.substr(I - 1);
  }
  return {};
}

TPathKind ClassifyDropPath(const std::wstring& Path, const TPathQueries& Queries) {
  // Wine spells the class id in lower case.
  if (EqualNoCase(Path, RecycleBinPath)) return TPathKind::RecycleBin;
  // An empty path, another virtual item ("::{...}") or a relative one is no
  // place to put files; asking the file system would treat it as the current
  // directory or as a folder the shell makes silently.
  if (!IsAbsoluteFileSystemPath(Path)) return TPathKind::None;
  const uint32_t Attributes = Queries.Attributes ? Queries.Attributes(Path) : InvalidFileAttributes;
  if (Attributes == InvalidFileAttributes) return TPathKind::None;
  if ((Attributes & DirectoryAttribute) != 0) return TPathKind::Folder;
  const std::wstring Extension = ExtensionOf(Path);
  if (!Extension.empty() && Queries.IsApplication && Queries.IsApplication(Extension)) return TPathKind::Application;
  return TPathKind::OtherFile;
}

std::wstring ResolveShortcut(const std::wstring& Path, const TReadLink& ReadLink) {
  std::wstring Result = Path;
  for (int32_t Hops = 0; Hops < MaxShortcutHops && EqualNoCase(ExtensionOf(Result), L".LNK"); ++Hops) {
    std::optional<std::wstring> Target = ReadLink ? ReadLink(Result) : std::nullopt;
    if (!Target || Target->empty()) return {};
    Result = std::move(*Target);
  }
  return Result;
}

TTargetKind TargetKindOf(TPathKind Kind) {
  switch (Kind) {
    case TPathKind::RecycleBin: return TTargetKind::RecycleBin;
    case TPathKind::Application: return TTargetKind::Application;
    case TPathKind::Folder: return TTargetKind::Folder;
    case TPathKind::OtherFile: return TTargetKind::OtherFile;
    case TPathKind::None: break;
  }
  return TTargetKind::None;
}

uint32_t GetDropEffect(TTargetKind Target, int32_t ModifierCode, uint32_t Allowed) {
  const int32_t Code = ModifierCode & 7;
  Allowed &= All;
  // Nothing is offered where the drop would do nothing.
  const TDropAction Action = GetDropAction(Target, Code, false, Allowed);
  if (Action == TDropAction::None) return None;
  uint32_t Effect = None;
  switch (Target) {
    case TTargetKind::None: return None;
    case TTargetKind::EmptyCell: Effect = EmptyCellEffects[Code]; break;
    case TTargetKind::RecycleBin:
    case TTargetKind::Application: Effect = Move; break;
    case TTargetKind::Folder:
    case TTargetKind::OtherFile: Effect = FileEffects[Code]; break;
  }
  if ((Effect & Allowed) != 0) return Effect;
  // Else offer what the drop will do; a start needs no particular effect.
  const uint32_t Required = RequiredEffect(Action);
  return Required != None ? Required : LowestBit(Allowed);
}

TDropAction GetDropAction(TTargetKind Target, int32_t ModifierCode, bool SwapHit, uint32_t Allowed) {
  const TDropAction Action = TableAction(Target, ModifierCode & 7, SwapHit);
  const uint32_t Required = RequiredEffect(Action);
  if (Required != None && (Required & Allowed) == 0) return TDropAction::None;
  if (Action == TDropAction::Start && (Allowed & All) == 0) return TDropAction::None;
  return Action;
}

uint32_t ReportedEffect(TDropAction Action) {
  switch (Action) {
    case TDropAction::Copy: return Copy;
    case TDropAction::Link: return Link;
    default: return None;
  }
}

uint32_t CombineReported(uint32_t Sofar, uint32_t Next) {
  // Copy wins: both a copy and a link leave the originals where they are.
  if (Sofar == Copy || Next == Copy) return Copy;
  return Sofar != None ? Sofar : Next;
}

void SwapIconLeaves(CBasicB* A, CBasicB* B) {
  if (A == nullptr || B == nullptr || A == B) return;
  const int64_t Until = TimeMicroseconds() + 400000;
  A->GlideUntil = Until;
  B->GlideUntil = Until;
  CLightB* const ParentA = A->Parent;
  CLightB* const ParentB = B->Parent;
  CLightB* PrevA = A->PrevSibling;
  CLightB* PrevB = B->PrevSibling;
  // Neighbours: one leaf may be the other's previous sibling.
  if (PrevA == B) PrevA = B->PrevSibling;
  if (PrevB == A) PrevB = A->PrevSibling;
  const bool AJustAfterB = A->PrevSibling == B;
  const bool BJustAfterA = B->PrevSibling == A;
  A->Unlink();
  B->Unlink();
  auto PlaceAfter = [](CLightB* Node, CLightB* Prev, CLightB* Parent) {
    if (Prev != nullptr) {
      Prev->InsertAfter(Node);
    } else if (Parent != nullptr) {
      Parent->AddChild(Node);
    }
  };
  if (AJustAfterB) {
    // ... PrevB, B, A ... becomes ... PrevB, A, B ...
    PlaceAfter(A, PrevB, ParentB);
    A->InsertAfter(B);
  } else if (BJustAfterA) {
    PlaceAfter(B, PrevA, ParentA);
    B->InsertAfter(A);
  } else {
    PlaceAfter(B, PrevA, ParentA);
    PlaceAfter(A, PrevB, ParentB);
  }
}
