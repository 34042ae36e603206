#include <windows.h>

#include "scene/TextMasterB.h"

namespace {

class CWindowsClipboard final : public CClipboardSource {
 public:
  explicit CWindowsClipboard(HWND Wnd) : Wnd(Wnd) {}

  bool Open() override { return OpenClipboard(Wnd) != FALSE; }
  void Close() override { CloseClipboard(); }
  bool Lock(const char*& Data, size_t& Size) override {
    Memory = GetClipboardData(CF_TEXT);
    if (Memory == nullptr) return false;
    const void* P = GlobalLock(Memory);
    if (P == nullptr) return false;
    Data = static_cast<const char*>(P);
    // The whole allocation: a text without its NUL is still read only up to
    // the block's end.
    Size = GlobalSize(Memory);
    return true;
  }
  void Unlock() override { GlobalUnlock(Memory); }

 private:
  HWND Wnd;
  HANDLE Memory = nullptr;
};

}  // namespace

bool ReadClipboardText(TWindowHandle Wnd, std::string& Text) {
  CWindowsClipboard Clipboard(static_cast<HWND>(Wnd));
  return ReadClipboardTextFrom(Clipboard, Text);
}
