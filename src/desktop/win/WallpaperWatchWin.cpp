/*
 * Follows the system's wallpaper setting on a worker thread and passes each newly loaded picture
 * to the GUI thread. Body checks the setting, sleeps until Wake and repeats; CheckWallpaper asks
 * Schedule whether to load, loads, pauses, and publishes the picture only if a second reading
 * confirms it. Within that loop ReadyFlag decides who may touch Image: while it is set the worker
 * makes no checks, and Upload clears it once the picture is in the texture.
 */
#include "desktop/win/WallpaperWatchWin.h"

#include <objbase.h>

#include "render/FrameState.h"
#include "render/win/GLContext.h"

namespace {

constexpr DWORD ConfirmPauseMs = 500;

// LoadPictureFile takes an 8-bit path.
std::string ToAnsiPath(const std::u16string& Path) {
  if (Path.empty()) return {};
  const auto* Wide = reinterpret_cast<const wchar_t*>(Path.c_str());
  BOOL Lossy = FALSE;
  // The count includes the terminating zero, so 1 means no text. Lossy is set when a character has
  // no place in the ANSI code page; the altered name could match a different file, so the result
  // is empty and the load counts as failed.
  const int Bytes = WideCharToMultiByte(CP_ACP, 0, Wide, -1, nullptr, 0, nullptr, &Lossy);
  if (Bytes <= 1 || Lossy) return {};
  std::string Out(static_cast<size_t>(Bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, Wide, -1, Out.data(), Bytes, nullptr, nullptr);
  Out.resize(static_cast<size_t>(Bytes - 1));
  return Out;
}

}  // namespace

double GetFileDate(const std::u16string& Path) {
  if (Path.empty()) return 0;
  WIN32_FILE_ATTRIBUTE_DATA Data{};
  if (!GetFileAttributesExW(reinterpret_cast<const wchar_t*>(Path.c_str()), GetFileExInfoStandard, &Data) ||
      (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return 0;
  }
  FILETIME Local{};
  WORD Date = 0, Time = 0;
  // DOS dates cover 1980 to 2107; a write time outside them fails here and reads as 0, like a
  // missing file.
  if (!FileTimeToLocalFileTime(&Data.ftLastWriteTime, &Local) || !FileTimeToDosDateTime(&Local, &Date, &Time)) {
    return 0;
  }
  return DosDateTimeToDays(Date, Time);
}

std::u16string GetWallpaperPath() {
  wchar_t Path[MAX_PATH + 1] = {};
  if (!SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, Path, 0)) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(Path));
}

CWallpaperWatcher::CWallpaperWatcher(TClock Clock, TTexture& Texture, std::atomic<int32_t>& Shown)
    : Schedule(&Shown),
      Clock(std::move(Clock)),
      Texture(Texture),
      // An exception ends the watcher quietly: the wallpaper is then no longer
      // followed, and nothing else is affected.
      Thread(CWorkerThread::TFailure::Quiet, 65535) {}

CWallpaperWatcher::~CWallpaperWatcher() { Stop(); }

void CWallpaperWatcher::Start() {
  if (Thread.Running()) return;
  ReadyFlag.store(0, std::memory_order_release);
  Thread.Start([this](const CWorkerThread::TContext& Context) { Body(Context); });
}

void CWallpaperWatcher::Stop() {
  // After a join that timed out the thread may still reach this object; the
  // program's watcher lives until the process ends.
  Thread.Stop(CWorkerThread::DefaultStopMilliseconds);
}

void CWallpaperWatcher::Upload() {
  if (!Ready()) return;
  UploadOleImage(Image, Texture);
  ReadyFlag.store(0, std::memory_order_release);
}

TWallpaperReading CWallpaperWatcher::ReadSetting() const {
  TWallpaperReading Read;
  Read.Path = GetWallpaperPath();
  Read.Date = GetFileDate(Read.Path);
  return Read;
}

void CWallpaperWatcher::Body(const CWorkerThread::TContext& Context) {
  // The picture is loaded through OLE.
  const HRESULT Com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  for (;;) {
    if (!Ready() && !CheckWallpaper(Context)) break;
    if (Context.WaitForWake() == CWorkerThread::TWait::Stopping) break;
  }
  // The OLE picture must go before COM is closed on this thread.
  Image.Clear();
  if (SUCCEEDED(Com)) CoUninitialize();
}

bool CWallpaperWatcher::CheckWallpaper(const CWorkerThread::TContext& Context) {
  const TWallpaperReading Read = ReadSetting();
  if (Schedule.Check(Read, Clock()) != TWallpaperStep::Load) {
    ++Checks;
    return true;
  }
  const std::string Path = ToAnsiPath(Schedule.Accepted().Path);
  if (Path.empty() || !LoadPictureFile(Path, Image, Texture)) {
    // Never handed to the frame: Image may still describe an older picture.
    Image.Clear();
    Schedule.LoadFailed();
    ++Checks;
    return true;
  }
  ++Loads;
  // A stop during the pause ends the check uncounted, and its unpublished picture is dropped.
  if (!Context.Sleep(ConfirmPauseMs)) {
    Image.Clear();
    return false;
  }
  // The setting is read afresh, so Schedule can compare the path and date after the pause with
  // those it accepted.
  if (Schedule.Confirm(ReadSetting(), Clock())) {
    ReadyFlag.store(1, std::memory_order_release);
  } else {
    // The picture belongs to the image object: Clear releases both.
    Image.Clear();
  }
  ++Checks;
  return true;
}

CWallpaperWatcher& ProgramWallpaperWatcher() {
  // Built on the first call; the clock reads 0 while no frame state exists.
  static CWallpaperWatcher Watcher(
      [] { return RendererFrame != nullptr ? RendererFrame->FrameTime.load() : int64_t{0}; }, WallpaperTexture,
      WallpaperShown);
  return Watcher;
}

std::atomic<int64_t>& WallpaperEarliestLoad() { return ProgramWallpaperWatcher().Schedule.EarliestLoad; }
