// A window's icon, for a window whose picture cannot be taken: asked of the
// window itself, its class, its program file and finally the system.
#pragma once

#include <windows.h>

#include <string>

// An icon handle and whether it was made for us (the shell's icons of the
// program file) and so is destroyed with this object. The window's and the
// class's icons belong to their owners and are never destroyed here.
class CWindowIcon {
 public:
  CWindowIcon() = default;
  CWindowIcon(HICON Icon, bool Owned) : Icon(Icon), Owned(Owned) {}
  CWindowIcon(CWindowIcon&& Other) noexcept;
  CWindowIcon& operator=(CWindowIcon&& Other) noexcept;
  ~CWindowIcon();

  HICON Get() const { return Icon; }
  bool IsOwned() const { return Owned; }
  explicit operator bool() const { return Icon != nullptr; }

 private:
  HICON Icon = nullptr;
  bool Owned = false;
};

// Fourteen sources in order: WM_GETICON and WM_QUERYDRAGICON (each sent
// with SMTO_ABORTIFHUNG and 1000 ms), the class icons, the program file's
// shell icons and the system's application icon. A result counts only when
// GetIconInfo accepts it. Once the window fails to answer one message it is
// sent no more: a busy window would cost a second per question.
CWindowIcon GetWindowIconHandle(HWND Window);

// The image path of the window's process; empty when it cannot be read.
std::string GetProcessImagePath(HWND Window);

// The shell's icon of a file (owned by the caller), or nullptr.
HICON ShellFileIcon(const std::string& Path, bool Small);

// GetIconInfo accepts Icon; the two bitmaps it makes are deleted.
bool IconUsable(HICON Icon);
