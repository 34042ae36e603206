// Plays the 64-bit helper's side of the list-view hand-over for the tests,
// with named objects the test passes, and fails on purpose when told to:
//   FakeListViewHelper <mode> <mutex> <event> <mapping>
// serve      answers every request with three records "Item 0".."Item 2"
// serve-big  answers with all 625 records and a count of 100000
// die-second serves the first request, ends holding the mutex at the second
// slow       serves like serve, each read taking 4 s
// exit       ends at once
// Every mode ends with 0 when it finds the mutex abandoned.
#include <windows.h>

#include <cstring>
#include <string>

#include "shared/HelperProtocol.h"

namespace {

void WriteRecords(TSharedAView& View, int Count) {
  for (int i = 0; i < Count; ++i) {
    TDesktopListItem& Record = View.Items[i];
    std::memset(&Record, 0, sizeof Record);
    const std::u16string Name = u"Item " + std::u16string(1, char16_t(u'0' + i % 10));
    std::memcpy(Record.Name, Name.data(), Name.size() * 2);
    Record.IconLeft = 100 * i + 34;
    Record.IconTop = 8;
    Record.IconRight = Record.IconLeft + 32;
    Record.IconBottom = 40;
    Record.Match = -1;
  }
}

}  // namespace

int main(int Count, char** Arguments) {
  if (Count < 5) return 2;
  const std::string Mode = Arguments[1];
  if (Mode == "exit") return 0;
  HANDLE Mutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, Arguments[2]);
  HANDLE Event = OpenEventA(EVENT_ALL_ACCESS, FALSE, Arguments[3]);
  HANDLE Mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, Arguments[4]);
  auto* View = Mapping ? static_cast<TSharedAView*>(MapViewOfFile(Mapping, FILE_MAP_WRITE, 0, 0, SharedViewSize))
                       : nullptr;
  if (!Mutex || !Event || !View) return 2;
  for (int Served = 0;; ++Served) {
    if (WaitForSingleObject(Mutex, INFINITE) != WAIT_OBJECT_0) return 0;
    View->RequestWord = 0;
    if (Mode == "die-second" && Served == 1) ExitProcess(1);
    if (Mode == "slow") Sleep(4000);
    if (Mode == "serve-big") {
      WriteRecords(*View, MaxListItems);
      View->RequestWord = 100000;
    } else {
      WriteRecords(*View, 3);
      View->RequestWord = 3;
    }
    ReleaseMutex(Mutex);
    WaitForSingleObject(Event, 10000);
  }
}
