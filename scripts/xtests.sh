#!/usr/bin/env bash
# Runs the Windows trees' tests; called inside xvfb-run by scripts/test.sh.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for _ in $(seq 1 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || { echo "the X server did not start"; exit 1; }
status=0
for tree in win32 win64; do
  ctest --test-dir "$root/build/$tree" -j4 --output-on-failure || status=1
done
# One brief run of the timed GL frame, of the halving against memcpy and of
# a window picture's capture and upload (trend figures, not pass marks).
for tree in win32 win64; do
  bench="$root/build/$tree/tests/render/bench_scene_frame.exe"
  if [ -f "$bench" ]; then
    echo "== bench_scene_frame ($tree)"
    "$root/scripts/wine-run.sh" "$bench" 100 || status=1
  fi
  bench="$root/build/$tree/tests/render/bench_image_halving_timing.exe"
  if [ -f "$bench" ]; then
    echo "== bench_image_halving_timing ($tree)"
    "$root/scripts/wine-run.sh" "$bench" 100 || status=1
  fi
  bench="$root/build/$tree/tests/windows/win/bench_window_picture_timing.exe"
  if [ -f "$bench" ]; then
    echo "== bench_window_picture_timing ($tree)"
    "$root/scripts/wine-run.sh" "$bench" 20 || status=1
  fi
done
exit $status
