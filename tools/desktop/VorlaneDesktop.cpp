// VorlaneDesktop: a stand-in for Explorer's desktop windows where there is no
// Explorer (Wine), for the tests and the run command.
//
//   VorlaneDesktop.exe             "Progman" (full screen, the shell window)
//                                    +- "SHELLDLL_DefView"
//                                         +- SysListView32 "FolderView"
//   VorlaneDesktop.exe --workerw   "WorkerW" (full screen)
//                                    +- "SHELLDLL_DefView"
//                                         +- SysListView32 "FolderView"
//                                  "Progman" (empty, below it, the shell window)
//   --view-colour=RRGGBB           paints the list view in that colour instead
//                                  of the desktop colour, so that a test can
//                                  tell a docked window's frames from the view
//
// The list view holds one item per entry of the user's Desktop folder, named as
// the shell shows it. Item i sits in the grid cell (i / Rows, i % Rows) of
// DesktopCellWidth x DesktopCellHeight pixels, its icon centred horizontally
// DesktopIconTop pixels below the cell's top, Rows being as many cells as fit
// the screen's height.
//
// Named events: "VorlaneDesktopReady" (manual reset) is set once the windows
// and items are in place; setting "VorlaneDesktopQuit" after that ends the
// program, as WM_CLOSE to a top-level does. Exit codes: 0 normal end, 1 a
// desktop ("Progman") exists already, 2 the windows could not be made.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <string>

// In user32 on every Windows and in Wine, but not declared by the mingw headers.
extern "C" DECLSPEC_IMPORT BOOL WINAPI SetShellWindow(HWND Window);

namespace {

constexpr int DesktopCellWidth = 100;
constexpr int DesktopCellHeight = 100;
constexpr int DesktopIconTop = 8;
constexpr UINT_PTR FolderViewId = 1;

// Wine's X11 driver finds the X window of another process's window through this
// property. Child windows have none of their own, so a GL window docked into
// them from another process draws nowhere visible unless the host's top-level
// id is copied onto them.
constexpr wchar_t WholeWindowProperty[] = L"__wine_x11_whole_window";

struct DesktopWindows {
  HWND Progman = nullptr;
  HWND WorkerW = nullptr;
  HWND DefView = nullptr;
  HWND FolderView = nullptr;
  HWND Host() const { return WorkerW ? WorkerW : Progman; }
};

LRESULT CALLBACK TopLevelProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  switch (Message) {
    case WM_CLOSE:
      PostQuitMessage(0);
      return 0;
    case WM_WINDOWPOSCHANGING: {
      // Like Explorer's desktop, Progman stays beneath every other window.
      auto* Position = reinterpret_cast<WINDOWPOS*>(LParam);
      wchar_t ClassName[16];
      if (!(Position->flags & SWP_NOZORDER) && GetClassNameW(Window, ClassName, 16) &&
          lstrcmpW(ClassName, L"Progman") == 0) {
        Position->hwndInsertAfter = HWND_BOTTOM;
      }
      break;
    }
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

LRESULT CALLBACK DefViewProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_SIZE) {
    if (HWND FolderView = GetDlgItem(Window, static_cast<int>(FolderViewId))) {
      MoveWindow(FolderView, 0, 0, LOWORD(LParam), HIWORD(LParam), TRUE);
    }
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

bool RegisterClasses(HINSTANCE Instance) {
  WNDCLASSEXW Class{};
  Class.cbSize = sizeof Class;
  Class.hInstance = Instance;
  Class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_DESKTOP + 1);
  Class.lpfnWndProc = TopLevelProc;
  Class.style = CS_DBLCLKS;
  Class.lpszClassName = L"Progman";
  if (!RegisterClassExW(&Class)) return false;
  Class.lpszClassName = L"WorkerW";
  if (!RegisterClassExW(&Class)) return false;
  Class.lpfnWndProc = DefViewProc;
  Class.lpszClassName = L"SHELLDLL_DefView";
  return RegisterClassExW(&Class) != 0;
}

// The text after "Name=" of the first argument that starts so; empty if none.
std::wstring OptionValue(const wchar_t* Name) {
  const std::wstring Prefix = std::wstring(Name) + L"=";
  int Count = 0;
  LPWSTR* Arguments = CommandLineToArgvW(GetCommandLineW(), &Count);
  std::wstring Value;
  for (int i = 1; Arguments && i < Count && Value.empty(); ++i) {
    const std::wstring Argument = Arguments[i];
    if (Argument.compare(0, Prefix.size(), Prefix) == 0) Value = Argument.substr(Prefix.size());
  }
  LocalFree(Arguments);
  return Value;
}

// The list view's colour: --view-colour=RRGGBB, else the desktop colour.
COLORREF ViewColour() {
  const std::wstring Text = OptionValue(L"--view-colour");
  wchar_t* End = nullptr;
  const unsigned long Value = std::wcstoul(Text.c_str(), &End, 16);
  if (Text.size() != 6 || End == nullptr || *End != 0) return GetSysColor(COLOR_DESKTOP);
  return RGB((Value >> 16) & 0xFF, (Value >> 8) & 0xFF, Value & 0xFF);
}

bool CreateDesktopWindows(HINSTANCE Instance, bool UnderWorkerW, DesktopWindows& Windows) {
  const int Width = GetSystemMetrics(SM_CXSCREEN);
  const int Height = GetSystemMetrics(SM_CYSCREEN);
  constexpr DWORD TopStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  Windows.Progman = CreateWindowExW(WS_EX_TOOLWINDOW, L"Progman", L"Program Manager", TopStyle,
                                    0, 0, Width, Height, nullptr, nullptr, Instance, nullptr);
  if (!Windows.Progman) return false;
  if (UnderWorkerW) {
    Windows.WorkerW = CreateWindowExW(WS_EX_TOOLWINDOW, L"WorkerW", L"", TopStyle, 0, 0, Width,
                                      Height, nullptr, nullptr, Instance, nullptr);
    if (!Windows.WorkerW) return false;
  }
  Windows.DefView = CreateWindowExW(0, L"SHELLDLL_DefView", L"",
                                    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                                    0, Width, Height, Windows.Host(), nullptr, Instance, nullptr);
  if (!Windows.DefView) return false;
  Windows.FolderView = CreateWindowExW(
      0, WC_LISTVIEWW, L"FolderView",
      WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | LVS_ICON | LVS_SHOWSELALWAYS, 0, 0, Width, Height,
      Windows.DefView, reinterpret_cast<HMENU>(FolderViewId), Instance, nullptr);
  if (!Windows.FolderView) return false;
  const COLORREF Background = ViewColour();
  ListView_SetBkColor(Windows.FolderView, Background);
  ListView_SetTextBkColor(Windows.FolderView, Background);
  ListView_SetTextColor(Windows.FolderView, RGB(255, 255, 255));
  return true;
}

// One item per visible entry of the Desktop folder, with the shell's name and
// icon. Without an image list Wine reports empty icon rectangles.
int FillFolderView(HWND FolderView) {
  HIMAGELIST Images = ImageList_Create(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                                       ILC_COLOR32 | ILC_MASK, 8, 8);
  ListView_SetImageList(FolderView, Images, LVSIL_NORMAL);
  const int DefaultImage =
      ImageList_AddIcon(Images, LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION)));

  wchar_t Folder[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT,
                              Folder))) {
    return 0;
  }
  WIN32_FIND_DATAW Entry;
  HANDLE Search = FindFirstFileW((std::wstring(Folder) + L"\\*").c_str(), &Entry);
  if (Search == INVALID_HANDLE_VALUE) return 0;
  int Count = 0;
  do {
    const std::wstring Name = Entry.cFileName;
    if (Name == L"." || Name == L"..") continue;
    if (Entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
    const std::wstring Path = std::wstring(Folder) + L"\\" + Name;
    SHFILEINFOW Info{};
    int Image = DefaultImage;
    std::wstring Shown = Name;
    if (SHGetFileInfoW(Path.c_str(), 0, &Info, sizeof Info,
                       SHGFI_ICON | SHGFI_LARGEICON | SHGFI_DISPLAYNAME)) {
      if (Info.hIcon) {
        const int Added = ImageList_AddIcon(Images, Info.hIcon);
        if (Added >= 0) Image = Added;
        DestroyIcon(Info.hIcon);
      }
      if (Info.szDisplayName[0]) Shown = Info.szDisplayName;
    }
    LVITEMW Item{};
    Item.mask = LVIF_TEXT | LVIF_IMAGE;
    Item.iItem = Count;
    Item.pszText = Shown.data();
    Item.iImage = Image;
    if (ListView_InsertItem(FolderView, &Item) >= 0) ++Count;
  } while (FindNextFileW(Search, &Entry));
  FindClose(Search);
  return Count;
}

void PlaceIcons(HWND FolderView) {
  const int Rows = std::max(1, GetSystemMetrics(SM_CYSCREEN) / DesktopCellHeight);
  const int IconLeft = (DesktopCellWidth - GetSystemMetrics(SM_CXICON)) / 2;
  const int Count = ListView_GetItemCount(FolderView);
  for (int i = 0; i < Count; ++i) {
    ListView_SetItemPosition32(FolderView, i, (i / Rows) * DesktopCellWidth + IconLeft,
                               (i % Rows) * DesktopCellHeight + DesktopIconTop);
  }
}

void ShareWholeWindow(const DesktopWindows& Windows) {
  if (HANDLE WholeWindow = GetPropW(Windows.Host(), WholeWindowProperty)) {
    SetPropW(Windows.DefView, WholeWindowProperty, WholeWindow);
    SetPropW(Windows.FolderView, WholeWindowProperty, WholeWindow);
  }
}

void DestroyDesktopWindows(const DesktopWindows& Windows) {
  // The copied X window belongs to the top-level: the children must not take it along.
  if (Windows.FolderView) RemovePropW(Windows.FolderView, WholeWindowProperty);
  if (Windows.DefView) RemovePropW(Windows.DefView, WholeWindowProperty);
  if (Windows.WorkerW) DestroyWindow(Windows.WorkerW);
  if (Windows.Progman) DestroyWindow(Windows.Progman);
}

// Dispatches every waiting message, WM_PAINT included; false once WM_QUIT came.
bool PumpMessages() {
  MSG Message;
  while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
    if (Message.message == WM_QUIT) return false;
    TranslateMessage(&Message);
    DispatchMessageW(&Message);
  }
  return true;
}

bool HasOption(const wchar_t* Option) {
  int Count = 0;
  LPWSTR* Arguments = CommandLineToArgvW(GetCommandLineW(), &Count);
  bool Found = false;
  for (int i = 1; Arguments && i < Count; ++i) {
    if (lstrcmpiW(Arguments[i], Option) == 0) Found = true;
  }
  LocalFree(Arguments);
  return Found;
}

}  // namespace

int WINAPI WinMain(HINSTANCE Instance, HINSTANCE, LPSTR, int) {
  if (FindWindowW(L"Progman", nullptr)) return 1;

  HANDLE Ready = CreateEventW(nullptr, TRUE, FALSE, L"VorlaneDesktopReady");
  HANDLE Quit = CreateEventW(nullptr, TRUE, FALSE, L"VorlaneDesktopQuit");
  if (!Ready || !Quit) return 2;
  // A script may still hold the events from an earlier run, set.
  ResetEvent(Ready);
  ResetEvent(Quit);

  INITCOMMONCONTROLSEX Controls{sizeof Controls, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&Controls);

  DesktopWindows Windows;
  if (!RegisterClasses(Instance) || !CreateDesktopWindows(Instance, HasOption(L"--workerw"),
                                                          Windows)) {
    DestroyDesktopWindows(Windows);
    return 2;
  }
  FillFolderView(Windows.FolderView);

  ShowWindow(Windows.Progman, SW_SHOWNOACTIVATE);
  SetWindowPos(Windows.Progman, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (Windows.WorkerW) {
    ShowWindow(Windows.WorkerW, SW_SHOWNOACTIVATE);
    // Just above Progman, as Explorer keeps it when the view moves into a WorkerW.
    SetWindowPos(Windows.WorkerW, Windows.Progman, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // Explorer's shell window is Progman, whichever top-level holds the view.
  SetShellWindow(Windows.Progman);
  UpdateWindow(Windows.Host());

  // Wine's list view lays its items out again during its first messages, which
  // would undo positions set before them.
  bool Running = PumpMessages();
  if (Running) {
    PlaceIcons(Windows.FolderView);
    ShareWholeWindow(Windows);
    SetEvent(Ready);
  }
  while (Running) {
    const DWORD Woken = MsgWaitForMultipleObjects(1, &Quit, FALSE, INFINITE, QS_ALLINPUT);
    if (Woken == WAIT_OBJECT_0 || Woken == WAIT_FAILED) break;
    Running = PumpMessages();
  }

  ResetEvent(Ready);
  DestroyDesktopWindows(Windows);
  CloseHandle(Quit);
  CloseHandle(Ready);
  return 0;
}
