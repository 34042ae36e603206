#include "srv/win/ServerMain.h"

#include <string>

#include "shared/HelperProtocol.h"
#include "shared/win/ListViewReader.h"
#include "shared/win/WorkerThread.h"

namespace {

constexpr wchar_t HookLibraryName[] = L"VorlaneHook64.dll";
constexpr char HookProcedureName[] = "CBTHook";
constexpr DWORD HookThreadStopMs = 2000;

class CKernelHandle {
 public:
  explicit CKernelHandle(HANDLE Handle) : Handle(Handle) {}
  ~CKernelHandle() {
    if (Handle != nullptr) CloseHandle(Handle);
  }
  CKernelHandle(const CKernelHandle&) = delete;
  CKernelHandle& operator=(const CKernelHandle&) = delete;
  HANDLE Get() const { return Handle; }

 private:
  HANDLE Handle;
};

class CMappedView {
 public:
  CMappedView(HANDLE Mapping, SIZE_T Bytes) : View(MapViewOfFile(Mapping, FILE_MAP_WRITE, 0, 0, Bytes)) {}
  ~CMappedView() {
    if (View != nullptr) UnmapViewOfFile(View);
  }
  CMappedView(const CMappedView&) = delete;
  CMappedView& operator=(const CMappedView&) = delete;
  TSharedAView* Get() const { return static_cast<TSharedAView*>(View); }

 private:
  void* View;
};

// The folder of this program, from its wide module path of whatever length;
// empty when there is none to cut.
std::wstring ProgramFolder() {
  std::wstring Path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD Length = GetModuleFileNameW(nullptr, Path.data(), static_cast<DWORD>(Path.size()));
    if (Length == 0) return {};
    if (Length < Path.size()) {
      Path.resize(Length);
      break;
    }
    // A cut path fills the buffer to the end: ask again with more room.
    if (Path.size() > 0x10000) return {};
    Path.resize(Path.size() * 2);
  }
  const size_t Slash = Path.find_last_of(L'\\');
  return Slash == std::wstring::npos ? std::wstring() : Path.substr(0, Slash);
}

// The 64-bit hook for every thread of the desktop. On 64-bit Windows the
// hook's calls for 32-bit programs run on the installing thread, so that
// thread does nothing but pump messages; the serving thread may block.
// Without the library or its procedure the helper serves reads all the same.
void RunHookThread(const CWorkerThread::TContext& Context) {
  HMODULE Library = nullptr;
  HHOOK Hook = nullptr;
  const std::wstring Folder = ProgramFolder();
  // Only from our own folder: never a library of that name from the search path.
  if (!Folder.empty()) Library = LoadLibraryW((Folder + L"\\" + HookLibraryName).c_str());
  if (Library != nullptr) {
    if (FARPROC Procedure = GetProcAddress(Library, HookProcedureName)) {
      Hook = SetWindowsHookExW(
          WH_CBT, reinterpret_cast<HOOKPROC>(reinterpret_cast<void (*)()>(Procedure)), Library, 0);
    }
  }
  HANDLE Stop = Context.StopEvent();
  for (bool Running = true; Running;) {
    if (MsgWaitForMultipleObjects(1, &Stop, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0 + 1) break;
    MSG Message;
    while (Running && PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
      if (Message.message == WM_QUIT) {
        Running = false;
      } else {
        TranslateMessage(&Message);
        DispatchMessageW(&Message);
      }
    }
  }
  if (Hook != nullptr) UnhookWindowsHookEx(Hook);
  if (Library != nullptr) FreeLibrary(Library);
}

enum class TTaken { Owned, Abandoned, Failed };

TTaken TakeMutex(HANDLE Mutex) {
  switch (WaitForSingleObject(Mutex, INFINITE)) {
    case WAIT_OBJECT_0: return TTaken::Owned;
    case WAIT_ABANDONED: return TTaken::Abandoned;
    default: return TTaken::Failed;
  }
}

// One request, taken while the helper owns the mutex. The word is cleared
// first, so a read that fails leaves 0 for the program to find.
bool ServeOneRead(TSharedAView& Shared) {
  const uint32_t Word = Shared.RequestWord;
  Shared.RequestWord = 0;
  HWND Parent = HandleFromRequestWord(Word);
  // Without a parent FindWindowEx would search the top-level windows.
  if (Parent == nullptr) return false;
  HWND View = FindWindowExW(Parent, nullptr, L"SysListView32", L"FolderView");
  if (View == nullptr) return false;
  bool Failed = true;
  const int32_t Count = ReadListViewItems(View, Shared.Items, MaxListItems, Failed);
  if (Failed) return false;
  Shared.RequestWord = static_cast<uint32_t>(Count);
  return true;
}

int Serve(HANDLE Mutex, HANDLE AnswerRead, TSharedAView& Shared) {
  for (;;) {
    switch (TakeMutex(Mutex)) {
      case TTaken::Abandoned: return 0;
      case TTaken::Failed: return 1;
      case TTaken::Owned: break;
    }
    if (!ServeOneRead(Shared)) return 1;
    if (!ReleaseMutex(Mutex)) return 1;
    // Taking the mutex back before the program has read the answer would
    // serve the answer as a request. Bounded: a program that ended between
    // taking the mutex and setting the event has abandoned the mutex, and
    // the next wait says so.
    const DWORD Read = WaitForSingleObject(AnswerRead, AnswerReadWaitMs);
    if (Read != WAIT_OBJECT_0 && Read != WAIT_TIMEOUT) return 1;
  }
}

}  // namespace

int ServerMain() {
  try {
    // All made by the main program; without them there is nothing to serve.
    const CKernelHandle Mutex(OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, HookReleaseMutexName));
    const CKernelHandle Mapping(OpenFileMappingA(FILE_MAP_WRITE, FALSE, SharedViewName));
    const CKernelHandle AnswerRead(OpenEventA(SYNCHRONIZE, FALSE, CatchEventName));
    if (Mutex.Get() == nullptr || Mapping.Get() == nullptr || AnswerRead.Get() == nullptr) return 1;
    const CMappedView View(Mapping.Get(), SharedViewSize);
    if (View.Get() == nullptr) return 1;

    CWorkerThread HookThread(CWorkerThread::TFailure::Quiet);
    HookThread.Start(RunHookThread);
    const int Code = Serve(Mutex.Get(), AnswerRead.Get(), *View.Get());
    HookThread.Stop(HookThreadStopMs);
    return Code;
  } catch (...) {
    return 1;
  }
}
