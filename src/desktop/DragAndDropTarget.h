// What a drop on the scene's desk icons does, decided without the platform:
// the modifier code, the kind of the place dropped on, the action taken, the
// effect offered while the drag is over it and the effect the drop reports.
// The Windows half (win/DragAndDropTarget.h) asks the file system and OLE.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CBasicB;

// OLE's DROPEFFECT bits and grfKeyState bits (the values are the platform's).
namespace DropEffect {
inline constexpr uint32_t None = 0;
inline constexpr uint32_t Copy = 1;
inline constexpr uint32_t Move = 2;
inline constexpr uint32_t Link = 4;
inline constexpr uint32_t All = Copy | Move | Link;
}  // namespace DropEffect
namespace KeyState {
inline constexpr uint32_t Shift = 0x04;    // MK_SHIFT
inline constexpr uint32_t Control = 0x08;  // MK_CONTROL
inline constexpr uint32_t Alt = 0x20;      // MK_ALT
}  // namespace KeyState

// 0 none, 1 Ctrl, 2 Alt, 3 Shift, 4 Ctrl+Alt, 5 Shift+Alt, 6 Shift+Ctrl,
// 7 all three. Taken from the key state OLE passes: the source holds the
// keys, and the target's own GetKeyState may not see them.
int32_t GetModifierCode(uint32_t KeyStateBits);

// The kind of path an icon stands for (after shortcuts are followed).
enum class TPathKind : int8_t {
  None = -1,  // empty, missing, relative or a virtual item other than the Trash
  RecycleBin = 0,
  Application = 1,
  Folder = 2,
  OtherFile = 3,
};

inline constexpr wchar_t RecycleBinPath[] = L"::{645FF040-5081-101B-9F08-00AA002F954E}";
inline constexpr uint32_t InvalidFileAttributes = 0xFFFFFFFF;
inline constexpr uint32_t DirectoryAttribute = 0x10;

// What ClassifyDropPath asks the system.
struct TPathQueries {
  // GetFileAttributesW: InvalidFileAttributes when the path does not exist.
  std::function<uint32_t(const std::wstring& Path)> Attributes;
  // The extension (with its dot) is of the perceived type "application".
  std::function<bool(const std::wstring& Extension)> IsApplication;
};

// "X:\..." or "\\server\...": the only paths a file operation acts on.
bool IsAbsoluteFileSystemPath(const std::wstring& Path);
// The part from the last dot after the last backslash or colon, or empty.
std::wstring ExtensionOf(const std::wstring& Path);
// The Trash (its class id in either case), then a folder, then an
// application, then any other file; what is none of them is no target.
TPathKind ClassifyDropPath(const std::wstring& Path, const TPathQueries& Queries);

// Follows a chain of shortcuts to its end, at most MaxShortcutHops deep.
// ReadLink gives a shortcut's target, or nothing when it cannot be read; a
// broken link resolves to the empty path.
inline constexpr int32_t MaxShortcutHops = 100;
using TReadLink = std::function<std::optional<std::wstring>(const std::wstring& Shortcut)>;
std::wstring ResolveShortcut(const std::wstring& Path, const TReadLink& ReadLink);

// What is under the pointer.
enum class TTargetKind : uint8_t {
  None,  // no desk icon, or the icon being dragged
  EmptyCell,
  RecycleBin,
  Application,
  Folder,
  OtherFile,
};
// A real icon's target kind from its resolved path's kind.
TTargetKind TargetKindOf(TPathKind Kind);

enum class TDropAction : uint8_t { None, Copy, Move, Link, Delete, Start, Swap };

// The feedback while dragging over the target (no swap test: that needs the
// dropped names), kept within Allowed.
uint32_t GetDropEffect(TTargetKind Target, int32_t ModifierCode, uint32_t Allowed);
// The action for one dropped file. SwapHit: the file is the program's own
// dragged icon. An action whose effect the source does not allow is none.
TDropAction GetDropAction(TTargetKind Target, int32_t ModifierCode, bool SwapHit, uint32_t Allowed);
// What Drop tells the source it did. A move is done by the target itself, so
// the source must not delete anything: every action but a copy or a link
// reports none.
uint32_t ReportedEffect(TDropAction Action);
// The report of a drop of several files.
uint32_t CombineReported(uint32_t Sofar, uint32_t Next);

// A and B glide for 0.4 s to each other's former place in the tree (each is
// the only child of its grid cell). The caller holds SceneLock.
void SwapIconLeaves(CBasicB* A, CBasicB* B);
