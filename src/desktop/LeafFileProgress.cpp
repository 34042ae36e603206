/*
 * Splits and builds Windows paths purely as text; FreeFileName learns what exists only through the
 * caller's Exists. The splitting rests on NamePosition, so FolderPart followed by FileNamePart
 * gives back the same path.
 */
#include "desktop/LeafFileProgress.h"

namespace {

size_t NamePosition(const std::wstring& Path) {
  const size_t Separator = Path.find_last_of(L"\\:");
  return Separator == std::wstring::npos ? 0 : Separator + 1;
}

// Where the extension starts within Name, or Name.size() without one.
size_t ExtensionPosition(const std::wstring& Path) {
  const size_t Start = NamePosition(Path);
  const size_t Dot = Path.find_last_of(L'.');
  // A dot before the name belongs to a folder: in "v1.2\readme" the dot is at 2 and the name
  // starts at 5, so the result is 11, the full length.
  return Dot == std::wstring::npos || Dot < Start ? Path.size() : Dot;
}

}  // namespace

std::wstring ChangeExtToLnk(const std::wstring& FileName) {
  return FileName.substr(0, ExtensionPosition(FileName)) + L".lnk";
}

std::wstring FileNamePart(const std::wstring& Path) { return Path.substr(NamePosition(Path)); }

std::wstring FolderPart(const std::wstring& Path) { return Path.substr(0, NamePosition(Path)); }

std::wstring JoinPath(const std::wstring& Folder, const std::wstring& Name) {
  if (Folder.empty() || Folder.back() == L'\\') return Folder + Name;
  return Folder + L'\\' + Name;
}

std::wstring SingleItemList(const std::wstring& Path) {
  std::wstring List = Path;
  // This zero counts in size(); c_str() supplies the one after it.
  List.push_back(L'\0');
  return List;
}

std::wstring FreeFileName(const std::wstring& Folder, const std::wstring& Name,
                          const std::function<bool(const std::wstring& Path)>& Exists) {
  if (!Exists(JoinPath(Folder, Name))) return Name;
  const size_t Dot = ExtensionPosition(Name);
  // Without an extension Dot is Name.size(), so the number goes at the very end.
  const std::wstring Stem = Name.substr(0, Dot), Extension = Name.substr(Dot);
  for (int32_t N = 2; N < 10000; ++N) {
    std::wstring Candidate = Stem + L" (" + std::to_wstring(N) + L")" + Extension;
    if (!Exists(JoinPath(Folder, Candidate))) return Candidate;
  }
  // Reached after 9999 is taken too; callers must test for the empty name.
  return {};
}

std::wstring ShellExecuteErrorText(const std::wstring& Path, intptr_t Result, uint32_t LastError) {
  return Path + L" code:" + std::to_wstring(Result) + L" GetLastError:" + std::to_wstring(LastError);
}
