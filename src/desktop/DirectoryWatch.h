// The directory watcher's platform-free half: the change records of one
// ReadDirectoryChangesW buffer, and what they do to the icon grid. Shell
// work (parsing a name into an item, re-reading a virtual item) runs before
// the scene lock is taken; only the leaves' updates run under it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "desktop/LeafDeskIcon.h"

class CDesktop1;

// FILE_ACTION_* values.
enum class EWatchAction : uint32_t { Added = 1, Removed = 2, Modified = 3, RenamedOld = 4, RenamedNew = 5 };

struct TWatchRecord {
  uint32_t Action = 0;
  std::u16string Name;  // relative to the watched folder
};

// The FILE_NOTIFY_INFORMATION records of the first Bytes bytes of Data,
// followed by NextEntryOffset; a record or name that does not fit within
// Bytes ends the list.
std::vector<TWatchRecord> ParseChangeBuffer(const uint8_t* Data, size_t Bytes);

// What one read of the folder gave.
enum class EWatchRead { Records, Overflow, Stop };
// Bytes 0 from a read that succeeded, or ERROR_NOTIFY_ENUM_DIR (Wine's answer
// to a full buffer): changes were lost, so the whole grid is read again.
// ERROR_OPERATION_ABORTED (the owner cancelled) and other failures stop.
EWatchRead ClassifyWatchRead(bool Succeeded, uint32_t Error, size_t Bytes);

// A desktop item as the shell gives it; the list and the icon are owned
// until handed to a leaf or released.
struct TWatchItem {
  std::string DisplayName;
  std::string ParsingName;
  std::string Path;
  TIconHandle Icon = nullptr;
  TItemIdList ItemIdList = nullptr;
  // As the shell gave them; empty when the shell gave only code-page text.
  std::u16string WideParsingName;
  std::u16string WidePath;
};

class CWatchShell {
 public:
  virtual ~CWatchShell() = default;
  // Text in the system code page.
  virtual std::string ToCodePage(const std::u16string& Name) = 0;
  // The item of the watched folder named Name; false when it does not parse
  // (it is gone again).
  virtual bool ItemFromName(const std::string& Name, TWatchItem& Item) = 0;
  // The same from the name as the change record holds it; a shell that can
  // parse wide names overrides it, since the code page may not hold Name.
  virtual bool ItemFromWideName(const std::u16string& Name, TWatchItem& Item) {
    return ItemFromName(ToCodePage(Name), Item);
  }
  // The current data of a desktop item; false when it has none.
  virtual bool ItemFromList(TItemIdList List, TWatchItem& Item) = 0;
  // Frees the item's list and icon.
  virtual void ReleaseItem(TWatchItem& Item) = 0;
};

// Applies one buffer's records to the grid below Desktop; Folder is the
// watched folder's path with its trailing "\". Names with "\" (the subtree)
// are skipped: only direct children of the folder are desktop icons. A name
// that no longer parses empties its cell; an added item takes the cell named
// after it, or the first empty cell, or is released when there is none.
// Then the virtual items are read again. Takes SceneLock for the leaves only.
void ApplyWatchRecords(CDesktop1& Desktop, const std::string& Folder, const std::vector<TWatchRecord>& Records,
                       CWatchShell& Shell);

// Every leaf whose parsing name holds "::{" gets its item's current data, or
// is emptied when it has none.
void RefreshVirtualIcons(CDesktop1& Desktop, CWatchShell& Shell);
