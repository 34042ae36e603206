/*
 * Writes to the path plus ".tmp", forces the bytes to disk and renames over the target, which
 * POSIX does atomically.
 */
#include "app/FileReplace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

bool FileReplace(const std::string& Path, std::string_view Contents) {
  const std::string Temporary = Path + ".tmp";
  std::FILE* File = std::fopen(Temporary.c_str(), "wb");
  if (File == nullptr) {
    return false;
  }
  bool Ok = std::fwrite(Contents.data(), 1, Contents.size(), File) == Contents.size();
  // Each call stands before "&& Ok" so that it runs even after an earlier failure; otherwise a
  // failed write would leave the file open.
  Ok = std::fflush(File) == 0 && Ok;
  Ok = ::fsync(::fileno(File)) == 0 && Ok;
  Ok = std::fclose(File) == 0 && Ok;
  if (!Ok || std::rename(Temporary.c_str(), Path.c_str()) != 0) {
    std::remove(Temporary.c_str());
    return false;
  }
  // Makes the rename itself durable; the content is already safe either way.
  const size_t Slash = Path.find_last_of('/');
  // "a/b.ini" gives "a/", "/b.ini" gives "/", a bare name gives the current folder.
  const std::string Folder = Slash == std::string::npos ? "." : Path.substr(0, Slash + 1);
  const int Directory = ::open(Folder.c_str(), O_RDONLY);
  if (Directory >= 0) {
    ::fsync(Directory);
    ::close(Directory);
  }
  return true;
}
