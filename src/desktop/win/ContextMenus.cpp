/*
 * Builds a shell popup menu at the cursor, waits for the choice and runs it. ShowDesktopMenu
 * supplies the desktop folder, and the two functions it chooses between let the shell's handlers
 * fill one popup. Track shows that popup with a hidden window as owner, whose procedure passes
 * drawing and submenu messages on to a handler. The identifier Track returns is routed to a
 * handler and a verb, which Invoke runs. TMenuScope and TComRef give back what was acquired on
 * each return or exception.
 */
#include "desktop/win/ContextMenus.h"

#include <mutex>

#include "desktop/ContextMenus.h"
#include "desktop/win/DeskIconAccess.h"
#include "render/FrameState.h"
#include "render/win/OGLRenderer.h"

namespace {

// Owns one COM reference and releases it at the end of the scope. Out hands the raw slot to a call
// that fills it, so use it only while P is still nullptr, or the earlier reference is lost.
template <class T>
struct TComRef {
  T* P = nullptr;
  ~TComRef() {
    if (P != nullptr) P->Release();
  }
  void** Out() { return reinterpret_cast<void**>(&P); }
  T* operator->() const { return P; }
  explicit operator bool() const { return P != nullptr; }
};

// What every menu call sets up and takes down again, on every way out.
struct TMenuScope {
  IShellFolder* Folder;
  POINT Cursor{};
  HRESULT Com;
  HMENU Popup = nullptr;
  HWND Callback = nullptr;
  explicit TMenuScope(IShellFolder* F) : Folder(F), Com(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {
    Folder->AddRef();
    // Read before the handlers are loaded and asked for entries, so the menu opens where the click
    // was even if the pointer moves meanwhile.
    GetCursorPos(&Cursor);
  }
  ~TMenuScope() {
    if (Popup != nullptr) DestroyMenu(Popup);
    if (Callback != nullptr) DestroyWindow(Callback);
    // On the GUI thread OLE holds another apartment and this fails: nothing to undo.
    if (SUCCEEDED(Com)) CoUninitialize();
    Folder->Release();
  }
  TMenuScope(const TMenuScope&) = delete;
  TMenuScope& operator=(const TMenuScope&) = delete;

  // The chosen identifier, or 0.
  UINT Track(IContextMenu* Handler) {
    // This reference ends with Track, while the callback window keeps the bare pointer; the
    // caller's own reference to the handler must last as long as the menu is up.
    TComRef<IContextMenu2> Handler2;
    if (SUCCEEDED(Handler->QueryInterface(IID_IContextMenu2, Handler2.Out())) && Handler2)
      Callback = CreateMenuCallbackWindow(Handler2.P);
    // Without an owner window there is nothing to show.
    if (Callback == nullptr) return 0;
    // TPM_RETURNCMD makes the call return the chosen identifier instead of posting WM_COMMAND to
    // the owner window, which has no case for it.
    return static_cast<UINT>(
        TrackPopupMenu(Popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, Cursor.x, Cursor.y, 0, Callback, nullptr));
  }
};

HRESULT Invoke(IContextMenu* Menu, uint32_t Verb, HWND Owner) {
  CMINVOKECOMMANDINFO Command{};
  Command.cbSize = sizeof Command;
  Command.hwnd = Owner;
  // A verb with a zero high word is read as a command offset from the first identifier given to
  // QueryContextMenu, not as a string pointer.
  Command.lpVerb = MAKEINTRESOURCEA(Verb);
  Command.nShow = SW_SHOWNORMAL;
  return Menu->InvokeCommand(&Command);
}

// Takes ownership of Item and frees it on both ways out, so callers must pass a clone and not use
// it afterwards. With Background false and no Item, nothing is shown.
void ShowDesktopMenu(LPITEMIDLIST Item, bool Background) {
  IShellFolder* Desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&Desktop))) {
    ILFree(Item);
    return;
  }
  if (Background) {
    ShowItemAndBackgroundMenu(Desktop, Item, MainWindow);
  } else if (Item != nullptr) {
    ShowItemContextMenu(Desktop, Item, MainWindow);
  }
  Desktop->Release();
  ILFree(Item);
}

}  // namespace

LRESULT CALLBACK MenuCallbackWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  try {
    switch (Msg) {
      case WM_CREATE: {
        const auto* Create = reinterpret_cast<const CREATESTRUCTA*>(LParam);
        // The handler arrives as the last argument of CreateWindowExA; keeping it in the window's
        // user data lets later messages find it without a global.
        SetWindowLongPtrA(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Create->lpCreateParams));
        break;
      }
      case WM_DRAWITEM:
      case WM_MEASUREITEM:
      case WM_INITMENUPOPUP: {
        auto* Handler = reinterpret_cast<IContextMenu2*>(GetWindowLongPtrA(Wnd, GWLP_USERDATA));
        if (Handler != nullptr) Handler->HandleMenuMsg(Msg, WParam, LParam);
        return Msg == WM_INITMENUPOPUP ? 0 : 1;
      }
      default: break;
    }
  } catch (...) {
    // The menu goes on without the handler's drawing.
  }
  return DefWindowProcA(Wnd, Msg, WParam, LParam);
}

HWND CreateMenuCallbackWindow(IContextMenu2* Handler) {
  const HINSTANCE Instance = GetModuleHandleA(nullptr);
  WNDCLASSA Class{};
  Class.lpfnWndProc = MenuCallbackWndProc;
  Class.hInstance = Instance;
  Class.lpszClassName = MenuCallbackClass;
  RegisterClassA(&Class);  // a second registration fails harmlessly
  return CreateWindowExA(0, MenuCallbackClass, MenuCallbackClass, WS_POPUP | WS_BORDER | WS_SYSMENU, 0, 0, 0, 0,
                         nullptr, nullptr, Instance, Handler);
}

HRESULT ShowItemContextMenu(IShellFolder* Folder, LPCITEMIDLIST Item, HWND Owner) {
  if (Folder == nullptr || Item == nullptr) return E_INVALIDARG;
  try {
    // Declared before the COM references, so it is destroyed after them: the handlers are released
    // before CoUninitialize runs.
    TMenuScope Scope(Folder);
    TComRef<IContextMenu> Menu;
    LPCITEMIDLIST Items[] = {Item};
    if (FAILED(Folder->GetUIObjectOf(nullptr, 1, Items, IID_IContextMenu, nullptr, Menu.Out())) || !Menu)
      return S_FALSE;
    Scope.Popup = CreatePopupMenu();
    if (Scope.Popup == nullptr) return S_FALSE;
    if (FAILED(Menu->QueryContextMenu(Scope.Popup, 0, ItemMenuFirst, ItemMenuLast, CMF_EXPLORE))) return S_FALSE;
    const TMenuRoute Route = RouteItemCommand(Scope.Track(Menu.P));
    if (Route.Part != TMenuPart::Item) return S_FALSE;
    return Invoke(Menu.P, Route.Verb, Owner);
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT ShowItemAndBackgroundMenu(IShellFolder* Folder, LPCITEMIDLIST Item, HWND Owner) {
  if (Folder == nullptr) return E_INVALIDARG;
  try {
    TMenuScope Scope(Folder);
    TComRef<IContextMenu> Background, ItemMenu;
    if (FAILED(Folder->CreateViewObject(nullptr, IID_IContextMenu, Background.Out())) || !Background) return S_FALSE;
    // Without an item the background menu stands alone: an empty item entry
    // would add the desktop folder's own Open, Cut, Delete and the like.
    if (Item != nullptr) {
      LPCITEMIDLIST Items[] = {Item};
      if (FAILED(Folder->GetUIObjectOf(nullptr, 1, Items, IID_IContextMenu, nullptr, ItemMenu.Out())) || !ItemMenu)
        return S_FALSE;
    }
    Scope.Popup = CreatePopupMenu();
    if (Scope.Popup == nullptr) return S_FALSE;
    // Both handlers insert at position 0, so the one asked second ends up on top: item entries
    // first, then the background entries above them. The separate identifier ranges let the choice
    // be traced back to its handler.
    if (ItemMenu) ItemMenu->QueryContextMenu(Scope.Popup, 0, ItemMenuFirst, MergedItemLast, CMF_EXPLORE);
    Background->QueryContextMenu(Scope.Popup, 0, BackgroundFirst, BackgroundLast, CMF_EXPLORE);
    // The whole merged menu's messages go to the background's handler.
    const TMenuRoute Route = RouteMergedCommand(Scope.Track(Background.P));
    if (Route.Part == TMenuPart::Background) return Invoke(Background.P, Route.Verb, Owner);
    if (Route.Part == TMenuPart::Item && ItemMenu) return Invoke(ItemMenu.P, Route.Verb, Owner);
    return S_FALSE;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

void ShowDeskIconMenu(CBasicB* Icon) {
  LPITEMIDLIST Item = nullptr;
  bool Empty = true;
  {
    std::lock_guard Scene(SceneLock);
    if (Icon == nullptr || !DeskIcons().IsDeskIcon(Icon)) return;
    Empty = DeskIcons().IsEmptyCell(Icon);
    // The clone outlives the lock, so the watcher can rewrite the leaf while the modal menu is
    // open.
    if (!Empty) Item = DeskIcons().CloneItemIdList(Icon);
  }
  if (Empty) {
    ShowDesktopMenu(nullptr, true);
  } else {
    ShowDesktopMenu(Item, false);
  }
}

void ShowDesktopBackgroundMenu() { ShowDesktopMenu(nullptr, true); }
