// Vorlane.exe run from a test: a copy of the deliverables in a folder of the
// test's own, one run of it, the Desktop folder's files, the stand-in's items
// and the "IconPos.ini" the program leaves.
#pragma once

#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ProcessExit.h"
#include "ProcessThreads.h"
#include "app/LengthPrefixedFile.h"
#include "windows/win/WindowDriverClient.h"

inline std::string ReadWhole(const std::string& Path) {
  std::ifstream File(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

inline bool WriteWhole(const std::string& Path, const std::string& Bytes) {
  std::ofstream File(Path, std::ios::binary | std::ios::trunc);
  File.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  return static_cast<bool>(File);
}

inline bool Exists(const std::string& Path) { return GetFileAttributesA(Path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::string AppDataVorlane() {
  char Folder[MAX_PATH] = {};
  SHGetSpecialFolderPathA(nullptr, Folder, CSIDL_APPDATA, FALSE);
  return std::string(Folder) + "\\Vorlane\\";
}

inline void RemoveFolder(const std::string& Folder) {
  DeleteFileA((Folder + "settings.ini").c_str());
  DeleteFileA((Folder + "IconPos.ini").c_str());
  RemoveDirectoryA(Folder.c_str());
}

// A copy of the deliverables in a folder of the test's own, so that the
// settings written "into the program folder" land there.
class ProgramCopy {
 public:
  // Extra: more files to put beside the program, as (source path, name).
  explicit ProgramCopy(std::vector<std::pair<std::string, std::string>> Extra = {}) : Extra(std::move(Extra)) {
    char Temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, Temp);
    // Named by this test's process and copy, so that /proc finds this run's
    // program and no other one's: Windows paths are the same in every
    // prefix, and an earlier test's program may still be ending.
    static int Copies = 0;
    Name = "VorlaneE2E" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++Copies);
    Folder = std::string(Temp) + Name + "\\";
    CreateDirectoryA(Folder.c_str(), nullptr);
    CreateDirectoryA((Folder + "data").c_str(), nullptr);
    const std::string Dist = VORLANE_DIST_FOLDER;
    for (const char* Name : {"Vorlane.exe", "VorlaneHook32.dll", "README.md"}) {
      CopyFileA((Dist + "\\" + Name).c_str(), (Folder + Name).c_str(), FALSE);
    }
    for (const char* Name : {"IconGold.bmp", "IconIce.bmp", "IconPearl.bmp"}) {
      CopyFileA((Dist + "\\data\\" + Name).c_str(), (Folder + "data\\" + Name).c_str(), FALSE);
    }
    for (const auto& [Source, Name] : this->Extra) CopyFileA(Source.c_str(), (Folder + Name).c_str(), FALSE);
    DeleteFileA(Settings().c_str());
  }
  ~ProgramCopy() {
    for (const char* Name : {"Vorlane.exe", "VorlaneHook32.dll", "README.md", "settings.ini", "IconPos.ini",
                             "data\\IconGold.bmp", "data\\IconIce.bmp", "data\\IconPearl.bmp"}) {
      DeleteFileA((Folder + Name).c_str());
    }
    for (const auto& Entry : Extra) DeleteFileA((Folder + Entry.second).c_str());
    RemoveDirectoryA((Folder + "data").c_str());
    RemoveDirectoryA(Folder.c_str());
  }
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;
  // The program's path as /proc shows it in its command line, in lower case.
  std::string Marker() const {
    std::string Text = Name + "\\vorlane.exe";
    std::transform(Text.begin(), Text.end(), Text.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    return Text;
  }
  std::string Program() const { return Folder + "Vorlane.exe"; }
  std::string Settings() const { return Folder + "settings.ini"; }
  std::string Name;
  std::string Folder;
  std::vector<std::pair<std::string, std::string>> Extra;
};

// One run of Vorlane.exe, started in its program folder.
class Vorlane {
 public:
  explicit Vorlane(const ProgramCopy& Copy) {
    std::string CommandLine = "\"" + Copy.Program() + "\"";
    STARTUPINFOA Startup{};
    Startup.cb = sizeof Startup;
    CreateProcessA(Copy.Program().c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                   Copy.Folder.c_str(), &Startup, &Info);
  }
  ~Vorlane() {
    if (Info.hProcess == nullptr) return;
    if (WaitForSingleObject(Info.hProcess, 0) != WAIT_OBJECT_0) {
      if (MainWindow) PostMessageA(MainWindow, WM_CLOSE, 0, 0);
      if (WaitForSingleObject(Info.hProcess, 15000) != WAIT_OBJECT_0) TerminateProcess(Info.hProcess, 9);
    }
    CloseHandle(Info.hProcess);
    CloseHandle(Info.hThread);
  }
  Vorlane(const Vorlane&) = delete;
  Vorlane& operator=(const Vorlane&) = delete;

  bool Started() const { return Info.hProcess != nullptr; }

  // Reports a worker's failure to the main window the way a worker does and
  // gives the exit code (STILL_ACTIVE if it did not end). Before start-up is
  // done the window ignores the message, so it is repeated until taken.
  DWORD FailAWorker(HWND Main) const {
    DWORD Code = STILL_ACTIVE;
    for (int i = 0; i < 60 && Code == STILL_ACTIVE; ++i) {
      PostMessageA(Main, WM_USER, 1, 0);  // WM_THREADFAILED
      Code = ExitCode(500);
    }
    return Code;
  }

  // The exit code once the process ended within the time, else STILL_ACTIVE.
  DWORD ExitCode(DWORD Milliseconds) const { return ExitCodeWithin(Info.hProcess, Milliseconds); }

  // The renderer's window of the process while it is still top-level (before
  // it docks); by class, since the mouse-hook thread's "Vorlane MouseLL"
  // shares the title's start.
  HWND FindMainWindow(DWORD Milliseconds) {
    const DWORD Start = GetTickCount();
    while (GetTickCount() - Start < Milliseconds && ExitCode(0) == STILL_ACTIVE) {
      MainSearch State{Info.dwProcessId, nullptr};
      EnumWindows(FindMainProc, reinterpret_cast<LPARAM>(&State));
      if (State.Found) return MainWindow = State.Found;
      Sleep(50);
    }
    return nullptr;
  }

  PROCESS_INFORMATION Info{};
  HWND MainWindow = nullptr;

 private:
  struct MainSearch {
    DWORD Process;
    HWND Found;
  };
  static BOOL CALLBACK FindMainProc(HWND Window, LPARAM Param) {
    auto* S = reinterpret_cast<MainSearch*>(Param);
    DWORD Owner = 0;
    GetWindowThreadProcessId(Window, &Owner);
    char Class[256] = {};
    GetClassNameA(Window, Class, sizeof Class);
    if (Owner == S->Process && std::strcmp(Class, "VorlaneRendererWindow") == 0) {
      S->Found = Window;
      return FALSE;
    }
    return TRUE;
  }
};

// Pixels of a screen rectangle, 0x00RRGGBB, row 0 at the top.
inline std::vector<uint32_t> GrabScreen(const RECT& Area) {
  const int W = Area.right - Area.left, H = Area.bottom - Area.top;
  std::vector<uint32_t> Pixels(static_cast<size_t>(W) * H);
  HDC Screen = GetDC(nullptr);
  HDC Memory = CreateCompatibleDC(Screen);
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof Info.bmiHeader;
  Info.bmiHeader.biWidth = W;
  Info.bmiHeader.biHeight = -H;
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  void* Bits = nullptr;
  HBITMAP Bitmap = CreateDIBSection(Screen, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  HGDIOBJ Old = SelectObject(Memory, Bitmap);
  BitBlt(Memory, 0, 0, W, H, Screen, Area.left, Area.top, SRCCOPY);
  GdiFlush();
  std::memcpy(Pixels.data(), Bits, Pixels.size() * 4);
  SelectObject(Memory, Old);
  DeleteObject(Bitmap);
  DeleteDC(Memory);
  ReleaseDC(nullptr, Screen);
  for (uint32_t& P : Pixels) P &= 0xFFFFFF;
  return Pixels;
}

struct ClassSearch {
  DWORD Process;
  const char* ClassName;
  bool VisibleOnly;
  HWND Found;
};

inline BOOL CALLBACK FindClassProc(HWND Window, LPARAM Param) {
  auto* S = reinterpret_cast<ClassSearch*>(Param);
  DWORD Owner = 0;
  GetWindowThreadProcessId(Window, &Owner);
  char Class[256] = {};
  GetClassNameA(Window, Class, sizeof Class);
  if (Owner == S->Process && std::strcmp(Class, S->ClassName) == 0 &&
      (!S->VisibleOnly || IsWindowVisible(Window))) {
    S->Found = Window;
    return FALSE;
  }
  return TRUE;
}

// The top-level window of the process with the given class, if any.
inline HWND WindowOfProcess(DWORD Process, const char* ClassName, bool VisibleOnly) {
  ClassSearch State{Process, ClassName, VisibleOnly, nullptr};
  EnumWindows(FindClassProc, reinterpret_cast<LPARAM>(&State));
  return State.Found;
}

inline HWND WaitForWindow(DWORD Process, const char* ClassName, DWORD Milliseconds) {
  const DWORD Start = GetTickCount();
  while (GetTickCount() - Start < Milliseconds) {
    if (HWND Found = WindowOfProcess(Process, ClassName, true)) return Found;
    Sleep(50);
  }
  return nullptr;
}

// Files in the user's Desktop folder for one test, made before the stand-in
// lists the folder and removed afterwards.
class DesktopFiles {
 public:
  explicit DesktopFiles(std::vector<std::wstring> Names) : Names(std::move(Names)) {
    wchar_t Buffer[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, Buffer);
    Folder = std::wstring(Buffer) + L"\\";
    for (const std::wstring& Name : this->Names) {
      if (Name.back() == L'\\') {
        CreateDirectoryW((Folder + Name).c_str(), nullptr);
        continue;
      }
      HANDLE File = CreateFileW((Folder + Name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
    }
  }
  ~DesktopFiles() {
    for (const std::wstring& Name : Names) {
      if (Name.back() == L'\\')
        RemoveDirectoryW((Folder + Name).c_str());
      else
        DeleteFileW((Folder + Name).c_str());
    }
  }
  DesktopFiles(const DesktopFiles&) = delete;
  DesktopFiles& operator=(const DesktopFiles&) = delete;
  std::vector<std::wstring> Names;
  std::wstring Folder;
};

// Text in the system code page, as "IconPos.ini" holds its names.
inline std::string CodePage(const std::wstring& Text) {
  if (Text.empty()) return {};
  const int Bytes = WideCharToMultiByte(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0,
                                        nullptr, nullptr);
  std::string Out(static_cast<size_t>(std::max(Bytes, 0)), '\0');
  WideCharToMultiByte(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), Out.data(), Bytes, nullptr, nullptr);
  return Out;
}

struct ViewItem {
  std::wstring Name;
  RECT Icon;
};

// The stand-in's list-view items, read through its own memory (32 to 32).
inline std::vector<ViewItem> ReadStandInItems(HANDLE Process, HWND FolderView) {
  std::vector<ViewItem> Items;
  struct Remote {
    LVITEMW Item;
    RECT Rect;
    wchar_t Text[MAX_PATH];
  };
  auto* Block = static_cast<Remote*>(
      VirtualAllocEx(Process, nullptr, sizeof(Remote), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (Block == nullptr) return Items;
  const int Count = static_cast<int>(SendMessageW(FolderView, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < Count; ++i) {
    Remote Local{};
    Local.Item.mask = LVIF_TEXT;
    Local.Item.iItem = i;
    Local.Item.pszText = Block->Text;
    Local.Item.cchTextMax = MAX_PATH;
    Local.Rect.left = LVIR_ICON;
    WriteProcessMemory(Process, Block, &Local, sizeof Local, nullptr);
    SendMessageW(FolderView, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&Block->Item));
    SendMessageW(FolderView, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&Block->Rect));
    ReadProcessMemory(Process, Block, &Local, sizeof Local, nullptr);
    Local.Text[MAX_PATH - 1] = 0;
    Items.push_back({Local.Text, Local.Rect});
  }
  VirtualFreeEx(Process, Block, 0, MEM_RELEASE);
  return Items;
}

struct SavedCell {
  int32_t Column;
  int32_t Row;
};

// One entry of an "IconPos.ini", every field kept.
struct PositionEntry {
  std::string Display, Parsing, Path;
  int32_t Column = -1, Row = -1;
};

// The entries of an "IconPos.ini"; empty when its checksum or version is wrong.
inline std::vector<PositionEntry> ReadPositionEntries(const std::string& Bytes) {
  std::vector<PositionEntry> Entries;
  std::string_view Rest = Bytes;
  int32_t Sum = 0, Count = 0;
  if (!TextToInt(TakeLPString(Rest), Sum) || static_cast<uint32_t>(Sum) != StringByteSum(Rest)) return Entries;
  if (TakeLPString(Rest) != "1.0" || !TextToInt(TakeLPString(Rest), Count)) return Entries;
  for (int32_t i = 0; i < Count; ++i) {
    PositionEntry E;
    E.Display = TakeLPString(Rest);
    E.Parsing = TakeLPString(Rest);
    E.Path = TakeLPString(Rest);
    if (!TextToInt(TakeLPString(Rest), E.Column) || !TextToInt(TakeLPString(Rest), E.Row)) break;
    Entries.push_back(E);
  }
  return Entries;
}

inline std::string PositionFileBytes(const std::vector<PositionEntry>& Entries) {
  std::string Body = MakeLPString("1.0") + MakeLPString(IntToText(static_cast<int32_t>(Entries.size())));
  for (const PositionEntry& E : Entries) {
    Body += MakeLPString(E.Display) + MakeLPString(E.Parsing) + MakeLPString(E.Path);
    Body += MakeLPString(IntToText(E.Column)) + MakeLPString(IntToText(E.Row));
  }
  return MakeLPString(IntToText(static_cast<int32_t>(StringByteSum(Body)))) + Body;
}

// Display name to cell of every entry of an "IconPos.ini"; empty when its
// checksum or version is wrong.
inline std::map<std::string, SavedCell> ReadIconPositions(const std::string& Bytes) {
  std::map<std::string, SavedCell> Cells;
  for (const PositionEntry& E : ReadPositionEntries(Bytes)) Cells[E.Display] = {E.Column, E.Row};
  return Cells;
}

// The grid Vorlane builds from the work area and the icon spacing, and the
// cell of each stand-in item's icon rectangle.
struct ViewCells {
  int Columns = 0, Rows = 0, SpacingX = 1, SpacingY = 1;
  std::map<std::string, SavedCell> Cells;
};

inline ViewCells CellsOfItems(const std::vector<ViewItem>& Items) {
  ViewCells V;
  RECT Work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &Work, 0);
  SystemParametersInfoA(SPI_ICONHORIZONTALSPACING, 0, &V.SpacingX, 0);
  SystemParametersInfoA(SPI_ICONVERTICALSPACING, 0, &V.SpacingY, 0);
  V.SpacingX = std::max(V.SpacingX, 1);
  V.SpacingY = std::max(V.SpacingY, 1);
  V.Columns = (Work.right - Work.left) / V.SpacingX;
  V.Rows = (Work.bottom - Work.top) / V.SpacingY;
  for (const ViewItem& Item : Items) {
    V.Cells[CodePage(Item.Name)] = {std::clamp(static_cast<int>(Item.Icon.left) / V.SpacingX, 0, V.Columns - 1),
                                    std::clamp(static_cast<int>(Item.Icon.top) / V.SpacingY, 0, V.Rows - 1)};
  }
  return V;
}

// A process the program started itself (the helper), found by its parent and
// its file name in a process snapshot, which lists processes of both
// bitnesses. The handle lets the test read its exit code after it ended; the
// destructor ends one that outlives the test.
class ChildProcess {
 public:
  ChildProcess(DWORD Parent, const char* ExeName, DWORD Milliseconds) {
    const ULONGLONG Deadline = GetTickCount64() + Milliseconds;
    do {
      Id = FindChild(Parent, ExeName);
      if (Id != 0) {
        Handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, Id);
        return;
      }
      Sleep(20);
    } while (GetTickCount64() < Deadline);
  }
  ~ChildProcess() {
    if (Handle == nullptr) return;
    if (WaitForSingleObject(Handle, 5000) != WAIT_OBJECT_0) TerminateProcess(Handle, 3);
    CloseHandle(Handle);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Found() const { return Handle != nullptr; }

  // The exit code once it ended within the time, else STILL_ACTIVE; Spent
  // tells how long the wait took.
  DWORD ExitCode(DWORD Milliseconds, ULONGLONG* Spent = nullptr) const {
    return ExitCodeWithin(Handle, Milliseconds, Spent);
  }

  // Threads of the process now (a thread snapshot sees other bitnesses too).
  int Threads() const { return ThreadsOfProcess(Id); }


  DWORD Id = 0;
  HANDLE Handle = nullptr;

 private:
  static DWORD FindChild(DWORD Parent, const char* ExeName) {
    HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (Snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 Entry{};
    Entry.dwSize = sizeof Entry;
    DWORD Found = 0;
    for (BOOL Ok = Process32First(Snapshot, &Entry); Ok && Found == 0; Ok = Process32Next(Snapshot, &Entry)) {
      if (Entry.th32ParentProcessID == Parent && lstrcmpiA(Entry.szExeFile, ExeName) == 0) {
        Found = Entry.th32ProcessID;
      }
    }
    CloseHandle(Snapshot);
    return Found;
  }
};

