// The platform-free pieces of the file operations that desk icons and drops
// start: the operation kinds, the names of new shortcuts and the text of the
// box a failed open shows. The blocks and their threads are in
// win/LeafFileProgress.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

enum class TFileOpKind : uint8_t { Move = 0, Copy = 1, Shortcut = 2, Open = 3, Delete = 4 };

// FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR: deletes go to the Recycle Bin; the shell
// asks every other question itself.
inline constexpr uint16_t FileOperationFlags = 0x240;

// FileName without its extension (from the last dot after the last backslash
// or colon), followed by ".lnk".
std::wstring ChangeExtToLnk(const std::wstring& FileName);
// The part after the last backslash or colon.
std::wstring FileNamePart(const std::wstring& Path);
// The part up to and including the last backslash or colon; empty without one.
std::wstring FolderPart(const std::wstring& Path);
// Folder and Name with one backslash between them.
std::wstring JoinPath(const std::wstring& Folder, const std::wstring& Name);
// Path as a list of one path for the shell's file operation: followed by a
// second terminating zero.
std::wstring SingleItemList(const std::wstring& Path);

// The first of Name, "stem (2).ext", "stem (3).ext", ... that Exists denies
// in Folder; empty when none is free.
std::wstring FreeFileName(const std::wstring& Folder, const std::wstring& Name,
                          const std::function<bool(const std::wstring& Path)>& Exists);

// "<path> code:<result> GetLastError:<error>".
std::wstring ShellExecuteErrorText(const std::wstring& Path, intptr_t Result, uint32_t LastError);
