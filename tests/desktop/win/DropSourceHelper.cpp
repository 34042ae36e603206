// A program of its own for the shell-action tests.
//   DropSourceHelper X Y FILE [--shift]
//     drags FILE (the shell's data object, allowing copy and move) to the
//     screen point X, Y and drops it there; the exit code is the effect
//     DoDragDrop gave, or 100 when the drag could not run.
//   DropSourceHelper --target OUTFILE
//     shows a drop target window titled "VorlaneDropHelper" at (600, 100),
//     200 x 200; the first drop's CF_HDROP names (one a line, UTF-16) go to
//     OUTFILE, and the program ends; exit code 0, or 101 without a file list.
//   DropSourceHelper
//     (started by the shell's "open") writes "<its own path>.ran" and ends.
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>

namespace {

// Holds the drag for a few rounds so that the target sees it enter and move,
// then drops, whatever the real buttons say.
class TSource : public IDropSource {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Object) override {
    if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IDropSource)) {
      *Object = this;
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL, DWORD) override {
    return ++Rounds < 8 ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
  int Rounds = 0;
};

int Drag(int X, int Y, const std::wstring& File, bool Shift) {
  IShellFolder* Parent = nullptr;
  LPITEMIDLIST Absolute = nullptr;
  LPCITEMIDLIST Child = nullptr;
  if (FAILED(SHParseDisplayName(File.c_str(), nullptr, &Absolute, 0, nullptr))) return 100;
  if (FAILED(SHBindToParent(Absolute, IID_IShellFolder, reinterpret_cast<void**>(&Parent), &Child))) return 100;
  IDataObject* Data = nullptr;
  if (FAILED(Parent->GetUIObjectOf(nullptr, 1, &Child, IID_IDataObject, nullptr, reinterpret_cast<void**>(&Data))))
    return 100;
  SetCursorPos(X, Y);
  // Wine's drag loop reads the keys from this thread's keyboard state, which
  // input sent to another window does not reach.
  if (Shift) {
    BYTE Keys[256]{};
    GetKeyboardState(Keys);
    Keys[VK_SHIFT] = 0x80;
    SetKeyboardState(Keys);
  }
  TSource Source;
  DWORD Effect = 0;
  const HRESULT Result = DoDragDrop(Data, &Source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &Effect);
  Data->Release();
  Parent->Release();
  CoTaskMemFree(Absolute);
  return FAILED(Result) ? 100 : static_cast<int>(Effect);
}

class TTarget : public IDropTarget {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Object) override {
    if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IDropTarget)) {
      *Object = this;
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* Effect) override {
    *Effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* Effect) override {
    *Effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* Data, DWORD, POINTL, DWORD* Effect) override {
    *Effect &= DROPEFFECT_COPY;
    FORMATETC Format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM Medium{};
    Code = 101;
    if (SUCCEEDED(Data->GetData(&Format, &Medium))) {
      std::wstring Names;
      const auto Drop = static_cast<HDROP>(Medium.hGlobal);
      const UINT Count = DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT I = 0; I < Count; ++I) {
        wchar_t Name[MAX_PATH]{};
        DragQueryFileW(Drop, I, Name, MAX_PATH);
        Names += Name;
        Names += L"\n";
      }
      ReleaseStgMedium(&Medium);
      HANDLE File = CreateFileW(Out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      DWORD Written = 0;
      WriteFile(File, Names.data(), static_cast<DWORD>(Names.size() * sizeof(wchar_t)), &Written, nullptr);
      CloseHandle(File);
      Code = 0;
    }
    PostQuitMessage(0);
    return S_OK;
  }
  std::wstring Out;
  int Code = 102;
};

int Receive(const std::wstring& Out) {
  WNDCLASSW Class{};
  Class.lpfnWndProc = DefWindowProcW;
  Class.hInstance = GetModuleHandleW(nullptr);
  Class.lpszClassName = L"VorlaneDropHelper";
  RegisterClassW(&Class);
  HWND Window = CreateWindowExW(WS_EX_TOPMOST, Class.lpszClassName, L"VorlaneDropHelper", WS_POPUP | WS_VISIBLE,
                                600, 100, 200, 200, nullptr, nullptr, Class.hInstance, nullptr);
  TTarget Target;
  Target.Out = Out;
  if (Window == nullptr || RegisterDragDrop(Window, &Target) != S_OK) return 103;
  // Gives up after a minute so that a failed test never leaves it behind.
  SetTimer(nullptr, 0, 60000, nullptr);
  MSG Message;
  while (GetMessageW(&Message, nullptr, 0, 0) > 0) {
    if (Message.message == WM_TIMER) break;
    DispatchMessageW(&Message);
  }
  RevokeDragDrop(Window);
  DestroyWindow(Window);
  return Target.Code;
}

}  // namespace

int wmain() {
  int Count = 0;
  wchar_t** Args = CommandLineToArgvW(GetCommandLineW(), &Count);
  if (Count == 3 && std::wstring(Args[1]) == L"--target") {
    OleInitialize(nullptr);
    const int Code = Receive(Args[2]);
    OleUninitialize();
    return Code;
  }
  if (Count < 4) {
    wchar_t Self[MAX_PATH]{};
    GetModuleFileNameW(nullptr, Self, MAX_PATH);
    const std::wstring Marker = std::wstring(Self) + L".ran";
    HANDLE File = CreateFileW(Marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
    return 0;
  }
  OleInitialize(nullptr);
  const int Code = Drag(_wtoi(Args[1]), _wtoi(Args[2]), Args[3], Count > 4 && std::wstring(Args[4]) == L"--shift");
  OleUninitialize();
  return Code;
}
