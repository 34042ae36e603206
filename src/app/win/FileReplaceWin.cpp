/*
 * Writes the new content to a ".tmp" file beside the target, flushes and closes it, and only then
 * moves it over the target, so a failed write, flush or close never touches the old file.
 */
#include "app/FileReplace.h"

#include <windows.h>

#include <limits>

namespace {

bool WriteAllFlushed(HANDLE File, std::string_view Contents) {
  while (!Contents.empty()) {
    // WriteFile takes a 32-bit count, so longer contents go out in pieces of at most 2^31 - 1
    // bytes.
    const DWORD Chunk = Contents.size() > (std::numeric_limits<DWORD>::max() >> 1)
                            ? (std::numeric_limits<DWORD>::max() >> 1)
                            : static_cast<DWORD>(Contents.size());
    DWORD Written = 0;
    if (!WriteFile(File, Contents.data(), Chunk, &Written, nullptr) || Written == 0) {
      return false;
    }
    Contents.remove_prefix(Written);
  }
  return FlushFileBuffers(File) != 0;
}

}  // namespace

bool FileReplace(const std::string& Path, std::string_view Contents) {
  const std::string Temporary = Path + ".tmp";
  HANDLE File = CreateFileA(Temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool Written = WriteAllFlushed(File, Contents);
  // The file was opened without sharing, so the handle must be closed before the move.
  const bool Closed = CloseHandle(File) != 0;
  if (Written && Closed &&
      MoveFileExA(Temporary.c_str(), Path.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  DeleteFileA(Temporary.c_str());
  return false;
}
