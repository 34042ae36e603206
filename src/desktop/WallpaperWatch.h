// When the wallpaper watcher loads the wallpaper: only once the setting (its
// path and the file's date) has stayed the same for 2.5 s of frame time, so
// that a quick run of changes loads the picture once. Platform-free; the
// watcher thread (win/WallpaperWatchWin.h) reads the setting and loads.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

inline constexpr int64_t WallpaperSettleMicroseconds = 2500000;
inline constexpr int64_t WallpaperNeverLoad = std::numeric_limits<int64_t>::max();
// Stored by the start-up once the watcher runs: a setting the watcher has
// already accepted then loads at the next check, without the settle time.
inline constexpr int64_t WallpaperLoadAtOnce = std::numeric_limits<int64_t>::min();

// One reading of the setting: the path and the file's date (days since
// 30 December 1899, 2-second resolution; 0 when there is no such file).
struct TWallpaperReading {
  std::u16string Path;
  double Date = 0;
  // Dates compare by the second: on x87 a date still in a register carries
  // more precision than the same date stored.
  bool operator==(const TWallpaperReading& Other) const {
    return Path == Other.Path && std::llround(Date * 86400.0) == std::llround(Other.Date * 86400.0);
  }
};

enum class TWallpaperStep {
  Rearmed,      // a new setting was accepted; it settles first
  Settling,     // the same setting, not yet stable long enough (or loaded)
  NoWallpaper,  // no wallpaper is set
  Load,         // load the accepted path now
};

class CWallpaperSchedule {
 public:
  // Shown is ShownFlag when given (the frame set-up's), else a flag of its own.
  explicit CWallpaperSchedule(std::atomic<int32_t>* ShownFlag = nullptr)
      : Shown(ShownFlag != nullptr ? *ShownFlag : OwnShown) {
    Shown.store(0);
  }
  CWallpaperSchedule(const CWallpaperSchedule&) = delete;
  CWallpaperSchedule& operator=(const CWallpaperSchedule&) = delete;

  // Frame time in microseconds past which the watcher loads. Written by the
  // watcher and once by the start-up, read whole on both.
  std::atomic<int64_t> EarliestLoad{0};
 private:
  std::atomic<int32_t> OwnShown{0};
 public:
  // 1 while a wallpaper is to be drawn, for the frame set-up.
  std::atomic<int32_t>& Shown;

  // What a check with this reading does at FrameTime.
  TWallpaperStep Check(const TWallpaperReading& Read, int64_t FrameTime);
  // Accepts Read; it may load 2.5 s after FrameTime.
  void Rearm(const TWallpaperReading& Read, int64_t FrameTime);
  // After a load, with the setting read again 500 ms later: true when it is
  // unchanged (the picture goes to the frame and nothing loads until the next
  // change); false when it changed (the picture is dropped, the new setting
  // settles).
  bool Confirm(const TWallpaperReading& Again, int64_t FrameTime);
  // The accepted file could not be loaded: the desktop colour shows instead
  // of the previous picture, and nothing loads until the setting changes.
  void LoadFailed();

  const TWallpaperReading& Accepted() const { return AcceptedReading; }

 private:
  void UpdateShown();

  TWallpaperReading AcceptedReading;
  // The texture holds no picture of the accepted setting's predecessor that
  // may be shown (a load failed since).
  bool Stale = false;
};

// A DOS date and time (the 2-second resolution of file dates) as days since
// 30 December 1899; 0 for a date field that names no day.
double DosDateTimeToDays(uint16_t Date, uint16_t Time);
