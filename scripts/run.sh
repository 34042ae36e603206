#!/usr/bin/env bash
# Builds the Windows trees and starts the stand-in desktop and Vorlane under
# Wine, from the output folder so that "data\..." resolves.
#   On a working $DISPLAY: runs until Vorlane ends (tray menu "Exit"); the
#   stand-in desktop is ended with it.
#   Without one: runs headless under Xvfb, waits for the start-up phase, saves
#   a screenshot to build/screenshot.png and ends both cleanly.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

wine_run=$root/scripts/wine-run.sh
dist=$root/build/dist
startup_seconds=${VORLANE_STARTUP_SECONDS:-12}

# The Windows build folders (VORLANE_WIN32_TREE / VORLANE_WIN64_TREE name
# others), the stand-in desktop of either and the closer of the 32-bit one:
# tools of the build, not deliverables.
win32_tree=${VORLANE_WIN32_TREE:-$root/build/win32}
win64_tree=${VORLANE_WIN64_TREE:-$root/build/win64}
stand_in() {
  for tree in "$win64_tree" "$win32_tree"; do
    if [ -f "$tree/tools/desktop/VorlaneDesktop.exe" ]; then
      echo "$tree/tools/desktop/VorlaneDesktop.exe"
      return
    fi
  done
}
closer=$win32_tree/src/app/VorlaneClose.exe

# Starts the stand-in and Vorlane; $1 = "wait" keeps them until Vorlane ends,
# "shot" takes the screenshot after the start-up phase and ends both.
run_session() {
  local mode=$1 desktop
  desktop=$(stand_in)
  "$wine_run" --init
  "$wine_run" "$desktop" &
  local desktop_pid=$!
  # The stand-in sets its windows up in well under a second; give it two.
  sleep 2
  (cd "$dist" && exec "$wine_run" ./Vorlane.exe) &
  local vorlane_pid=$!
  if [ "$mode" = wait ]; then
    local ended=0
    wait "$vorlane_pid" || ended=$?
    echo "Vorlane ended with exit code $ended."
  else
    sleep "$startup_seconds"
    xwd -root -silent | convert xwd:- "$root/build/screenshot.png"
  fi
  # Closes the main window (the normal shut-down) and then the stand-in.
  "$wine_run" "$closer" || true
  local code=0
  wait "$vorlane_pid" 2>/dev/null || code=$?
  [ "$mode" = wait ] || echo "Vorlane ended with exit code $code."
  wait "$desktop_pid" 2>/dev/null || true
  WINEPREFIX=${VORLANE_WINE_ROOT:-$root/build/wine}/prefix wineserver -w || true
}

if [ "${1:-}" = --headless-session ]; then
  run_session shot
  exit 0
fi

bash scripts/deps.sh
for tree in "$win32_tree:i686" "$win64_tree:x86_64"; do
  cmake -S . -B "${tree%%:*}" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-${tree##*:}.cmake >/dev/null
  cmake --build "${tree%%:*}" -j"$(nproc)" >/dev/null
done
if [ ! -f "$dist/Vorlane.exe" ] || [ -z "$(stand_in)" ] || [ ! -f "$closer" ]; then
  echo "Vorlane.exe or the stand-in desktop is not built."
  echo "Built so far: $(ls "$dist" 2>/dev/null | tr '\n' ' ')"
  exit 1
fi

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  run_session wait
else
  rm -f build/screenshot.png
  xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --headless-session
  if [ -f build/screenshot.png ]; then
    echo "Screenshot after the start-up phase: $root/build/screenshot.png"
  else
    echo "No screenshot was taken." >&2
    exit 1
  fi
fi
