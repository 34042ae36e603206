#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own prefix, inside the
# build tree, so that tests never touch the user's ~/.wine.
#   scripts/wine-run.sh program.exe [args...]
#   scripts/wine-run.sh --init          (only make the prefix)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
wine_root=${VORLANE_WINE_ROOT:-$root/build/wine}

export WINEPREFIX=$wine_root/prefix
export HOME=$wine_root/home
export WINEDEBUG=-all
export LC_ALL=C.UTF-8
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-winemenubuilder.exe=d}
unset WINEARCH || true

make_prefix() {
  # Without a Desktop folder in HOME, Wine links the user's Desktop to HOME itself.
  mkdir -p "$HOME/Desktop"
  if [ ! -f "$WINEPREFIX/.vorlane-ready" ]; then
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
    # Unmanaged windows hide in about a millisecond under Xvfb instead of two seconds.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    wineserver -w || true
    touch "$WINEPREFIX/.vorlane-ready"
  fi
}

mkdir -p "$wine_root"
# Several tests may start at once: only one makes the prefix.
exec 9>"$wine_root/.lock"
flock 9
make_prefix
flock -u 9
exec 9>&-

if [ "${1:-}" = "--init" ]; then
  exit 0
fi
exec wine "$@"
