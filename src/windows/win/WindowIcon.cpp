/*
 * Finds an icon for a window by trying sources in a fixed order, and hands it out in a move-only
 * holder that destroys only the icons the shell made. One CIconSearch lives for one call of
 * GetWindowIconHandle; it remembers whether the window still answers and the program path once
 * looked up, so later sources build on what earlier ones learned. Each candidate has to pass
 * IconUsable, so a dead handle falls through to the next source instead of being returned.
 */
#include "windows/win/WindowIcon.h"

#include <psapi.h>
#include <shellapi.h>

#include <utility>

// Other is left empty and not owning, so its destructor does nothing and an owned icon is
// destroyed once.
CWindowIcon::CWindowIcon(CWindowIcon&& Other) noexcept
    : Icon(std::exchange(Other.Icon, nullptr)), Owned(std::exchange(Other.Owned, false)) {}

CWindowIcon& CWindowIcon::operator=(CWindowIcon&& Other) noexcept {
  // Without this test a self-move would destroy the owned icon and then keep its dead handle.
  if (this != &Other) {
    if (Owned && Icon != nullptr) DestroyIcon(Icon);
    Icon = std::exchange(Other.Icon, nullptr);
    Owned = std::exchange(Other.Owned, false);
  }
  return *this;
}

CWindowIcon::~CWindowIcon() {
  if (Owned && Icon != nullptr) DestroyIcon(Icon);
}

bool IconUsable(HICON Icon) {
  if (Icon == nullptr) return false;
  ICONINFO Info{};
  if (!GetIconInfo(Icon, &Info)) return false;
  // GetIconInfo hands over bitmaps the caller must delete, or each check would leak GDI objects. A
  // monochrome icon has no colour bitmap, hence the null tests.
  if (Info.hbmMask != nullptr) DeleteObject(Info.hbmMask);
  if (Info.hbmColor != nullptr) DeleteObject(Info.hbmColor);
  return true;
}

std::string GetProcessImagePath(HWND Window) {
  DWORD ProcessId = 0;
  GetWindowThreadProcessId(Window, &ProcessId);
  if (ProcessId == 0) return {};
  char Path[MAX_PATH + 1] = {};
  // The full image name also works from 32 bits for a 64-bit process, where
  // the module list cannot be read.
  if (HANDLE Process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ProcessId)) {
    // Size is the buffer's length going in and the path's length coming out. Path has one
    // character more and starts zeroed, so it stays terminated.
    DWORD Size = MAX_PATH;
    const bool Read = QueryFullProcessImageNameA(Process, 0, Path, &Size) != 0;
    CloseHandle(Process);
    if (Read) return Path;
  }
  // Second try, through the module list; this needs the right to read the process's memory, which
  // is refused more often.
  if (HANDLE Process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ProcessId)) {
    const DWORD Length = GetModuleFileNameExA(Process, nullptr, Path, MAX_PATH);
    CloseHandle(Process);
    if (Length != 0) return std::string(Path, Length);
  }
  return {};
}

HICON ShellFileIcon(const std::string& Path, bool Small) {
  if (Path.empty()) return nullptr;
  SHFILEINFOA Info{};
  const UINT Flags = SHGFI_ICON | SHGFI_SYSICONINDEX | (Small ? SHGFI_SMALLICON : 0);
  if (SHGetFileInfoA(Path.c_str(), FILE_ATTRIBUTE_NORMAL, &Info, sizeof(Info), Flags) == 0) return nullptr;
  return Info.hIcon;
}

namespace {

constexpr UINT IconAnswerMilliseconds = 1000;

class CIconSearch {
 public:
  explicit CIconSearch(HWND Window) : Window(Window) {}

  HICON Ask(UINT Message, WPARAM W, LPARAM L) {
    // After one failed send the remaining questions return at once. Nine messages could otherwise
    // cost about nine seconds; the class and shell sources are still tried.
    if (!Answering) return nullptr;
    DWORD_PTR Result = 0;
    if (!SendMessageTimeoutA(Window, Message, W, L, SMTO_ABORTIFHUNG | SMTO_NORMAL, IconAnswerMilliseconds,
                             &Result)) {
      Answering = false;
      return nullptr;
    }
    return Usable(reinterpret_cast<HICON>(Result));
  }
  // Read from the class without a message, so it works for a hung window too.
  HICON ClassIcon(int Index) { return Usable(reinterpret_cast<HICON>(GetClassLongPtrA(Window, Index))); }
  // An icon the shell made: ours to destroy, also when it is refused.
  HICON ShellIcon(bool Small) {
    // A flag of its own, because an empty Path may also mean that the lookup failed; the second
    // size must not repeat it.
    if (!PathRead) {
      Path = GetProcessImagePath(Window);
      PathRead = true;
    }
    HICON Icon = ShellFileIcon(Path, Small);
    if (Icon != nullptr && !IconUsable(Icon)) {
      DestroyIcon(Icon);
      return nullptr;
    }
    return Icon;
  }

 private:
  static HICON Usable(HICON Icon) { return IconUsable(Icon) ? Icon : nullptr; }

  HWND Window;
  bool Answering = true;
  bool PathRead = false;
  std::string Path;
};

}  // namespace

CWindowIcon GetWindowIconHandle(HWND Window) {
  CIconSearch S(Window);
  if (HICON I = S.Ask(WM_GETICON, ICON_BIG, 0)) return {I, false};
  if (HICON I = S.ClassIcon(GCLP_HICON)) return {I, false};
  if (HICON I = S.Ask(WM_GETICON, ICON_BIG, 1)) return {I, false};
  if (HICON I = S.Ask(WM_QUERYDRAGICON, ICON_BIG, 0)) return {I, false};
  // Only these two sources return true for ownership, as the shell creates a new icon per call.
  if (HICON I = S.ShellIcon(true)) return {I, true};
  if (HICON I = S.ShellIcon(false)) return {I, true};
  if (HICON I = S.Ask(WM_GETICON, ICON_SMALL, 0)) return {I, false};
  if (HICON I = S.Ask(WM_GETICON, ICON_SMALL2, 0)) return {I, false};
  if (HICON I = S.ClassIcon(GCLP_HICONSM)) return {I, false};
  if (HICON I = S.Ask(WM_GETICON, ICON_SMALL, 1)) return {I, false};
  if (HICON I = S.Ask(WM_GETICON, ICON_SMALL2, 1)) return {I, false};
  if (HICON I = S.Ask(WM_QUERYDRAGICON, ICON_SMALL, 0)) return {I, false};
  if (HICON I = S.Ask(WM_QUERYDRAGICON, ICON_SMALL2, 0)) return {I, false};
  // Shared: never destroyed.
  HICON Application = LoadIconA(nullptr, IDI_APPLICATION);
  // When even this icon is refused the holder is empty and tests false.
  return {IconUsable(Application) ? Application : nullptr, false};
}
