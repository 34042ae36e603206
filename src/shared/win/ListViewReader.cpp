#include "shared/win/ListViewReader.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

namespace {

// The buffers made in the view's process.
constexpr SIZE_T RemoteTextBytes = ListViewTextUnits * sizeof(wchar_t);  // 510
constexpr SIZE_T RemoteItemBytes = 88;  // the 64-bit LVITEMW; the 32-bit one is smaller
constexpr SIZE_T RemoteRectBytes = sizeof(RECT);
static_assert(RemoteTextBytes == 510);
static_assert(sizeof(LVITEMW) <= RemoteItemBytes);
static_assert(RemoteRectBytes == 16);

class CProcessHandle {
 public:
  explicit CProcessHandle(HANDLE Process) : Process(Process) {}
  ~CProcessHandle() {
    if (Process != nullptr) CloseHandle(Process);
  }
  CProcessHandle(const CProcessHandle&) = delete;
  CProcessHandle& operator=(const CProcessHandle&) = delete;
  HANDLE Get() const { return Process; }

 private:
  HANDLE Process;
};

// Memory in another process, released when the object goes.
class CRemoteBuffer {
 public:
  CRemoteBuffer(HANDLE Process, SIZE_T Bytes)
      : Process(Process),
        Address(VirtualAllocEx(Process, nullptr, Bytes, MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE)) {}
  ~CRemoteBuffer() {
    if (Address != nullptr) VirtualFreeEx(Process, Address, 0, MEM_RELEASE);
  }
  CRemoteBuffer(const CRemoteBuffer&) = delete;
  CRemoteBuffer& operator=(const CRemoteBuffer&) = delete;

  void* Get() const { return Address; }
  bool Write(const void* Data, SIZE_T Bytes) const {
    SIZE_T Done = 0;
    return WriteProcessMemory(Process, Address, Data, Bytes, &Done) && Done == Bytes;
  }
  bool Read(void* Data, SIZE_T Bytes) const {
    SIZE_T Done = 0;
    return ReadProcessMemory(Process, Address, Data, Bytes, &Done) && Done == Bytes;
  }

 private:
  HANDLE Process;
  void* Address;
};

bool IsListView(HWND View) {
  wchar_t ClassName[32] = {};
  return GetClassNameW(View, ClassName, 32) > 0 && lstrcmpiW(ClassName, WC_LISTVIEWW) == 0;
}

// SMTO_ERRORONEXIT: a thread that ends while we wait fails the call at once.
bool SendBounded(HWND View, UINT Message, WPARAM WParam, LPARAM LParam, UINT TimeoutMs,
                 DWORD_PTR& Result) {
  Result = 0;
  return SendMessageTimeoutW(View, Message, WParam, LParam,
                             SMTO_NORMAL | SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT, TimeoutMs,
                             &Result) != 0;
}

// The item record holds a pointer: a view of the other bitness would read it
// at the wrong offsets and write the text through a cut address.
bool HasOurBitness(HANDLE Process) {
  BOOL OursWow64 = FALSE;
  BOOL TheirsWow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &OursWow64) && IsWow64Process(Process, &TheirsWow64) &&
         OursWow64 == TheirsWow64;
}

}  // namespace

int32_t ReadListViewItems(HWND View, TDesktopListItem* Records, int32_t Capacity, bool& Failed,
                          UINT TimeoutMs) {
  Failed = true;
  if (View == nullptr || !IsListView(View)) return 0;

  DWORD_PTR Reply = 0;
  if (!SendBounded(View, LVM_GETITEMCOUNT, 0, 0, TimeoutMs, Reply)) return 0;
  const auto Items = static_cast<int64_t>(static_cast<INT_PTR>(Reply));
  const int32_t Count = static_cast<int32_t>(
      std::clamp<int64_t>(Items, 0, std::min<int64_t>(MaxListItems, std::max(Capacity, 0))));

  DWORD ProcessId = 0;
  GetWindowThreadProcessId(View, &ProcessId);
  if (ProcessId == 0) return 0;
  if (Count == 0 || Records == nullptr) {
    Failed = Count != 0;
    return 0;
  }

  const CProcessHandle Process(OpenProcess(
      PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION, FALSE,
      ProcessId));
  if (Process.Get() == nullptr || !HasOurBitness(Process.Get())) return 0;

  const CRemoteBuffer Text(Process.Get(), RemoteTextBytes);
  const CRemoteBuffer Item(Process.Get(), RemoteItemBytes);
  const CRemoteBuffer Rect(Process.Get(), RemoteRectBytes);
  if (Text.Get() == nullptr || Item.Get() == nullptr || Rect.Get() == nullptr) return 0;

  LVITEMW Request{};
  Request.mask = LVIF_TEXT;
  Request.pszText = static_cast<wchar_t*>(Text.Get());
  Request.cchTextMax = ListViewTextUnits;

  for (int32_t i = 0; i < Count; ++i) {
    // Written again for every item: a control may repoint pszText into its
    // own memory, and the next text must not land there.
    if (!Item.Write(&Request, sizeof Request)) return i;
    if (!SendBounded(View, LVM_GETITEMTEXTW, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(Item.Get()), TimeoutMs, Reply)) {
      return i;
    }
    const auto Length = static_cast<int32_t>(
        std::clamp<int64_t>(static_cast<INT_PTR>(Reply), 0, ListViewTextMaxLength));

    TDesktopListItem Record{};
    static_assert(sizeof(char16_t) == sizeof(wchar_t));
    if (Length > 0 && !Text.Read(Record.Name, Length * sizeof(wchar_t))) return i;

    const RECT Asked{LVIR_ICON, 0, 0, 0};
    if (!Rect.Write(&Asked, sizeof Asked)) return i;
    // A refused rectangle reads back as asked; the caller places such an item.
    if (!SendBounded(View, LVM_GETITEMRECT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(Rect.Get()), TimeoutMs, Reply)) {
      return i;
    }
    RECT Icon{};
    if (!Rect.Read(&Icon, sizeof Icon)) return i;
    Record.IconLeft = Icon.left;
    Record.IconTop = Icon.top;
    Record.IconRight = Icon.right;
    Record.IconBottom = Icon.bottom;
    Record.Kind = 0;
    Record.Match = -1;
    std::memcpy(&Records[i], &Record, sizeof Record);
  }
  Failed = false;
  return Count;
}
