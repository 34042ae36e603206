/*
 * Defines the globals that start-up fills in, and the helpers that pick folders and collect screen
 * sizes.
 */
#include "app/win/ProgramGlobals.h"

#include <windows.h>

std::string ProgramFolder;
HMODULE HookLibrary = nullptr;
HHOOK CBTHookHandle = nullptr;
THelperLink Helper;
std::vector<std::pair<int32_t, int32_t>> ScreenModes;
HICON DefaultIcon = nullptr;

std::string FolderOfPath(const std::string& Path) {
  const size_t Last = Path.find_last_of("\\:");
  // The separator stays so that a file name can be appended directly: "C:\App\x.exe" gives
  // "C:\App\", a bare "x.exe" gives an empty string.
  return Last == std::string::npos ? std::string() : Path.substr(0, Last + 1);
}

std::string ChooseDataFolder(const std::string& AppData, const std::string& Program) {
  const std::string Folder = AppData + "\\Vorlane\\";
  const DWORD Attributes = GetFileAttributesA(Folder.c_str());
  // With an empty AppData the path would be "\Vorlane\" on the current drive, so it is refused
  // even if that folder exists.
  if (!AppData.empty() && Attributes != INVALID_FILE_ATTRIBUTES &&
      (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Folder;
  }
  return Program;
}

void AddScreenMode(std::vector<std::pair<int32_t, int32_t>>& Modes, int32_t Width, int32_t Height) {
  for (auto Mode = Modes.rbegin(); Mode != Modes.rend(); ++Mode) {
    if (Mode->first == Width && Mode->second == Height) return;
  }
  if (Modes.size() == Modes.capacity()) Modes.reserve(Modes.size() + 50);
  Modes.emplace_back(Width, Height);
}
