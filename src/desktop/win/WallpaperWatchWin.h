// The wallpaper watcher: a thread of its own reads the wallpaper setting at
// every wake (the frame wakes it every tenth frame), loads a changed picture
// once it has settled (WallpaperWatch.h), checks again 500 ms later, and then
// hands it to the frame, which uploads it into WallpaperTexture.
//
// Hand-over: the watcher writes Image and the texture's source fields only
// while Ready() is false and sets the ready flag last (release); the GUI
// thread reads them only after it saw the flag (acquire) and clears it last.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "desktop/WallpaperWatch.h"
#include "render/Texture.h"
#include "render/win/Providers.h"
#include "render/win/Textures.h"
#include "shared/win/WorkerThread.h"

// The last-write time of the file Path in local time, at the 2-second
// resolution of DOS dates, as days since 30 December 1899; 0 when Path names
// no file or names a folder. Path is taken as it stands, never as a pattern.
double GetFileDate(const std::u16string& Path);
// The wallpaper path as the system holds it, empty when none is set.
std::u16string GetWallpaperPath();

class CWallpaperWatcher final : public TWallpaperProvider {
 public:
  using TClock = std::function<int64_t()>;
  // Clock gives the frame time in microseconds (by default the renderer's);
  // Texture is where Upload puts the picture, Shown the frame set-up's switch.
  CWallpaperWatcher(TClock Clock, TTexture& Texture, std::atomic<int32_t>& Shown);
  ~CWallpaperWatcher() override;

  // StartWallpaperWatcher: the thread starts and checks at once.
  void Start() override;
  // WallpaperReady.
  bool Ready() override { return ReadyFlag.load(std::memory_order_acquire) != 0; }
  // GUI thread, with the GL context: the ready picture into the texture.
  void Upload() override;
  // WakeWallpaperWatcher.
  void Wake() override { Thread.Wake(); }
  // The start-up's WallpaperEarliestLoad: the current wallpaper loads at once.
  void LoadAtOnce() override { Schedule.EarliestLoad.store(WallpaperLoadAtOnce); }
  // Stop event and a bounded join; before the renderer (and its frame time)
  // goes.
  void Stop() override;

  CWallpaperSchedule Schedule;
  // WallpaperImage: the picture loaded by the watcher.
  TOleImage Image;
  // Checks made and pictures loaded so far (for tests and the log).
  std::atomic<int32_t> Checks{0};
  std::atomic<int32_t> Loads{0};

 private:
  void Body(const CWorkerThread::TContext& Context);
  // CheckWallpaper; false when a stop came during it.
  bool CheckWallpaper(const CWorkerThread::TContext& Context);
  TWallpaperReading ReadSetting() const;

  TClock Clock;
  TTexture& Texture;
  std::atomic<uint8_t> ReadyFlag{0};
  CWorkerThread Thread;
};

// The program's watcher, on the renderer's frame time, WallpaperTexture and
// WallpaperShown. Install it as Providers.Wallpaper.
CWallpaperWatcher& ProgramWallpaperWatcher();
// The program watcher's load time; the start-up stores WallpaperLoadAtOnce
// into it once the renderer (and with it the watcher) exists.
std::atomic<int64_t>& WallpaperEarliestLoad();
