#!/usr/bin/env bash
# Builds the Windows trees and shows the whole system under Wine: the 64-bit
# stand-in desktop, Vorlane.exe (which starts its 64-bit helper
# Vorlanesrv.exe), and after the start-up phase a 32- and a 64-bit window of
# the window driver, so that both get live pictures. Vorlane runs from the
# output folder so that "data\..." resolves.
#   On a working $DISPLAY: runs until Vorlane ends (tray menu "Exit"); the
#   windows and the stand-in desktop are ended with it.
#   Without one: runs headless under Xvfb; after the start-up phase it saves
#   the icon grid to build/screenshot.png, opens the two windows, clicks into
#   the window fold (as a user brings it forward) and saves the pictures to
#   build/screenshot-windows.png, then ends everything cleanly.
# Either way it prints the exit codes of Vorlane and of the helper.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

wine_run=$root/scripts/wine-run.sh
wine_root=${VORLANE_WINE_ROOT:-$root/build/wine}
dist=$root/build/dist
startup_seconds=${VORLANE_STARTUP_SECONDS:-12}
# From the windows' start to their pictures: the box's scan, a capture pass
# that waits a second for a new window, the upload.
picture_seconds=${VORLANE_PICTURE_SECONDS:-5}
# The screen of the headless run; the click below is placed on it.
screen_width=1280
screen_height=1024

# The Windows build folders (VORLANE_WIN32_TREE / VORLANE_WIN64_TREE name
# others). The stand-in desktop, the window drivers, the closer and the
# sender are tools of the build, not deliverables.
win32_tree=${VORLANE_WIN32_TREE:-$root/build/win32}
win64_tree=${VORLANE_WIN64_TREE:-$root/build/win64}
desktop=$win64_tree/tools/desktop/VorlaneDesktop.exe
driver32=$win32_tree/tests/windows/win/WindowDriver.exe
driver64=$win64_tree/tests/windows/win/WindowDriver.exe
closer=$win32_tree/src/app/VorlaneClose.exe
sender=$win32_tree/src/app/VorlaneSend.exe

# An empty Desktop folder gets a few items to show: a folder, a text file and
# a name outside ASCII. The tests share this prefix and put files of their
# own on its Desktop for a while, deleting them afterwards: these names are
# none of theirs.
fill_desktop() {
  local folder=$wine_root/home/Desktop
  mkdir -p "$folder"
  [ -z "$(ls -A "$folder")" ] || return 0
  mkdir "$folder/Photos"
  printf 'Bread, milk, apples.\r\n' >"$folder/Shopping list.txt"
  printf 'A name with an umlaut.\r\n' >"$folder/Äpfel und Birnen.txt"
}

# The two windows, one per bitness, side by side in the upper middle of the
# screen: clear of the icon grid, of the window box in the top right corner
# and of the lower left, where the box's fold comes forward.
open_windows() {
  "$wine_run" "$driver32" Vorlane32 &
  driver32_pid=$!
  "$wine_run" "$driver64" Vorlane64 &
  driver64_pid=$!
  "$wine_run" "$sender" driver Vorlane32 open 32 280 60 420 270 || echo "The 32-bit window did not open." >&2
  "$wine_run" "$sender" driver Vorlane64 open 64 740 60 420 270 || echo "The 64-bit window did not open." >&2
}

close_windows() {
  "$wine_run" "$sender" driver Vorlane32 quit || true
  "$wine_run" "$sender" driver Vorlane64 quit || true
  wait "$driver32_pid" 2>/dev/null || true
  wait "$driver64_pid" 2>/dev/null || true
}

shoot() { xwd -root -silent | convert xwd:- "$1"; }

# Where the inactive window box rests: small in the top right corner, its
# anchor at 98 % of the width and 97 % of the height (from the bottom), the
# pictures reaching left and down from there. The point is the middle of
# what stands out of the backdrop in that corner, else a point just below
# and left of the anchor.
window_box_point() {
  local corner=120 shot=$root/build/screenshot-box.png geometry
  shoot "$shot"
  geometry=$(convert "$shot" -crop ${corner}x${corner}+$((screen_width - corner))+0 +repage -fuzz 8% \
    -format '%@' info: 2>/dev/null || true)
  rm -f "$shot"
  if [[ $geometry =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -gt 2 ] &&
    [ "${BASH_REMATCH[1]}" -lt "$corner" ]; then
    echo "$((screen_width - corner + BASH_REMATCH[3] + BASH_REMATCH[1] / 2)) $((BASH_REMATCH[4] + BASH_REMATCH[2] / 2))"
  else
    echo "$((screen_width * 98 / 100 - 4)) $((screen_height * 3 / 100 + 6))"
  fi
}

# $1 = "wait" keeps everything until Vorlane ends, "shot" takes the two
# screenshots and ends everything.
run_session() {
  local mode=$1 started=$SECONDS
  "$wine_run" --init
  fill_desktop
  "$wine_run" "$desktop" &
  local desktop_pid=$!
  # Vorlane reads the shell window once, at start-up: it starts only once the
  # stand-in has registered its "Progman", or it would show that window in
  # its window box like any other.
  "$wine_run" "$sender" desktop || echo "The stand-in desktop did not get ready in 30 s." >&2
  (cd "$dist" && exec "$wine_run" ./Vorlane.exe) &
  local vorlane_pid=$! watcher_pid=
  # Takes hold of Vorlane and its helper as they start, so that their exit
  # codes are known however early the user ends Vorlane.
  if [ "$mode" = wait ]; then
    "$wine_run" "$closer" --wait &
    watcher_pid=$!
  fi
  sleep "$startup_seconds"
  if [ "$mode" = shot ]; then
    shoot "$root/build/screenshot.png"
    echo "Icon grid after $((SECONDS - started)) s: $root/build/screenshot.png"
  fi
  open_windows
  local closed=0
  if [ "$mode" = wait ]; then
    wait "$watcher_pid" || closed=$?
  else
    sleep "$picture_seconds"
    # One click into the inactive window box brings its fold forward, where
    # the pictures show large; the pointer then leaves the scene's blocks.
    local box
    box=$(window_box_point)
    "$wine_run" "$sender" click $box || echo "The click into the window box failed." >&2
    "$wine_run" "$sender" move $((screen_width * 3 / 4)) $((screen_height * 3 / 4)) || true
    # The fold's glide forward takes 0.4 s per step.
    sleep 2
    shoot "$root/build/screenshot-windows.png"
    echo "Window pictures after $((SECONDS - started)) s: $root/build/screenshot-windows.png"
    # Closes the main window (the normal shut-down) and then the stand-in.
    "$wine_run" "$closer" || closed=$?
  fi
  close_windows
  # A program that did not end in time would hold the run: this run's Wine
  # ends it.
  [ "$closed" -eq 0 ] || WINEPREFIX=$wine_root/prefix wineserver -k || true
  wait "$vorlane_pid" 2>/dev/null || true
  wait "$desktop_pid" 2>/dev/null || true
  WINEPREFIX=$wine_root/prefix wineserver -w || true
  echo "Everything ended after $((SECONDS - started)) s."
  return "$closed"
}

if [ "${1:-}" = --headless-session ]; then
  run_session shot
  exit
fi

bash scripts/deps.sh
for tree in "$win32_tree:i686" "$win64_tree:x86_64"; do
  # A configured tree keeps its tool chain; the build configures it again when needed.
  [ -f "${tree%%:*}/CMakeCache.txt" ] ||
    cmake -S . -B "${tree%%:*}" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-${tree##*:}.cmake >/dev/null
  cmake --build "${tree%%:*}" -j"$(nproc)" >/dev/null
done
missing=()
for file in "$dist/Vorlane.exe" "$dist/VorlaneHook32.dll" "$dist/VorlaneHook64.dll" "$dist/Vorlanesrv.exe" \
  "$desktop" "$driver32" "$driver64" "$closer" "$sender"; do
  [ -f "$file" ] || missing+=("${file#"$root"/}")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "Not built: ${missing[*]}"
  echo "Built so far in build/dist: $(ls "$dist" 2>/dev/null | tr '\n' ' ')"
  exit 1
fi

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  run_session wait
else
  rm -f build/screenshot.png build/screenshot-windows.png
  status=0
  xvfb-run -a -s "-screen 0 ${screen_width}x${screen_height}x24" "$0" --headless-session || status=$?
  for shot in build/screenshot.png build/screenshot-windows.png; do
    [ -f "$shot" ] || { echo "No screenshot $shot was taken." >&2; status=1; }
  done
  exit "$status"
fi
