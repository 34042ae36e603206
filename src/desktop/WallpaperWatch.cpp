/*
 * Decides when a changed wallpaper setting is loaded. A check compares a fresh reading with the
 * accepted one: a difference restarts the wait, and a match past the load time asks for the load.
 * LoadFailed, or Confirm with an unchanged reading, then closes the round by storing the never
 * value.
 */
#include "desktop/WallpaperWatch.h"

TWallpaperStep CWallpaperSchedule::Check(const TWallpaperReading& Read, int64_t FrameTime) {
  if (!(Read == AcceptedReading)) {
    Rearm(Read, FrameTime);
    return TWallpaperStep::Rearmed;
  }
  // The never value is the top of the range, so no frame time passes it and the answer stays
  // Settling until a new reading rearms.
  if (FrameTime <= EarliestLoad.load()) return TWallpaperStep::Settling;
  if (AcceptedReading.Path.empty()) return TWallpaperStep::NoWallpaper;
  return TWallpaperStep::Load;
}

void CWallpaperSchedule::Rearm(const TWallpaperReading& Read, int64_t FrameTime) {
  AcceptedReading = Read;
  UpdateShown();
  // Frame times are microseconds since start-up: far from the top of the range.
  EarliestLoad.store(FrameTime > WallpaperNeverLoad - WallpaperSettleMicroseconds
                         ? WallpaperNeverLoad
                         : FrameTime + WallpaperSettleMicroseconds);
}

bool CWallpaperSchedule::Confirm(const TWallpaperReading& Again, int64_t FrameTime) {
  if (Again == AcceptedReading) {
    EarliestLoad.store(WallpaperNeverLoad);
    Stale = false;
    UpdateShown();
    return true;
  }
  Rearm(Again, FrameTime);
  return false;
}

void CWallpaperSchedule::LoadFailed() {
  // Rearm leaves this set, so Shown stays 0 through the next setting's wait, until Confirm accepts
  // a load.
  Stale = true;
  UpdateShown();
  EarliestLoad.store(WallpaperNeverLoad);
}

void CWallpaperSchedule::UpdateShown() { Shown.store(!AcceptedReading.Path.empty() && !Stale ? 1 : 0); }

double DosDateTimeToDays(uint16_t Date, uint16_t Time) {
  const int32_t Year = 1980 + (Date >> 9);
  const int32_t Month = (Date >> 5) & 0xF;
  const int32_t Day = Date & 0x1F;
  if (Month < 1 || Month > 12 || Day < 1) return 0;
  // Days from 1 March of year 0 (proleptic Gregorian), so that leap days come last.
  const int32_t Y = Month <= 2 ? Year - 1 : Year;
  const int32_t M = Month <= 2 ? Month + 9 : Month - 3;
  // Example: 1 January 1980 gives Y 1979, M 10 and 723120 days; less the epoch's 693899 that is
  // 29221.
  const int64_t Days = 365LL * Y + Y / 4 - Y / 100 + Y / 400 + (153 * M + 2) / 5 + Day - 1;
  // 30 December 1899 in the same count.
  constexpr int64_t Epoch = 365LL * 1899 + 1899 / 4 - 1899 / 100 + 1899 / 400 + (153 * 9 + 2) / 5 + 30 - 1;
  const int32_t Seconds = (Time >> 11) * 3600 + ((Time >> 5) & 0x3F) * 60 + (Time & 0x1F) * 2;
  return static_cast<double>(Days - Epoch) + Seconds / 86400.0;
}
